#include "analysis/tempo/TempoOnsets.h"

#include "analysis/tempo/TempoAcf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using lyr::tempo::BandRises;

constexpr int kBands = BandRises::kBands;
constexpr float kFloor = 1e-3f; // the level counted as silence, in the flux's magnitude units

/** Pushes `frames` frames of per-band magnitudes; returns the largest rising-band count seen. */
int mostRisingBands (BandRises& rises, const std::function<std::array<float, kBands> (int)>& frameAt, int frames)
{
    int most = 0;
    for (int i = 0; i < frames; ++i)
    {
        const auto magnitudes = frameAt (i);
        most = std::max (most, static_cast<int> (rises.push (magnitudes.data())));
    }
    return most;
}

std::array<float, kBands> all (float magnitude)
{
    std::array<float, kBands> m;
    m.fill (magnitude);
    return m;
}

/** Every band held at `steady`, then, from frame 40, moving from there along level(i) (nepers over
    the steady level after i frames). */
int risingAfter (const std::function<double (int)>& nepers, float steady = 10.0f)
{
    BandRises rises;
    mostRisingBands (
        rises, [&] (int) { return all (steady); }, 40);
    return mostRisingBands (
        rises, [&] (int i) { return all (static_cast<float> ((steady + kFloor) * std::exp (nepers (i)) - kFloor)); },
        80);
}

struct RiseCase
{
    const char* name;
    double nepers;  // total rise
    int overFrames; // spread linearly over this many frames (1: a step)
    bool expectRising;
};

class BandRiseSize : public ::testing::TestWithParam<RiseCase>
{
};

// A rise counts when a band's mean log level over the last 13 frames exceeds the 13 before it by
// more than a neper; a slower rise counts by what those windows see of it.
TEST_P (BandRiseSize, CountsRisesOfMoreThanANeperWithinTheSpan)
{
    const auto c = GetParam();
    const int most = risingAfter ([&] (int i) { return c.nepers * std::min (1.0, (i + 1.0) / c.overFrames); });
    EXPECT_EQ (most, c.expectRising ? kBands : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Steps, BandRiseSize,
                          ::testing::Values (RiseCase{"a step of 1.25 nepers", 1.25, 1, true},
                                             RiseCase{"a step of 0.8", 0.8, 1, false},
                                             // Over 26 frames the two 13-frame means differ by half the rise.
                                             RiseCase{"2.1 nepers over 26 frames", 2.1, 26, true},
                                             RiseCase{"1.9 nepers over 26 frames", 1.9, 26, false}));

TEST (BandRises, SilenceIsTheFloorSoQuietSoundRisesOnlyWellAboveIt)
{
    // From silence to 2 × the floor is ln 3 = 1.1 nepers; to 1.3 × it, ln 2.3 = 0.83.
    for (const auto& [magnitude, expectRising] : {std::pair{2.0f * kFloor, true}, std::pair{1.3f * kFloor, false}})
    {
        SCOPED_TRACE (magnitude);
        BandRises rises;
        const int most = mostRisingBands (
            rises, [&] (int i) { return all (i < 40 ? 0.0f : magnitude); }, 80);
        EXPECT_EQ (most, expectRising ? kBands : 0);
    }
}

TEST (BandRises, TheStreamStartsFromSilenceAndResetReturnsToIt)
{
    BandRises rises;
    EXPECT_EQ (mostRisingBands (
                   rises, [] (int) { return all (1.0f); }, 30),
               kBands);
    EXPECT_EQ (mostRisingBands (
                   rises, [] (int) { return all (1.0f); }, 30),
               0);
    rises.reset();
    EXPECT_EQ (mostRisingBands (
                   rises, [] (int) { return all (1.0f); }, 30),
               kBands);
}

TEST (BandRises, CountsOnlyTheBandsThatRose)
{
    BandRises rises;
    mostRisingBands (
        rises, [] (int) { return all (1.0f); }, 40);
    const int most = mostRisingBands (
        rises,
        [] (int)
        {
            auto m = all (1.0f);
            m[3] = m[17] = m[20] = 10.0f;
            return m;
        },
        30);
    EXPECT_EQ (most, 3);
}

TEST (BandRises, ANonFiniteMagnitudeLeavesItsBandAsItWas)
{
    BandRises rises;
    mostRisingBands (
        rises, [] (int) { return all (1.0f); }, 40);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf})
    {
        auto m = all (1.0f);
        m[5] = bad;
        EXPECT_EQ (rises.push (m.data()), 0);
    }
    // The band still rises with the others afterwards.
    EXPECT_EQ (mostRisingBands (
                   rises, [] (int) { return all (10.0f); }, 30),
               kBands);
}

//==============================================================================
// Counting onsets

/** Per-frame rising-band counts: `value` at each start for `length` frames, 0 elsewhere. */
std::vector<std::uint8_t> countsAt (std::initializer_list<int> starts, std::uint8_t value, int length = 4,
                                    int frames = 300)
{
    std::vector<std::uint8_t> counts (static_cast<std::size_t> (frames), 0);
    for (int s : starts)
        for (int i = s; i < s + length; ++i)
            counts[static_cast<std::size_t> (i)] = value;
    return counts;
}

TEST (CountOnsets, AFrameWhereTwoBandsRoseAfterOneWhereFewerDid)
{
    using lyr::tempo::countOnsets;
    EXPECT_EQ (countOnsets ({}), 0);
    EXPECT_EQ (countOnsets (countsAt ({10, 50, 90}, 1)), 0) << "one band at a time is beating or noise";
    EXPECT_EQ (countOnsets (countsAt ({10, 50, 90}, 2)), 3);
    EXPECT_EQ (countOnsets (countsAt ({10, 50, 90}, 24)), 3);
    EXPECT_EQ (countOnsets (countsAt ({10}, 5, 200)), 1) << "a long rise is one onset";
    EXPECT_EQ (countOnsets (countsAt ({0, 100}, 3)), 2) << "rising from the first frame";
}

TEST (CountOnsets, RisesWithinTheSpanOfTheOneBeforeJoinIt)
{
    using lyr::tempo::countOnsets;
    // Starts 14 frames apart are two onsets; 13 apart, one (a rise flickering around two bands).
    EXPECT_EQ (countOnsets (countsAt ({10, 24}, 2, 1)), 2);
    EXPECT_EQ (countOnsets (countsAt ({10, 23}, 2, 1)), 1);
    // A chain of flickers each within the span of the last stays one onset.
    EXPECT_EQ (countOnsets (countsAt ({10, 20, 30, 40}, 2, 1)), 1);
}

struct TimingCase
{
    int onsets;
    double seconds;
    bool enough;
};

class OnsetsToTime : public ::testing::TestWithParam<TimingCase>
{
};

TEST_P (OnsetsToTime, AtLeastThreeAndOneEveryTwentySeconds)
{
    const auto c = GetParam();
    const int frames = static_cast<int> (std::lround (c.seconds * lyr::tempo::kFrameRate));
    EXPECT_EQ (lyr::tempo::enoughOnsetsToTime (c.onsets, frames), c.enough) << c.onsets << " in " << c.seconds << " s";
}

INSTANTIATE_TEST_SUITE_P (Counts, OnsetsToTime,
                          ::testing::Values (TimingCase{0, 10.0, false}, TimingCase{2, 3.0, false},
                                             TimingCase{3, 3.0, true}, TimingCase{3, 59.0, true},
                                             TimingCase{5, 75.0, true}, TimingCase{5, 101.0, false},
                                             TimingCase{15, 299.0, true}, TimingCase{15, 301.0, false}));
} // namespace
