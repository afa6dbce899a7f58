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

// Below this size an array takes the heap as it comes: the processor's
// table of pages covers it well enough (100 000 persons per side: large
// pages for the smaller arrays gave no time and some memory).
inline constexpr size_t MATCH_LARGE_ARRAY_BYTES = size_t{16} << 20;
// Where a large array starts: the start of a large page, so that the pages
// the advice covers are all of it but its last, partial one.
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
        // The size as it is: the last, partial page stays in small pages,
        // so the array takes no more memory than in small pages.
        void* p = nullptr;
        if (posix_memalign(&p, MATCH_LARGE_PAGE, bytes) != 0)
            throw std::bad_alloc();
        platform_advise_large_pages(p, bytes);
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
