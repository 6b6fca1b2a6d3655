#include "analysis/pitch/PitchAnalyzer.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = test::kInternalRate;
constexpr double kHzPerBin = kRate / 8192.0;

std::vector<lyr::PeakFrame> analyse (const std::vector<float>& x)
{
    lyr::PitchAnalyzer a;
    a.push (x.data(), x.size());
    return a.peakFrames();
}

/** Peak magnitude a Hann window gives a sinusoid of amplitude amp lying `offset` bins from the bin. */
double hannPeak (double amp, double offset)
{
    if (std::fabs (offset) < 1e-9)
        return amp;
    const double x = M_PI * offset;
    return amp * std::sin (x) / x / (1.0 - offset * offset);
}

void expectSameFrames (const std::vector<lyr::PeakFrame>& a, const std::vector<lyr::PeakFrame>& b)
{
    ASSERT_EQ (a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (a[i].time, b[i].time);
        EXPECT_EQ (a[i].rms, b[i].rms);
        ASSERT_EQ (a[i].peaks.size(), b[i].peaks.size());
        for (std::size_t k = 0; k < a[i].peaks.size(); ++k)
        {
            EXPECT_EQ (a[i].peaks[k].freqHz, b[i].peaks[k].freqHz);
            EXPECT_EQ (a[i].peaks[k].mag, b[i].peaks[k].mag);
            EXPECT_EQ (a[i].peaks[k].relMag, b[i].peaks[k].relMag);
        }
        ASSERT_EQ (a[i].f0s.size(), b[i].f0s.size());
        for (std::size_t k = 0; k < a[i].f0s.size(); ++k)
        {
            EXPECT_EQ (a[i].f0s[k].f0, b[i].f0s[k].f0);
            EXPECT_EQ (a[i].f0s[k].harmonicSum, b[i].f0s[k].harmonicSum);
            EXPECT_EQ (a[i].f0s[k].harmonics, b[i].f0s[k].harmonics);
        }
    }
}

TEST (PitchAnalyzer, FramesStartOnceAFullFrameArrivedAndAdvanceBy4096)
{
    struct Case
    {
        std::size_t samples;
        std::size_t frames;
    };
    for (const Case c : {Case{0, 0}, Case{8191, 0}, Case{8192, 1}, Case{12287, 1}, Case{12288, 2}, Case{40960, 9}})
    {
        SCOPED_TRACE (c.samples);
        lyr::PitchAnalyzer a;
        const auto x = test::noise (c.samples, 0.1f);
        a.push (x.data(), x.size());
        ASSERT_EQ (a.peakFrames().size(), c.frames);
        EXPECT_EQ (a.frameCount(), c.frames);
        for (std::size_t i = 0; i < c.frames; ++i)
            EXPECT_DOUBLE_EQ (a.peakFrames()[i].time, static_cast<double> ((i + 1) * 4096) / kRate);
    }
}

TEST (PitchAnalyzer, SilenceGivesFramesWithoutPeaks)
{
    const auto frames = analyse (test::silence (kRate, 2.0));
    ASSERT_EQ (frames.size(), 9u);
    for (const auto& f : frames)
    {
        EXPECT_EQ (f.rms, 0.0f);
        EXPECT_TRUE (f.peaks.empty());
        EXPECT_TRUE (f.f0s.empty());
    }
}

TEST (PitchAnalyzer, RmsIsOfTheUnwindowedSamples)
{
    // A constant 0.25 has RMS 0.25; its spectrum is DC only, below the search range, so no peaks.
    const std::vector<float> x (8192, 0.25f);
    const auto frames = analyse (x);
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_NEAR (frames[0].rms, 0.25f, 1e-6f);
    EXPECT_TRUE (frames[0].peaks.empty());
}

struct SineCase
{
    double hz;
    double amp;
    bool candidate; // a strong lone peak at or below 2200 Hz is a candidate
};

class PitchOnSines : public ::testing::TestWithParam<SineCase>
{
};

TEST_P (PitchOnSines, OnePeakAtTheSineWithItsAmplitude)
{
    const auto c = GetParam();
    const auto frames = analyse (test::sine (c.hz, kRate, 1.0, c.amp));
    ASSERT_FALSE (frames.empty());
    const double offset = c.hz / kHzPerBin - std::round (c.hz / kHzPerBin);
    for (const auto& f : frames)
    {
        ASSERT_EQ (f.peaks.size(), 1u);
        EXPECT_NEAR (f.peaks[0].freqHz, c.hz, 0.5);
        EXPECT_NEAR (f.peaks[0].mag, hannPeak (c.amp, offset), 0.01 * c.amp);
        EXPECT_EQ (f.peaks[0].relMag, 1.0f);
        EXPECT_NEAR (f.rms, c.amp / std::sqrt (2.0), 0.01 * c.amp);
        if (c.candidate)
        {
            ASSERT_EQ (f.f0s.size(), 1u);
            EXPECT_EQ (f.f0s[0].harmonics, 1);
            EXPECT_FLOAT_EQ (f.f0s[0].f0, f.peaks[0].freqHz);
            EXPECT_FLOAT_EQ (f.f0s[0].harmonicSum, 1.0f);
        }
        else
        {
            EXPECT_TRUE (f.f0s.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table, PitchOnSines,
                          ::testing::Values (SineCase{440.0, 0.5, true}, SineCase{438.7451171875, 0.5, true},
                                             SineCase{100.0, 0.1, true}, SineCase{2100.0, 0.5, true},
                                             SineCase{3000.0, 0.5, false}, SineCase{4000.0, 0.01, false}));

/** One harmonic tone of a mix: `partials` harmonics falling as 1/k from `amp` (1 for a sine). */
struct Tone
{
    double hz;
    int partials;
    double amp;
};

/** A peak that every frame must show, in the frame's order (largest first). */
struct ExpectedPeak
{
    double hz;
    double tolHz;
    float maxRelMag = 1.0f; // below 1: the peak must be weaker than this share of the largest
};

/** A candidate that every frame must show, in ascending order. */
struct ExpectedF0
{
    double f0;
    double tolHz;
    int harmonics; // 0: not checked
};

struct MixCase
{
    const char* name;
    std::vector<Tone> tones;
    std::size_t peaks;                  // peaks per frame; 0: not checked
    std::vector<ExpectedPeak> peakList; // the first peaks of every frame, in order
    std::vector<ExpectedF0> f0s;        // every candidate of every frame
    bool claimsEveryPeak;               // the candidates' harmonic sums add up to every peak's relMag
};

std::vector<float> render (const std::vector<Tone>& tones)
{
    std::vector<float> x;
    for (const auto& t : tones)
        test::mixInto (x, t.partials == 1 ? test::sine (t.hz, kRate, 1.0, t.amp)
                                          : test::harmonicTone (t.hz, kRate, 1.0, t.partials, t.amp));
    return x;
}

class PitchOnMixes : public ::testing::TestWithParam<MixCase>
{
};

TEST_P (PitchOnMixes, CandidatesClaimTheirHarmonics)
{
    const auto& c = GetParam();
    const auto frames = analyse (render (c.tones));
    ASSERT_FALSE (frames.empty());
    for (const auto& f : frames)
    {
        if (c.peaks > 0)
        {
            ASSERT_EQ (f.peaks.size(), c.peaks);
        }
        ASSERT_GE (f.peaks.size(), c.peakList.size());
        for (std::size_t k = 0; k < c.peakList.size(); ++k)
        {
            EXPECT_NEAR (f.peaks[k].freqHz, c.peakList[k].hz, c.peakList[k].tolHz) << "peak " << k;
            if (c.peakList[k].maxRelMag < 1.0f)
            {
                EXPECT_LT (f.peaks[k].relMag, c.peakList[k].maxRelMag) << "peak " << k;
            }
        }
        ASSERT_EQ (f.f0s.size(), c.f0s.size());
        for (std::size_t k = 0; k < c.f0s.size(); ++k)
        {
            EXPECT_NEAR (f.f0s[k].f0, c.f0s[k].f0, c.f0s[k].tolHz) << "candidate " << k;
            if (c.f0s[k].harmonics > 0)
            {
                EXPECT_EQ (f.f0s[k].harmonics, c.f0s[k].harmonics) << "candidate " << k;
            }
        }
        if (c.claimsEveryPeak)
        {
            float peakSum = 0.0f, claimed = 0.0f;
            for (const auto& p : f.peaks)
                peakSum += p.relMag;
            for (const auto& f0 : f.f0s)
                claimed += f0.harmonicSum;
            EXPECT_NEAR (claimed, peakSum, 1e-5f);
        }
    }
}

std::vector<ExpectedPeak> harmonicSeries (double hz, int partials)
{
    // Largest first: the 1/k partials come out in harmonic order.
    std::vector<ExpectedPeak> peaks;
    for (int k = 1; k <= partials; ++k)
        peaks.push_back ({hz * k, 0.5 * k});
    return peaks;
}

INSTANTIATE_TEST_SUITE_P (
    Table, PitchOnMixes,
    ::testing::Values (MixCase{"HarmonicToneGivesOneCandidateWithItsHarmonics",
                               {{220.0, 8, 0.3}},
                               8,
                               harmonicSeries (220.0, 8),
                               {{220.0, 0.2, 8}},
                               true},
                       // 370 Hz is no harmonic of 110 Hz (3.36 times), so neither tone can claim the other's partials.
                       MixCase{"TwoTonesGiveTwoCandidatesInAscendingOrder",
                               {{370.0, 4, 0.3}, {110.0, 2, 0.3}},
                               0,
                               {},
                               {{110.0, 0.3, 2}, {370.0, 0.3, 4}},
                               false},
                       // 1700 Hz is no harmonic of 500 Hz, and at a tenth of its level it is too weak to stand alone.
                       MixCase{"WeakLonePeakIsNoCandidate",
                               {{500.0, 1, 0.5}, {1700.0, 1, 0.05}},
                               2,
                               {{500.0, 0.5}, {1700.0, 0.5, 0.25f}},
                               {{500.0, 0.5, 0}},
                               false},
                       // Sines on exact bins 163 and 167: the Hann window leaks nothing past one bin, so of the
                       // quieter one's four neighbourhood bins only the louder sine's holds anything, and their
                       // mean is 0.125. At 0.35 it stands 2.8 times above that and is a peak; at 0.3 only 2.4.
                       MixCase{"PeakStandingOutOfItsNeighbourhoodIsKept",
                               {{163 * kHzPerBin, 1, 0.5}, {167 * kHzPerBin, 1, 0.35}},
                               2,
                               {{163 * kHzPerBin, 0.01}, {167 * kHzPerBin, 0.01}},
                               {{163 * kHzPerBin, 0.01, 1}, {167 * kHzPerBin, 0.01, 1}},
                               true},
                       MixCase{"PeakTooCloseToItsNeighbourhoodIsDropped",
                               {{163 * kHzPerBin, 1, 0.5}, {167 * kHzPerBin, 1, 0.3}},
                               1,
                               {{163 * kHzPerBin, 0.01}},
                               {{163 * kHzPerBin, 0.01, 1}},
                               true},
                       // The second harmonic is matched within 15 cents: bin 258 is 13.5 cents above twice
                       // bin 128 and joins its candidate; bin 224 is 15.5 cents above twice bin 111 and
                       // stands alone.
                       MixCase{"OctaveThirteenAndAHalfCentsSharpIsTheSecondHarmonic",
                               {{128 * kHzPerBin, 1, 0.5}, {258 * kHzPerBin, 1, 0.25}},
                               2,
                               {},
                               {{345.4, 0.1, 2}},
                               true},
                       MixCase{"OctaveFifteenAndAHalfCentsSharpIsAToneOfItsOwn",
                               {{111 * kHzPerBin, 1, 0.5}, {224 * kHzPerBin, 1, 0.25}},
                               2,
                               {},
                               {{111 * kHzPerBin, 0.01, 1}, {224 * kHzPerBin, 0.01, 1}},
                               true}),
    [] (const ::testing::TestParamInfo<MixCase>& info) { return std::string (info.param.name); });

TEST (PitchAnalyzer, KeepsThe24LargestPeaksLargestFirst)
{
    // 30 sines on exact bins, 40 bins apart, louder as they rise: the six lowest must go.
    std::vector<float> x (8192, 0.0f);
    std::vector<double> expectedHz;
    for (int k = 0; k < 30; ++k)
    {
        const double hz = (80 + 40 * k) * kHzPerBin;
        const double amp = 0.01 * (1.0 + 0.1 * k);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += static_cast<float> (amp * std::sin (2.0 * M_PI * hz * static_cast<double> (i) / kRate));
        if (k >= 6)
            expectedHz.insert (expectedHz.begin(), hz);
    }
    const auto frames = analyse (x);
    ASSERT_EQ (frames.size(), 1u);
    ASSERT_EQ (frames[0].peaks.size(), 24u);
    for (std::size_t i = 0; i < 24; ++i)
    {
        EXPECT_NEAR (frames[0].peaks[i].freqHz, expectedHz[i], 0.05) << i;
        if (i > 0)
        {
            EXPECT_GT (frames[0].peaks[i - 1].mag, frames[0].peaks[i].mag);
        }
    }
}

TEST (PitchAnalyzer, BlockSizeDoesNotChangeTheFrames)
{
    auto x = test::harmonicTone (196.0, kRate, 2.0, 6);
    test::mixInto (x, test::noise (x.size(), 0.02f, 5));
    const auto whole = analyse (x);

    lyr::PitchAnalyzer a;
    std::mt19937 gen (11);
    std::uniform_int_distribution<std::size_t> size (0, 5000);
    for (std::size_t pos = 0; pos < x.size();)
    {
        const std::size_t n = std::min (size (gen), x.size() - pos);
        a.push (x.data() + pos, n);
        pos += n;
    }
    expectSameFrames (whole, a.peakFrames());

    lyr::PitchAnalyzer single;
    for (float v : x)
        single.push (&v, 1);
    expectSameFrames (whole, single.peakFrames());
}

TEST (PitchAnalyzer, ResetStartsAFreshStream)
{
    const auto x = test::harmonicTone (261.6, kRate, 1.5, 5);
    lyr::PitchAnalyzer a;
    a.push (x.data(), 5000); // leaves pending samples that reset must drop
    a.push (x.data(), x.size());
    a.reset();
    EXPECT_TRUE (a.peakFrames().empty());
    EXPECT_EQ (a.frameCount(), 0u);
    a.push (x.data(), x.size());
    expectSameFrames (analyse (x), a.peakFrames());
}

TEST (PitchAnalyzer, NonFiniteSamplesGiveASilentFrame)
{
    auto x = test::sine (440.0, kRate, 1.0);
    x[100] = std::numeric_limits<float>::quiet_NaN();
    x[9000] = std::numeric_limits<float>::infinity();
    const auto frames = analyse (x);
    ASSERT_GE (frames.size(), 4u);
    // Frame 0 holds the NaN, frames 1 and 2 the infinity; frame 3 is clean again.
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (frames[i].rms, 0.0f) << i;
        EXPECT_TRUE (frames[i].peaks.empty()) << i;
    }
    EXPECT_EQ (frames[3].peaks.size(), 1u);
}
} // namespace
