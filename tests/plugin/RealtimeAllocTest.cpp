// The audio thread must never allocate: this program replaces the global allocation functions
// with counting ones and drives processBlock thousands of times, including blocks that do not fit.
#include "plugin/LiveAnalyzer.h"

#include "plugin/FakeLiveEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
// Only allocations made on the thread under test count; the worker may allocate freely.
thread_local bool counting = false;
// Bumped with relaxed ordering because only the total matters, and each test reads it on the
// thread that counted, after counting is switched off.
std::atomic<long> allocations { 0 };

// Counts a call only while the calling thread's counting flag is set.
void note() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (std::size_t n)
{
    note();
    // A zero-byte request is served as one byte so operator new still returns a distinct non-null
    // pointer. Under glibc this std::malloc goes through the counting malloc below, so one new can
    // count twice; the tests check only for zero or for a lower bound.
    if (void* p = std::malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t n, std::align_val_t a)
{
    note();
    const auto align = static_cast<std::size_t> (a);
    // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up: 100
    // bytes at an alignment of 64 become (100 + 63) / 64 * 64 = 128.
    if (void* p = std::aligned_alloc (align, (n + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
} // namespace

#if defined(__GLIBC__)
// C allocations too (glibc's own entry points stay reachable under these names).
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
// Replacing the C entry points also counts allocations made through malloc, calloc and realloc.
// Each one forwards to glibc's own implementation, and free is left as it is.
extern "C" void* malloc (std::size_t n)
{
    note();
    return __libc_malloc (n);
}
extern "C" void* calloc (std::size_t n, std::size_t size)
{
    note();
    return __libc_calloc (n, size);
}
extern "C" void* realloc (void* p, std::size_t n)
{
    note();
    return __libc_realloc (p, n);
}
#endif

void* operator new (std::size_t n) { return allocate (n); }
void* operator new[] (std::size_t n) { return allocate (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    note();
    return std::malloc (n == 0 ? 1 : n);
}
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept
{
    note();
    return std::malloc (n == 0 ? 1 : n);
}
void* operator new (std::size_t n, std::align_val_t a) { return allocateAligned (n, a); }
void* operator new[] (std::size_t n, std::align_val_t a) { return allocateAligned (n, a); }
// Every form of delete frees with std::free, which releases both the malloc and the aligned_alloc
// blocks made above; releasing is never counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{
TEST (RealtimeAlloc, CountingHookSeesAllocations)
{
    // Checks the hooks before any test relies on a zero count. The new vector object, its buffer
    // of 100 ints and the malloc give at least three counts. Counting stops before the deletes,
    // and the count is reset for the next test.
    counting = true;
    auto* p = new std::vector<int> (100);
    void* q = std::malloc (16);
    counting = false;
    delete p;
    std::free (q);
    EXPECT_GE (allocations.load(), 3) << "the hook must see both new and malloc";
    allocations = 0;
}

TEST (RealtimeAlloc, ProcessBlockNeverAllocates)
{
    auto log = std::make_shared<test::FakeEngineLog>();
    lyr::LiveAnalyzer a (test::fakeFactory (log));
    a.prepare (48000);
    a.meterEnabled = true;
    a.setActive (true);

    constexpr int maxChannels = 8;
    // One sample more than the ring holds, so a block of this size can never be accepted.
    constexpr int tooLarge = static_cast<int> (lyr::AudioRing::kCapacity) + 1;
    // All buffers are made before counting starts, and every call reads from these same pointers.
    std::vector<std::vector<float>> data (maxChannels, std::vector<float> (static_cast<std::size_t> (tooLarge), 0.1f));
    std::vector<const float*> ptrs;
    for (auto& d : data)
        ptrs.push_back (d.data());
    const int sizes[] = { 0, 1, 7, 64, 441, 512, 1000, 4096, 65536, tooLarge };
    const int channelCounts[] = { 0, 1, 2, 3, 8 };

    // Each call takes the next block size, and the channel count moves on every third call. Calls
    // 0 to 2 use 0 channels with 0, 1 and 7 samples, and call 3 uses 1 channel with 64 samples.
    const auto drive = [&] (int calls) {
        allocations = 0;
        counting = true;
        for (int i = 0; i < calls; ++i)
        {
            const int n = sizes[i % std::size (sizes)];
            const int c = channelCounts[(i / 3) % std::size (channelCounts)];
            a.processBlock (ptrs.data(), c, n);
        }
        counting = false;
        return allocations.load();
    };

    // Phase 1: the worker is stalled inside the engine, so the ring fills and blocks are dropped.
    log->closeGate();
    {
        // One block is written after the gate closes, so the worker has audio to feed and enters
        // the engine, where it waits.
        const float* p = ptrs[0];
        a.processBlock (&p, 1, 512);
    }
    // Phase 1 only means something once the worker really is stalled, so the test stops here if it
    // never arrives.
    ASSERT_TRUE (log->waitInsideGate());
    EXPECT_EQ (drive (3000), 0);

    // Phase 2: the worker drains while the audio thread keeps writing.
    log->openGate();
    EXPECT_EQ (drive (3000), 0);
    // With the analysis switched off, processBlock still runs for the enabled meter.
    a.setActive (false);
    EXPECT_EQ (drive (200), 0) << "meter only";
}
} // namespace
