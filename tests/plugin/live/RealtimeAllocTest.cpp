// The audio thread must never allocate: this program replaces the global allocation functions
// with counting ones and drives processBlock thousands of times, including blocks that do not fit.
#include "plugin/live/LiveAnalyzer.h"

#include "plugin/live/FakeLiveEngine.h"
#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST (RealtimeAlloc, CountingHookSeesAllocations)
{
    long seen = 0;
    {
        test::CountAllocations count;
        auto* p = new std::vector<int> (100);
        void* q = std::malloc (16);
        seen = count.count();
        delete p;
        std::free (q);
    }
    EXPECT_GE (seen, 2) << "the hook must see both new and malloc";
}

TEST (RealtimeAlloc, ProcessBlockNeverAllocates)
{
    auto log = std::make_shared<test::FakeEngineLog>();
    lyr::LiveAnalyzer a (test::fakeFactory (log));
    a.prepare (48000);
    a.meterEnabled = true;
    a.setActive (true);

    constexpr int maxChannels = 8;
    constexpr int tooLarge = static_cast<int> (lyr::AudioRing::kCapacity) + 1;
    std::vector<std::vector<float>> data (maxChannels, std::vector<float> (static_cast<std::size_t> (tooLarge), 0.1f));
    std::vector<const float*> ptrs;
    for (auto& d : data)
        ptrs.push_back (d.data());
    const int sizes[] = {0, 1, 7, 64, 441, 512, 1000, 4096, 65536, tooLarge};
    const int channelCounts[] = {0, 1, 2, 3, 8};

    const auto drive = [&] (int calls)
    {
        test::allocations = 0;
        test::counting = true;
        for (int i = 0; i < calls; ++i)
        {
            const int n = sizes[i % std::size (sizes)];
            const int c = channelCounts[(i / 3) % std::size (channelCounts)];
            a.processBlock (ptrs.data(), c, n);
        }
        test::counting = false;
        return test::allocations.load();
    };

    // Phase 1: the worker is stalled inside the engine, so the ring fills and blocks are dropped.
    log->closeGate();
    {
        const float* p = ptrs[0];
        a.processBlock (&p, 1, 512);
    }
    ASSERT_TRUE (log->waitInsideGate());
    EXPECT_EQ (drive (3000), 0);

    // Phase 2: the worker drains while the audio thread keeps writing.
    log->openGate();
    EXPECT_EQ (drive (3000), 0);
    a.setActive (false);
    EXPECT_EQ (drive (200), 0) << "meter only";
}
} // namespace
