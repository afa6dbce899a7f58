// Arrays that the passes of match read at random, person by person, over
// hundreds of megabytes (the score cards, the numbered names, the index of
// database 1): kept in large pages where the system has them, so that a
// read at random costs one miss of the caches and not also a walk of the
// page tables. Internal to suite/match.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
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

// Frees a vector's memory and gives its pages back to the system at once:
// match keeps what it frees in the heaps until it trims them between its
// steps (main.cpp), and a large buffer freed in the middle of a step would
// otherwise stay with the process beside what the step makes next.
template <typename T, typename Allocator>
void match_free_now(std::vector<T, Allocator>* v)
{
    platform_release_pages(v->data(), v->capacity() * sizeof(T));
    std::vector<T, Allocator>().swap(*v);
}

// An array of plain values, in large pages like LargeArray from
// MATCH_LARGE_ARRAY_BYTES up, that can be cut shorter in place: the memory
// past the new end goes back to the system at once, where a vector would
// keep its capacity. For an array that is filled to some length first and
// then keeps only a part of it; what it holds goes back as it is freed.
template <typename T>
class ShrinkableArray {
    static_assert(std::is_trivially_copyable_v<T>, "the values are moved as bytes");

public:
    ShrinkableArray() = default;
    /// n values, not set
    explicit ShrinkableArray(size_t n) : size_(n)
    {
        size_t bytes = std::max<size_t>(n, 1) * sizeof(T);
        void* p = nullptr;
        if (bytes < MATCH_LARGE_ARRAY_BYTES)
            p = std::malloc(bytes);
        else if (posix_memalign(&p, MATCH_LARGE_PAGE, bytes) == 0)
            platform_advise_large_pages(p, bytes);
        else
            p = nullptr;
        if (!p)
            throw std::bad_alloc();
        data_ = static_cast<T*>(p);
    }
    ShrinkableArray(ShrinkableArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    ShrinkableArray& operator=(ShrinkableArray&& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~ShrinkableArray()
    {
        platform_release_pages(data_, size_ * sizeof(T));  // as match_free_now
        std::free(data_);
    }

    /// Keeps the first n values (n at most size()).
    void shrink(size_t n)
    {
        if (n >= size_)
            return;
        // The rest is given back at once whether the piece came from a
        // heap (where realloc only marks it free) or a mapping of its own.
        platform_release_pages(data_ + n, (size_ - n) * sizeof(T));
        if (void* p = std::realloc(data_, std::max<size_t>(n, 1) * sizeof(T)))
            data_ = static_cast<T*>(p);
        size_ = n;
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
};
