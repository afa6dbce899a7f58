// Arrays that the passes of match read at random, person by person, over
// hundreds of megabytes (the score cards, the numbered names, the index of
// database 1): kept in large pages where the system has them, so that a
// read at random costs one miss of the caches and not also a walk of the
// page tables. Internal to suite/match.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "../../src/platform/platform.h"

// Below this size an array takes the heap as it comes: large pages would
// not cover it.
inline constexpr size_t MATCH_LARGE_ARRAY_BYTES = size_t{4} << 20;
// Where a large array starts: the start of a large page, so that the pages
// the advice covers are all of it but the end.
inline constexpr size_t MATCH_LARGE_PAGE = size_t{2} << 20;

template <typename T>
struct LargePages {
    using value_type = T;
    LargePages() = default;
    template <typename U>
    LargePages(const LargePages<U>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        size_t bytes = n * sizeof(T);
        if (bytes < MATCH_LARGE_ARRAY_BYTES)
            return std::allocator<T>().allocate(n);
        // aligned_alloc wants a multiple of the alignment; the rest of the
        // last page is never touched.
        size_t rounded = (bytes + MATCH_LARGE_PAGE - 1) / MATCH_LARGE_PAGE * MATCH_LARGE_PAGE;
        void* p = std::aligned_alloc(MATCH_LARGE_PAGE, rounded);
        if (p == nullptr)
            throw std::bad_alloc();
        platform_advise_large_pages(p, rounded);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n)
    {
        if (n * sizeof(T) < MATCH_LARGE_ARRAY_BYTES)
            std::allocator<T>().deallocate(p, n);
        else
            std::free(p);
    }
    template <typename U>
    bool operator==(const LargePages<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using LargeArray = std::vector<T, LargePages<T>>;
