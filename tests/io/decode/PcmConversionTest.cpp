// Stored samples to float for every depth and byte order, and the mix-down over 1, 2 and 6 channels.
#include "io/decode/AudioBytes.h"
#include "io/decode/AudioDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using test::Bytes;

// Each case is the whole file for one mono frame. The result is compared with EXPECT_EQ, so float
// rounding in the decoder must match the expected value bit for bit.
struct SampleCase
{
    const char* name;
    Bytes file;     // one mono frame
    float expected; // exact
};

// Copies the float's in-memory bytes, which are little-endian on a little-endian host.
Bytes floatLe (float f)
{
    Bytes b (4);
    std::memcpy (b.data(), &f, 4);
    return b;
}

// Reverses floatLe's four bytes, giving the big-endian order the AIFC float cases store.
Bytes floatBe (float f)
{
    Bytes b = floatLe (f);
    return {b[3], b[2], b[1], b[0]};
}

Bytes doubleLe (double d)
{
    Bytes b (8);
    std::memcpy (b.data(), &d, 8);
    return b;
}

// Reverses all eight bytes of doubleLe through reverse iterators.
Bytes doubleBe (double d)
{
    Bytes b = doubleLe (d);
    return Bytes (b.rbegin(), b.rend());
}

// Builds a mono 44.1 kHz WAV. Tag 1 gives integer PCM and tag 3 gives IEEE float, as in the WAVE
// format tags.
Bytes wav (int bits, const Bytes& s, int tag = 1)
{
    return test::simpleWav (tag, 1, 44100, bits, s);
}
// Builds a mono AIFF and passes any compression name through; the cases that give one are the
// "aifc" ones.
Bytes aiff (int bits, const Bytes& s, const char* compression = nullptr)
{
    return test::simpleAiff (1, bits, 44100.0, s, compression);
}

// Integers map to value / 2^(bits-1). WAV 8-bit is unsigned, so 0x80 is 0, while AIFF 8-bit is
// signed, so 0x80 is -1. 0x7FFFFFFF / 2^31 rounds to exactly 1.0f. Float input is not clipped, but
// NaN and a double beyond float range read as 0. In "aifc fl32" the header says 16 bits, yet four
// float bytes decode to -0.5, so the compression type sets the sample format. "aiff12" reads
// 0x4000 as a 16-bit word: 16384/32768 = 0.5.
std::vector<SampleCase> sampleCases()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {
        {"wav8 mid is silence", wav (8, {0x80}), 0.0f},
        {"wav8 zero is -1", wav (8, {0x00}), -1.0f},
        {"wav8 top", wav (8, {0xFF}), 127.0f / 128.0f},
        {"aiff8 0x80 is -1 (signed)", aiff (8, {0x80}), -1.0f},
        {"aiff8 top", aiff (8, {0x7F}), 127.0f / 128.0f},
        {"wav16 min", wav (16, {0x00, 0x80}), -1.0f},
        {"wav16 max", wav (16, {0xFF, 0x7F}), 32767.0f / 32768.0f},
        {"aiff16 min", aiff (16, {0x80, 0x00}), -1.0f},
        {"aiff16 one step", aiff (16, {0x00, 0x01}), 1.0f / 32768.0f},
        {"aifc twos16", aiff (16, {0x40, 0x00}, "twos"), 0.5f},
        {"aifc NONE16", aiff (16, {0xC0, 0x00}, "NONE"), -0.5f},
        {"aifc sowt16", aiff (16, {0x00, 0x80}, "sowt"), -1.0f},
        {"wav24 min", wav (24, {0x00, 0x00, 0x80}), -1.0f},
        {"wav24 max", wav (24, {0xFF, 0xFF, 0x7F}), 8388607.0f / 8388608.0f},
        {"aiff24 min", aiff (24, {0x80, 0x00, 0x00}), -1.0f},
        {"aiff24 one step", aiff (24, {0x00, 0x00, 0x01}), 1.0f / 8388608.0f},
        {"aifc sowt24", aiff (24, {0x00, 0x00, 0xC0}, "sowt"), -0.5f},
        {"wav32 min", wav (32, {0x00, 0x00, 0x00, 0x80}), -1.0f},
        {"wav32 max rounds to 1", wav (32, {0xFF, 0xFF, 0xFF, 0x7F}), 1.0f},
        {"wav32 one step", wav (32, {0x01, 0x00, 0x00, 0x00}), float (std::ldexp (1.0, -31))},
        {"aiff32 min", aiff (32, {0x80, 0x00, 0x00, 0x00}), -1.0f},
        {"aifc sowt32", aiff (32, {0x00, 0x00, 0x00, 0x40}, "sowt"), 0.5f},
        {"wav float32", wav (32, floatLe (0.25f), 3), 0.25f},
        {"wav float32 above 1 is not clipped", wav (32, floatLe (-1.75f), 3), -1.75f},
        {"wav float32 NaN reads as 0", wav (32, floatLe (nan), 3), 0.0f},
        {"wav float64", wav (64, doubleLe (0.1), 3), float (0.1)},
        {"wav float64 overflowing float reads as 0", wav (64, doubleLe (1e300), 3), 0.0f},
        {"aifc fl32", aiff (16, floatBe (-0.5f), "fl32"), -0.5f},
        {"aifc FL32", aiff (32, floatBe (0.125f), "FL32"), 0.125f},
        {"aifc fl64", aiff (16, doubleBe (1.5), "fl64"), 1.5f},
        {"aifc FL64", aiff (64, doubleBe (-0.3), "FL64"), float (-0.3)},
        // Depths that are not whole bytes sit left-justified in the next whole byte.
        {"wav12 in two bytes", wav (12, {0x00, 0x80}), -1.0f},
        {"wav20 in three bytes", wav (20, {0x00, 0x00, 0x80}), -1.0f},
        {"aiff12 in two bytes", aiff (12, {0x40, 0x00}), 0.5f},
    };
}

TEST (PcmConversion, EveryDepthAndByteOrderGivesTheExactValue)
{
    // An ASSERT failing inside the loop ends the whole test at that case, and the trace names it.
    for (const auto& c : sampleCases())
    {
        SCOPED_TRACE (c.name);
        lyr::DecodedAudio out;
        std::string error;
        ASSERT_TRUE (lyr::decodeAudioMemory (c.file.data(), c.file.size(), "", out, error)) << error;
        // One frame must give exactly one output sample.
        ASSERT_EQ (out.samples.size(), 1u);
        EXPECT_EQ (out.channels, 1);
        EXPECT_EQ (out.samples[0], c.expected);
    }
}

// Output holds one mixed value per frame, not per channel. The frames are (0.5, -0.5) giving 0,
// (32767, 32767) giving 32767/32768, and (-1, 0) giving -0.5.
TEST (PcmConversion, StereoMixIsTheMeanOfTheChannels)
{
    Bytes sound;
    for (int v : {16384, -16384, 32767, 32767, -32768, 0})
        test::putLe (sound, std::uint32_t (v) & 0xFFFFu, 2);
    const Bytes file = test::simpleWav (1, 2, 48000, 16, sound);
    lyr::DecodedAudio out;
    std::string error;
    ASSERT_TRUE (lyr::decodeAudioMemory (file.data(), file.size(), "", out, error)) << error;
    EXPECT_EQ (out.channels, 2);
    EXPECT_EQ (out.sampleRate, 48000.0);
    ASSERT_EQ (out.samples.size(), 3u);
    EXPECT_EQ (out.samples[0], 0.0f);
    EXPECT_EQ (out.samples[1], 32767.0f / 32768.0f);
    EXPECT_EQ (out.samples[2], -0.5f);
}

TEST (PcmConversion, SixChannelsMixInOrderAndFramesStayApart)
{
    // Two frames of six channels; the second frame is the first negated.
    const int first[6] = {32767, -32768, 16384, 0, 8192, -8192};
    Bytes le, be;
    for (int frame = 0; frame < 2; ++frame)
        for (int v : first)
        {
            // Negating -32768 would give 32768, which does not fit in 16 bits, so that channel
            // takes 32767 instead.
            const int s = frame == 0 ? v : (v == -32768 ? 32767 : -v);
            test::putLe (le, std::uint32_t (s) & 0xFFFFu, 2);
            test::putBe (be, std::uint32_t (s) & 0xFFFFu, 2);
        }
    // Each sample is scaled by 1/32768 in float, summed in double, divided by six and narrowed.
    // The exact comparison therefore requires the decoder to round in this same order.
    auto expectedMean = [&] (int frame)
    {
        double sum = 0.0;
        for (int v : first)
            sum += double (float (frame == 0 ? v : (v == -32768 ? 32767 : -v)) * (1.0f / 32768.0f));
        return float (sum / 6.0);
    };

    // The same values, little-endian in WAV and big-endian in AIFF, must give identical means.
    for (const Bytes& file : {test::simpleWav (1, 6, 44100, 16, le), test::simpleAiff (6, 16, 44100.0, be)})
    {
        lyr::DecodedAudio out;
        std::string error;
        ASSERT_TRUE (lyr::decodeAudioMemory (file.data(), file.size(), "", out, error)) << error;
        EXPECT_EQ (out.channels, 6);
        ASSERT_EQ (out.samples.size(), 2u);
        EXPECT_EQ (out.samples[0], expectedMean (0));
        EXPECT_EQ (out.samples[1], expectedMean (1));
    }
}

// With one channel no mixing happens; each value comes out as value/32768 in file order.
TEST (PcmConversion, MonoPassesSamplesThroughInOrder)
{
    Bytes sound;
    for (int v : {0, 1000, -1000, 32767})
        test::putLe (sound, std::uint32_t (v) & 0xFFFFu, 2);
    const Bytes file = test::simpleWav (1, 1, 8000, 16, sound);
    lyr::DecodedAudio out;
    std::string error;
    ASSERT_TRUE (lyr::decodeAudioMemory (file.data(), file.size(), "", out, error)) << error;
    ASSERT_EQ (out.samples.size(), 4u);
    EXPECT_EQ (out.samples[1], 1000.0f / 32768.0f);
    EXPECT_EQ (out.samples[2], -1000.0f / 32768.0f);
    EXPECT_EQ (out.samples[3], 32767.0f / 32768.0f);
}
} // namespace
