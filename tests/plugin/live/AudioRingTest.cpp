/*
 * Tests the sample ring, whose push mixes a block's channels to mono and takes the block only if
 * all of it fits in the free space. read and discardUpTo move the reader, and written, consumed
 * and available report the counters. The cases cover an exact fill, dropped blocks, refused empty
 * input, wrap-around, the mixing arithmetic and discards that clamp. A producer and a consumer on
 * two threads must together pass every sample once and in order.
 */
#include "plugin/live/AudioRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
using lyr::AudioRing;
constexpr std::size_t kCap = AudioRing::kCapacity;

// One channel of n equal samples. ptr points into data so pushTo can hand push a one-entry channel
// array whose length is the block size.
struct Mono
{
    std::vector<float> data;
    const float* ptr;
    explicit Mono (std::size_t n, float value = 0.0f) : data (n, value), ptr (data.data()) {}
    bool pushTo (AudioRing& ring) const { return ring.push (&ptr, 1, static_cast<int> (data.size())); }
};

TEST (AudioRing, ExactFillIsAcceptedAndOneMoreSampleDropsTheBlock)
{
    AudioRing ring;
    EXPECT_TRUE (Mono (kCap, 0.25f).pushTo (ring));
    EXPECT_EQ (ring.available(), kCap);
    EXPECT_FALSE (Mono (1).pushTo (ring));
    EXPECT_EQ (ring.written(), kCap);

    std::vector<float> out (1);
    // Reading one sample frees exactly one slot, so a 2-sample block is refused whole and a
    // 1-sample block then fits.
    ASSERT_EQ (ring.read (out.data(), 1), 1u);
    EXPECT_FALSE (Mono (2).pushTo (ring)) << "a block larger than the free space is dropped whole";
    EXPECT_EQ (ring.written(), kCap);
    EXPECT_TRUE (Mono (1, 0.5f).pushTo (ring));
}

TEST (AudioRing, WholeCapacityBlockIsDroppedWhenOneSampleIsUnread)
{
    AudioRing ring;
    ASSERT_TRUE (Mono (1).pushTo (ring));
    // With one sample unread only kCap - 1 slots are free, so the kCap block is refused and
    // written stays at 1.
    EXPECT_FALSE (Mono (kCap).pushTo (ring));
    EXPECT_EQ (ring.written(), 1u);
}

TEST (AudioRing, EmptyOrChannelLessBlocksWriteNothing)
{
    AudioRing ring;
    const float x = 1.0f;
    const float* p = &x;
    // Zero samples, zero channels, a null channel array and a negative count are each refused.
    EXPECT_FALSE (ring.push (&p, 1, 0));
    EXPECT_FALSE (ring.push (&p, 0, 1));
    EXPECT_FALSE (ring.push (nullptr, 1, 1));
    EXPECT_FALSE (ring.push (&p, 1, -5));
    EXPECT_EQ (ring.written(), 0u);
}

TEST (AudioRing, BlocksWrapAroundTheEndOfTheStorage)
{
    AudioRing ring;
    std::vector<float> sink (kCap);
    // Writing and then reading kCap - 100 samples moves both counters to kCap - 100, so the
    // 300-sample ramp crosses kCap and must come out unbroken.
    ASSERT_TRUE (Mono (kCap - 100).pushTo (ring));
    ASSERT_EQ (ring.read (sink.data(), kCap), kCap - 100);

    Mono ramp (300);
    for (std::size_t i = 0; i < 300; ++i)
        ramp.data[i] = static_cast<float> (i);
    ASSERT_TRUE (ramp.pushTo (ring));
    std::vector<float> out (300, -1.0f);
    // Asking for 1000 returns only the 300 that are there.
    ASSERT_EQ (ring.read (out.data(), 1000), 300u);
    EXPECT_EQ (out, ramp.data);
    EXPECT_EQ (ring.available(), 0u);
}

TEST (AudioRing, MixesChannelsToMono)
{
    for (const int channels : {1, 2, 3, 8})
    {
        SCOPED_TRACE (channels);
        constexpr int n = 64;
        std::vector<std::vector<float>> data (static_cast<std::size_t> (channels), std::vector<float> (n));
        std::vector<const float*> ptrs;
        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < n; ++i)
                data[c][i] = 0.013f * static_cast<float> ((i * 7 + c * 13) % 29) - 0.17f + 1e-7f * c;
            ptrs.push_back (data[c].data());
        }
        AudioRing ring;
        ASSERT_TRUE (ring.push (ptrs.data(), channels, n));
        std::vector<float> out (n);
        ASSERT_EQ (ring.read (out.data(), n), static_cast<std::size_t> (n));
        // The check is an exact float compare against channel 0 plus each later channel in order,
        // times the reciprocal of the channel count. One channel is passed through unmixed. The
        // ring must mix the same way to match bit for bit.
        const float scale = 1.0f / static_cast<float> (channels);
        for (int i = 0; i < n; ++i)
        {
            float sum = data[0][i];
            for (int c = 1; c < channels; ++c)
                sum += data[c][i];
            EXPECT_EQ (out[i], channels == 1 ? data[0][i] : sum * scale) << "sample " << i;
        }
    }
}

TEST (AudioRing, OppositeStereoSamplesCancel)
{
    const float left[] = {0.5f, 1.0f};
    const float right[] = {-0.5f, 0.0f};
    const float* ptrs[] = {left, right};
    AudioRing ring;
    ASSERT_TRUE (ring.push (ptrs, 2, 2));
    float out[2]{};
    ASSERT_EQ (ring.read (out, 2), 2u);
    // (0.5 + -0.5) * 0.5 = 0 and (1.0 + 0.0) * 0.5 = 0.5.
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.5f);
}

TEST (AudioRing, DiscardNeverPassesTheWriterNorGoesBack)
{
    AudioRing ring;
    ASSERT_TRUE (Mono (1000).pushTo (ring));
    // discardUpTo takes an absolute position. 400 moves the reader to 400, and 100 lies behind it
    // and is ignored. 5000 lies past the 1000 written and stops at 1000.
    ring.discardUpTo (400);
    EXPECT_EQ (ring.consumed(), 400u);
    ring.discardUpTo (100);
    EXPECT_EQ (ring.consumed(), 400u);
    ring.discardUpTo (5000);
    EXPECT_EQ (ring.consumed(), 1000u);
    EXPECT_EQ (ring.available(), 0u);
}

// A producer writes a counting ramp in blocks of varying size (retrying dropped blocks) while the
// consumer reads in varying chunks: every sample must arrive once, in order.
TEST (AudioRing, ProducerAndConsumerThreadsKeepTheRampContinuous)
{
    AudioRing ring;
    constexpr std::uint32_t total = 3u << 20;      // three times the capacity: wraps several times
    // total is 3,145,728, below 16,777,216, so the modulo never takes effect and every value is an
    // exact float.
    constexpr std::uint32_t valueRange = 1u << 24; // floats count exactly up to here

    std::thread producer (
        [&ring]
        {
            std::vector<float> block (4096);
            const float* ptr = block.data();
            std::uint32_t next = 0;
            std::uint32_t sizeSeed = 1;
            while (next < total)
            {
                sizeSeed = sizeSeed * 1664525u + 1013904223u;
                // Bits 20 and up of the pseudo-random seed give 0 to 4095, so blocks run from 1 to
                // 4096 samples, the size of block. The last block is cut to what remains.
                const auto n = std::min<std::uint32_t> (1 + (sizeSeed >> 20) % 4096, total - next);
                for (std::uint32_t i = 0; i < n; ++i)
                    block[i] = static_cast<float> ((next + i) % valueRange);
                // A dropped block is retried until the consumer has made room.
                while (!ring.push (&ptr, 1, static_cast<int> (n)))
                    std::this_thread::yield();
                next += n;
            }
        });

    std::vector<float> chunk (8192);
    std::uint32_t expected = 0;
    std::uint32_t chunkSeed = 7;
    std::uint32_t errors = 0;
    while (expected < total)
    {
        chunkSeed = chunkSeed * 1664525u + 1013904223u;
        // Chunks of 1 to 8192 samples, matching the size of chunk. A read can return fewer, or
        // none while the producer is behind.
        const auto n = ring.read (chunk.data(), 1 + (chunkSeed >> 16) % 8192);
        if (n == 0)
            std::this_thread::yield();
        // Every mismatch is counted, but only the first five are reported.
        for (std::size_t i = 0; i < n; ++i, ++expected)
            if (chunk[i] != static_cast<float> (expected % valueRange) && errors++ < 5)
                ADD_FAILURE() << "sample " << expected << " read as " << chunk[i];
    }
    producer.join();
    EXPECT_EQ (errors, 0u);
    EXPECT_EQ (ring.available(), 0u);
}
} // namespace
