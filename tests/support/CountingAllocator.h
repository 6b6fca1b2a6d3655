#pragma once
// Replaces the program's global allocation functions (operator new in all its forms, and malloc,
// calloc and realloc on glibc) with ones that count the allocations made on threads that set
// test::counting. Include it in exactly one source file of a test program, never under a
// sanitizer (which owns these functions).
#include <atomic>
#include <cstdlib>
#include <new>

namespace test
{
// Only allocations made on a thread that sets this count.
inline thread_local bool counting = false;
inline std::atomic<long> allocations{0};

inline void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

inline void* countedAllocate (std::size_t n)
{
    if (void* p = std::malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

inline void* countedAllocateAligned (std::size_t n, std::align_val_t a)
{
    noteAllocation();
    const auto align = static_cast<std::size_t> (a);
    if (void* p = std::aligned_alloc (align, (n + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}

/** Counts the allocations of the calling thread while it lives. */
struct CountAllocations
{
    CountAllocations()
    {
        allocations = 0;
        counting = true;
    }
    ~CountAllocations() { counting = false; }
    long count() const { return allocations.load(); }
};
} // namespace test

#if defined(__GLIBC__)
// C allocations too (glibc's own entry points stay reachable under these names).
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* malloc (std::size_t n)
{
    test::noteAllocation();
    return __libc_malloc (n);
}
extern "C" void* calloc (std::size_t n, std::size_t size)
{
    test::noteAllocation();
    return __libc_calloc (n, size);
}
extern "C" void* realloc (void* p, std::size_t n)
{
    test::noteAllocation();
    return __libc_realloc (p, n);
}
#endif

// std::malloc counts the allocation (replaced above on glibc; elsewhere operator new counts it).
#if defined(__GLIBC__)
void* operator new (std::size_t n)
{
    return test::countedAllocate (n);
}
void* operator new[] (std::size_t n)
{
    return test::countedAllocate (n);
}
#else
void* operator new (std::size_t n)
{
    test::noteAllocation();
    return test::countedAllocate (n);
}
void* operator new[] (std::size_t n)
{
    test::noteAllocation();
    return test::countedAllocate (n);
}
#endif
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    test::noteAllocation();
    return std::malloc (n == 0 ? 1 : n);
}
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept
{
    test::noteAllocation();
    return std::malloc (n == 0 ? 1 : n);
}
void* operator new (std::size_t n, std::align_val_t a)
{
    return test::countedAllocateAligned (n, a);
}
void* operator new[] (std::size_t n, std::align_val_t a)
{
    return test::countedAllocateAligned (n, a);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
