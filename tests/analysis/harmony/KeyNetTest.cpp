/*
 * Checks the KeyNet network, which maps log rows of 252 bins to 24 key probabilities. Most tests
 * build small models with random weights from a fixed seed (TestModel, smallSpec, Ensemble) and
 * feed them synthetic rows from logRows. naiveForward recomputes one model in double, layer by
 * layer. whole() wraps forwardWhole so that results from pushLogFrames, pushCqtFrames and
 * probabilities can be compared with a one-shot pass over the same frames. The last tests check
 * the embedded weights against the weights file, the built-in ensemble against golden
 * probabilities, and that concurrent forwardWhole calls on separate instances give bit-identical
 * results.
 */
#include "analysis/harmony/KeyNet.h"
#include "analysis/harmony/KeyNetElu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Each row holds 252 bins. The plain pass reads a 216-bin window starting at bin 18 (see
// naiveForward), and the shifted passes start at bins 15 or 21.
constexpr int kBins = 252;
constexpr int kMinWholeFrames = 4; // forwardWhole's shortest input (one output step)

using lyr::KeyNetLayerType;

// One layer of a test model; a linear layer's inputs are computed from the last map.
struct LayerShape
{
    KeyNetLayerType type;
    int out = 0;
    // For a convolution this is the input channel count; for a linear layer TestModel ignores it
    // and uses channels times the remaining columns.
    int in = 0;
    int k = 0;
};

// A model with random weights (fixed seed) that owns its arrays.
struct TestModel
{
    // Each non-pooling layer owns one weight buffer and one bias buffer, and the layers point into
    // them. A copied TestModel would therefore still point at the source's buffers.
    std::vector<std::vector<float>> arrays;
    std::vector<lyr::KeyNetLayer> layers;
    // Set from layers.data() only after every push_back, so no later growth of the vector can move
    // the array it points at.
    lyr::KeyNetModel model;

    TestModel (const std::vector<LayerShape>& shapes, unsigned seed, float headScale = 1.0f)
    {
        std::mt19937 rng (seed);
        arrays.reserve (2 * shapes.size());
        // Width of the current map in bins: 216 at the input, halved with rounding down by each
        // pooling layer. For smallSpec this gives 216, then 108, then 54 columns at the head.
        int cols = 216;
        int channels = 1;
        for (const auto& s : shapes)
        {
            lyr::KeyNetLayer l;
            l.type = s.type;
            if (s.type == KeyNetLayerType::Pooling)
            {
                cols /= 2;
                layers.push_back (l);
                continue;
            }
            const bool linear = s.type == KeyNetLayerType::Linear;
            l.out = s.out;
            l.k = s.k;
            // The head reads the flattened last map, so for smallSpec(3, 4, 5) in = 5 * 54 = 270,
            // and that is also its fanIn.
            l.in = linear ? channels * cols : s.in;
            const int fanIn = linear ? l.in : l.in * l.k * l.k;
            // The uniform bound shrinks with 1/sqrt(fanIn). A 3x3 convolution from 4 channels has
            // fanIn 36, so its weights lie in ±1.5/6 = ±0.25. The head uses headScale*8 in place
            // of 1.5, which makes its logits larger.
            const float scale = (linear ? headScale * 8.0f : 1.5f) / std::sqrt (static_cast<float> (fanIn));
            std::uniform_real_distribution<float> u (-scale, scale);
            arrays.emplace_back (static_cast<std::size_t> (fanIn) * l.out);
            for (auto& w : arrays.back())
                w = u (rng);
            l.weights = arrays.back().data();
            arrays.emplace_back (static_cast<std::size_t> (l.out));
            for (auto& b : arrays.back())
                b = 0.2f * u (rng) * std::sqrt (static_cast<float> (fanIn));
            l.bias = arrays.back().data();
            channels = l.out;
            layers.push_back (l);
        }
        model = {layers.data(), static_cast<int> (layers.size())};
    }
};

// The real layer order with fewer channels, to keep the tests fast.
std::vector<LayerShape> smallSpec (int c0, int c1, int c2)
{
    using enum KeyNetLayerType;
    // Kernels of 5, 5, 3, 3 and 3 with same padding. The two 2x2 pools reduce the time axis to n/4
    // rows, which the head averages.
    return {{Convolution, c0, 1, 5},
            {Convolution, c0, c0, 5},
            {Pooling},
            {Convolution, c1, c0, 3},
            {Convolution, c1, c1, 3},
            {Pooling},
            {Convolution, c2, c1, 3},
            {Linear, 24}};
}

// Two models of different widths. a and b are declared before models, so they are built before
// their model descriptors are copied. An Ensemble must stay where it was built, because models
// points into a and b.
struct Ensemble
{
    TestModel a{smallSpec (4, 6, 8), 11};
    TestModel b{smallSpec (3, 4, 5), 12};
    std::array<lyr::KeyNetModel, 2> models{a.model, b.model};
};

// Log-compressed rows with a slowly drifting chord-like pattern plus noise (fixed seed).
std::vector<float> logRows (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    std::vector<float> rows (static_cast<std::size_t> (n) * kBins);
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < kBins; ++b)
        {
            // Pitch class of bin b, taking three bins per semitone, shifted by one every 40 rows.
            // The triad on pitch classes 0, 4 and 7 therefore moves slowly across the rows.
            const int pc = (b / 3 + i / 40) % 12;
            const float tone = (pc == 0 || pc == 4 || pc == 7) && b % 3 == 0 ? 2.5f : 0.0f;
            rows[static_cast<std::size_t> (i) * kBins + b] = tone + 0.8f * u (rng);
        }
    return rows;
}

void expectClose (const std::array<float, 24>& a, const std::array<float, 24>& b, float tol)
{
    for (int k = 0; k < 24; ++k)
        EXPECT_NEAR (a[k], b[k], tol) << "key " << k;
}

// Runs forwardWhole on the first n rows. If it declines, a test failure is recorded and the
// returned array stays all zero.
std::array<float, 24> whole (const lyr::KeyNet& net, const std::vector<float>& rows, int n, bool shift)
{
    std::array<float, 24> p{};
    EXPECT_TRUE (net.forwardWhole (rows.data(), n, p, shift));
    return p;
}

//==============================================================================
// Slow, obvious reference: every layer in double with explicit loops.
struct RefMap
{
    // Channels, rows (time) and width (bins). The values are stored by channel, then row, then
    // bin.
    int c = 0, r = 0, w = 0;
    std::vector<double> v;
    double& at (int ci, int t, int b) { return v[(static_cast<std::size_t> (ci) * r + t) * w + b]; }
};

std::array<double, 24> naiveForward (const lyr::KeyNetModel& model, const std::vector<float>& rows, int n)
{
    // The input map is one channel holding bins 18 to 233 of each row, the 216-column width that
    // TestModel assumes.
    RefMap m{1, n, 216, {}};
    m.v.resize (static_cast<std::size_t> (n) * 216);
    for (int t = 0; t < n; ++t)
        for (int b = 0; b < 216; ++b)
            m.at (0, t, b) = rows[static_cast<std::size_t> (t) * kBins + 18 + b];
    std::array<double, 24> logits{};
    for (int li = 0; li < model.count; ++li)
    {
        const auto& l = model.layers[li];
        if (l.type == KeyNetLayerType::Convolution)
        {
            RefMap o{l.out, m.r, m.w, std::vector<double> (static_cast<std::size_t> (l.out) * m.r * m.w)};
            // Same padding for odd k: k=5 gives p=2, so the output keeps the map's size and taps
            // outside the map count as zero.
            const int p = l.k / 2;
            for (int oc = 0; oc < l.out; ++oc)
                for (int t = 0; t < m.r; ++t)
                    for (int b = 0; b < m.w; ++b)
                    {
                        double s = l.bias[oc];
                        for (int ic = 0; ic < l.in; ++ic)
                            for (int dt = 0; dt < l.k; ++dt)
                                for (int db = 0; db < l.k; ++db)
                                {
                                    const int tt = t + dt - p, bb = b + db - p;
                                    if (tt >= 0 && tt < m.r && bb >= 0 && bb < m.w)
                                        s += l.weights[((static_cast<std::size_t> (oc) * l.in + ic) * l.k + dt) * l.k +
                                                       db] *
                                             m.at (ic, tt, bb);
                                }
                        // ELU with alpha 1.
                        o.at (oc, t, b) = s >= 0.0 ? s : std::exp (s) - 1.0;
                    }
            m = std::move (o);
        }
        else if (l.type == KeyNetLayerType::Pooling)
        {
            // Integer halving drops a trailing odd row or column; 37 rows become 18 and then 9.
            RefMap o{m.c, m.r / 2, m.w / 2,
                     std::vector<double> (static_cast<std::size_t> (m.c) * (m.r / 2) * (m.w / 2))};
            for (int ci = 0; ci < m.c; ++ci)
                for (int t = 0; t < o.r; ++t)
                    for (int b = 0; b < o.w; ++b)
                        o.at (ci, t, b) = std::max ({m.at (ci, 2 * t, 2 * b), m.at (ci, 2 * t, 2 * b + 1),
                                                     m.at (ci, 2 * t + 1, 2 * b), m.at (ci, 2 * t + 1, 2 * b + 1)});
            m = std::move (o);
        }
        else
        {
            // The mean covers the first n/4 rows. This equals the pooled row count
            // floor(floor(n/2)/2), so for n=37 it is 9 rows and for n=5 it is 1.
            const int steps = n / 4;
            for (int o = 0; o < 24; ++o)
            {
                double z = l.bias[o];
                for (int ci = 0; ci < m.c; ++ci)
                    for (int b = 0; b < m.w; ++b)
                    {
                        double mean = 0.0;
                        for (int t = 0; t < steps; ++t)
                            mean += m.at (ci, t, b);
                        // Head weights are indexed as [o][ci*w + b], matching the map flattened by
                        // channel.
                        z += l.weights[static_cast<std::size_t> (o) * l.in + ci * m.w + b] * mean / steps;
                    }
                logits[o] = z;
            }
        }
    }
    // Softmax with the largest logit subtracted first, so exp cannot overflow. The key order is
    // unchanged.
    const double top = *std::max_element (logits.begin(), logits.end());
    double total = 0.0;
    for (auto& z : logits)
        total += (z = std::exp (z - top));
    for (auto& z : logits)
        z /= total;
    return logits;
}
} // namespace

//==============================================================================
TEST (KeyNet, ConvolutionPathMatchesNaiveLoops)
{
    // Odd row counts exercise partial im2col chunks and truncating pools; 1101 rows need 2 batches.
    TestModel t (smallSpec (3, 4, 5), 7, 3.0f);
    // A single-model network, because naiveForward computes one model only.
    lyr::KeyNet net (&t.model, 1);
    // 5 rows give one output step. 1101 rows give 275 steps, more than one 256-step part of
    // forwardWhole.
    for (int n : {5, 37, 203, 1101})
    {
        SCOPED_TRACE (n);
        const auto rows = logRows (n, 3);
        const auto expected = naiveForward (t.model, rows, n);
        const auto got = whole (net, rows, n, false);
        for (int k = 0; k < 24; ++k)
            EXPECT_NEAR (got[k], expected[k], 2e-5) << "key " << k;
        // Rules out a comparison that passes only because every key sits near 1/24.
        EXPECT_GT (*std::max_element (got.begin(), got.end()), 0.1f); // the head is not flat
    }
}

TEST (KeyNet, ActivationMatchesStdExpWithinTwoUnitsInTheLastPlace)
{
    // Every float from 0 down to -20 in steps of 2^-12 of its size, then the clamped range.
    for (float x = -0.0f; x >= -20.0f; x = std::min (std::nextafter (x, -1.0f), x * (1.0f + 1.0f / 4096.0f)))
    {
        // The loop steps by the larger of one float and 2^-12 of x; at -0 the nextafter step
        // supplies the first move. Both results are positive floats, so the difference of their
        // bit patterns as int32 is their distance in units in the last place.
        const float fast = lyr::keynet::expNonPositive (x);
        const float slow = std::exp (x);
        std::int32_t a, b;
        std::memcpy (&a, &fast, sizeof a);
        std::memcpy (&b, &slow, sizeof b);
        ASSERT_LE (std::abs (a - b), 2) << "x " << x;
    }
    // Below -20 the result only has to be near zero, and any input of zero or more must give
    // exactly 1.
    for (float x : {-20.5f, -40.0f, -1e30f})
        EXPECT_NEAR (lyr::keynet::expNonPositive (x), 0.0f, 3e-9f) << x;
    for (float x : {0.0f, 1e-30f, 3.0f, 100.0f, 1e30f})
        EXPECT_EQ (lyr::keynet::expNonPositive (x), 1.0f) << x;

    std::vector<float> v{-3.0f, -0.5f, -1e-6f, 0.0f, 0.25f, 7.0f};
    const std::vector<float> before = v;
    // Adds 0.125 to each value and applies ELU in place. After the bias the inputs fall on both
    // sides of zero; for example, -1e-6 lands on the linear side.
    lyr::keynet::addBiasElu (v.data(), static_cast<int> (v.size()), 0.125f);
    for (std::size_t i = 0; i < v.size(); ++i)
    {
        const float x = before[i] + 0.125f;
        EXPECT_NEAR (v[i], x >= 0.0f ? x : std::exp (x) - 1.0f, 1.2e-7f) << x;
    }
}

TEST (KeyNet, StreamingMatchesWholeAcrossBatchBoundaries)
{
    Ensemble e;
    for (bool shift : {false, true})
    {
        SCOPED_TRACE (shift);
        lyr::KeyNet net (e.models.data(), 2);
        net.setShiftAverage (shift);
        const int total = 1100; // several streaming batches; forwardWhole splits at 256 steps
        const auto rows = logRows (total, 5);
        int pushed = 0;
        // Chunk sizes follow chunk*3 mod 97 + 1: 1, 4, 13, 40, 24, 73, 26, 79, 44 and so on. Batch
        // boundaries therefore fall inside chunks at varying offsets.
        int chunk = 1;
        int nextCheck = 16;
        while (pushed < total)
        {
            const int n = std::min (chunk, total - pushed);
            net.pushLogFrames (rows.data() + static_cast<std::size_t> (pushed) * kBins, n);
            pushed += n;
            chunk = chunk * 3 % 97 + 1;
            // The first check comes at 16 frames, the fewest that give an estimate. Later checks
            // come after each further 250 frames and at the end.
            if (pushed >= nextCheck || pushed == total)
            {
                SCOPED_TRACE (pushed);
                std::array<float, 24> p{};
                ASSERT_TRUE (net.probabilities (p, true));
                // The final streaming estimate must equal one whole pass over exactly the frames
                // pushed so far.
                expectClose (p, whole (net, rows, pushed, shift), 1e-5f);
                nextCheck = pushed + 250;
            }
        }
    }
}

TEST (KeyNet, NonFinalEstimateCoversAllFramesBeforeTheFirstBatchThenOnlyCommittedSteps)
{
    Ensemble e;
    lyr::KeyNet net (e.models.data(), 2);
    const auto rows = logRows (200, 9);
    std::array<float, 24> live{}, final{};

    // Before the first batch (88 frames) every call covers everything.
    net.pushLogFrames (rows.data(), 60);
    ASSERT_TRUE (net.probabilities (live, false));
    expectClose (live, whole (net, rows, 60, false), 1e-5f);

    // 88 frames commit 16 steps; from 89 to 151 frames no new batch, so the non-final
    // estimate stays on those 16 steps while the final one moves.
    net.pushLogFrames (rows.data() + 60 * kBins, 30);
    // live is the non-final estimate at 90 frames, just past the first batch.
    ASSERT_TRUE (net.probabilities (live, false));
    net.pushLogFrames (rows.data() + 90 * kBins, 60);
    std::array<float, 24> later{};
    ASSERT_TRUE (net.probabilities (later, false));
    // The tolerance is near zero because the non-final estimate must be the same committed result,
    // not merely a close one.
    expectClose (later, live, 1e-7f);
    ASSERT_TRUE (net.probabilities (final, true));
    expectClose (final, whole (net, rows, 150, false), 1e-5f);

    // commit() applies the same rule: nothing more is ready, so nothing changes.
    net.commit();
    ASSERT_TRUE (net.probabilities (later, false));
    expectClose (later, live, 1e-7f);
}

TEST (KeyNet, ProbabilitiesSumToOne)
{
    Ensemble e;
    for (bool shift : {false, true})
        for (int n : {16, 100, 333})
        {
            SCOPED_TRACE (testing::Message() << "shift " << shift << " frames " << n);
            // A fresh network for each case, so frames pushed in earlier cases do not carry over.
            lyr::KeyNet net (e.models.data(), 2);
            net.setShiftAverage (shift);
            const auto rows = logRows (n, 21);
            net.pushLogFrames (rows.data(), n);
            for (bool final : {false, true})
            {
                std::array<float, 24> p{};
                ASSERT_TRUE (net.probabilities (p, final));
                // Summed in double from a 0.0 start, so rounding in the sum stays well below the
                // tolerance.
                EXPECT_NEAR (std::accumulate (p.begin(), p.end(), 0.0), 1.0, 1e-5);
                for (float v : p)
                    EXPECT_GE (v, 0.0f);
            }
        }
}

//==============================================================================
// Too few frames, or no model: no estimate, and the output array is left untouched.
namespace
{
enum class Entry
{
    Streaming, // pushLogFrames (all frames but the last, then the last), then probabilities
    Whole      // forwardWhole
};

struct ShortInputCase
{
    // Becomes the suffix of the test name through the instantiation's name generator.
    const char* name;
    bool withModel;
    Entry entry;
    int frames;    // network frames
    bool flag;     // final (streaming) or shift average (whole)
    bool estimate; // an estimate is expected
};

class KeyNetShortInput : public testing::TestWithParam<ShortInputCase>
{
};
} // namespace

TEST_P (KeyNetShortInput, EstimatesOnlyFromEnoughFramesWithAModel)
{
    const ShortInputCase& c = GetParam();
    Ensemble e;
    // Without a model the network is built from a null list with count 0. The conditional
    // expression needs KeyNet to be copy- or move-constructible.
    lyr::KeyNet net = c.withModel ? lyr::KeyNet (e.models.data(), 2) : lyr::KeyNet (nullptr, 0);
    EXPECT_EQ (net.hasModel(), c.withModel);
    // At least 4 rows, so rows.data() points at real data even in the zero-frame case.
    const auto rows = logRows (std::max (c.frames, kMinWholeFrames), 2);
    std::array<float, 24> p;
    // -1 is not a valid probability, so any write to p by a refused call shows up.
    p.fill (-1.0f);
    bool estimated = false;
    if (c.entry == Entry::Whole)
        estimated = net.forwardWhole (rows.data(), c.frames, p, c.flag);
    else
    {
        // The last frame arrives in its own push, so the threshold is reached by the push that
        // completes it.
        net.pushLogFrames (rows.data(), c.frames - 1);
        net.pushLogFrames (rows.data() + static_cast<std::size_t> (c.frames - 1) * kBins, 1);
        estimated = net.probabilities (p, c.flag);
    }
    EXPECT_EQ (estimated, c.estimate);
    if (!c.estimate)
    {
        for (float v : p)
            EXPECT_EQ (v, -1.0f);
    }
}

// Streaming needs 16 network frames and forwardWhole needs 4. Without a model both entry points
// refuse, even when there are enough frames.
INSTANTIATE_TEST_SUITE_P (
    KeyNet, KeyNetShortInput,
    testing::Values (ShortInputCase{"FifteenFramesFinal", true, Entry::Streaming, 15, true, false},
                     ShortInputCase{"FifteenFramesLive", true, Entry::Streaming, 15, false, false},
                     ShortInputCase{"SixteenFramesLive", true, Entry::Streaming, 16, false, true},
                     ShortInputCase{"WholeThreeFrames", true, Entry::Whole, 3, false, false},
                     ShortInputCase{"WholeNoFramesShifted", true, Entry::Whole, 0, true, false},
                     ShortInputCase{"WholeFourFrames", true, Entry::Whole, 4, false, true},
                     ShortInputCase{"NoModelWholeFourFrames", false, Entry::Whole, 4, false, false},
                     ShortInputCase{"NoModelFortyFramesFinal", false, Entry::Streaming, 40, true, false}),
    [] (const testing::TestParamInfo<ShortInputCase>& info) { return std::string (info.param.name); });

TEST (KeyNet, ConstantQFramesArePooledIntoLogRows)
{
    Ensemble e;
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> u (0.0f, 0.05f);
    for (int factor : {4, 2, 1})
    {
        SCOPED_TRACE (factor);
        const int networkFrames = 20;
        // For factor 4 this gives 83 frames: 20 full groups of 4 plus 3 left over, which must not
        // form a network frame.
        const int n = networkFrames * factor + factor - 1; // a trailing partial group
        std::vector<float> cqt (static_cast<std::size_t> (n) * kBins);
        for (auto& v : cqt)
            v = u (rng);
        std::vector<float> expected (static_cast<std::size_t> (networkFrames) * kBins);
        for (int r = 0; r < networkFrames; ++r)
            for (int b = 0; b < kBins; ++b)
            {
                float s = 0.0f;
                for (int j = 0; j < factor; ++j)
                    s += cqt[static_cast<std::size_t> (r * factor + j) * kBins + b];
                // Each network frame is log1p of 100 times the group mean. For factor 2 with
                // magnitudes 0.02 and 0.04, that is log1p(3).
                expected[static_cast<std::size_t> (r) * kBins + b] = std::log1p (s * 100.0f / factor);
            }

        lyr::KeyNet net (e.models.data(), 2);
        net.setPoolFactor (factor);
        std::array<float, 24> p{};
        // 15 network frames and a partial group: still no estimate.
        int pushed = 0;
        // The pushes of 3, 1, 15*factor-4 and factor-1 frames total 16*factor-1: 15 full groups
        // and one partial group. The split points cut through groups; for factor 4 the pushes are
        // 3, 1, 56 and 3. A push of zero frames is skipped here and tried on its own below.
        for (int n1 : {3, 1, 15 * factor - 4, factor - 1})
        {
            if (n1 > 0)
                net.pushCqtFrames (cqt.data() + static_cast<std::size_t> (pushed) * kBins, n1);
            pushed += std::max (0, n1);
        }
        // Fifteen network frames are one short of the streaming minimum.
        EXPECT_FALSE (net.probabilities (p, true));
        net.pushCqtFrames (cqt.data() + static_cast<std::size_t> (pushed) * kBins, n - pushed);
        // A push of zero frames must change nothing.
        net.pushCqtFrames (cqt.data(), 0);
        ASSERT_TRUE (net.probabilities (p, true));
        // The reference is forwardWhole over the pooled log rows computed above.
        expectClose (p, whole (net, expected, networkFrames, false), 1e-5f);
    }
}

TEST (KeyNet, ResetKeepsShiftSettingAndStartsOver)
{
    Ensemble e;
    lyr::KeyNet net (e.models.data(), 2);
    net.setShiftAverage (true);
    const auto first = logRows (120, 31);
    const auto second = logRows (40, 32);
    net.pushLogFrames (first.data(), 120);
    // reset must drop the 120 earlier frames; otherwise the next 15 frames would be enough for an
    // estimate.
    net.reset();
    std::array<float, 24> p{};
    net.pushLogFrames (second.data(), 15);
    EXPECT_FALSE (net.probabilities (p, true));
    net.pushLogFrames (second.data() + 15 * kBins, 25);
    ASSERT_TRUE (net.probabilities (p, true));
    // Matching a shifted whole pass over the second input alone shows both that the shift setting
    // survived reset and that no earlier frame leaks in.
    expectClose (p, whole (net, second, 40, true), 1e-5f);
}

TEST (KeyNet, ShiftedPassesCountForTheRotatedKeys)
{
    // The pass reading bins from 15 sees the music a semitone higher: its output o counts for
    // the key a semitone lower in the same mode (C# major counts for C major), and the pass from
    // bin 21 the other way round.
    Ensemble e;
    lyr::KeyNet net (e.models.data(), 2);
    const int n = 120;
    const auto rows = logRows (n, 41);
    // Copies rows moved up by the given number of bins, filling the edge with zeros. A window
    // starting at bin 18 of the copy then reads original bins from 18 minus that number.
    auto moved = [&] (int bins)
    {
        std::vector<float> m (rows.size(), 0.0f);
        for (int i = 0; i < n; ++i)
            for (int b = 0; b < kBins; ++b)
                if (b - bins >= 0 && b - bins < kBins)
                    m[static_cast<std::size_t> (i) * kBins + b] = rows[static_cast<std::size_t> (i) * kBins + b - bins];
        return m;
    };
    const auto up = whole (net, moved (3), n, false); // reads original bins from 15
    const auto plain = whole (net, rows, n, false);
    const auto down = whole (net, moved (-3), n, false); // reads original bins from 21
    std::array<float, 24> expected{};
    for (int o = 0; o < 24; ++o)
    {
        // Keys come in two blocks of 12, one per mode, and rotation stays inside a block. Output
        // 13 of up counts for key 12, and output 12 of down counts for key 13.
        const int base = o < 12 ? 0 : 12;
        expected[base + (o - base + 11) % 12] += up[o] / 3.0f;
        expected[o] += plain[o] / 3.0f;
        expected[base + (o - base + 1) % 12] += down[o] / 3.0f;
    }
    // The shift average is the plain mean of the three rotated distributions.
    expectClose (whole (net, rows, n, true), expected, 1e-5f);

    // Streaming with shift averaging turned on must reach the same average.
    net.setShiftAverage (true);
    net.pushLogFrames (rows.data(), n);
    std::array<float, 24> streamed{};
    ASSERT_TRUE (net.probabilities (streamed, true));
    expectClose (streamed, expected, 1e-5f);
}

//==============================================================================
namespace
{
// The fixed golden input (tools/keynet/keynet_model.py builds the same floats): LCG noise plus a
// D major triad on the semitone-centre bins.
std::vector<float> goldenInput (int n)
{
    // The generator advances once per bin, row after row, and its state carries across rows.
    // Changing the loop order would change every value.
    std::vector<float> rows (static_cast<std::size_t> (n) * kBins);
    std::uint32_t x = 12345u;
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < kBins; ++b)
        {
            // A 32-bit linear congruential step; unsigned wrap-around supplies the modulo 2^32.
            x = x * 1664525u + 1013904223u;
            const int pc = (b / 3) % 12;
            const bool tone = b % 3 == 0 && (pc == 2 || pc == 6 || pc == 9);
            rows[static_cast<std::size_t> (i) * kBins + b] =
                static_cast<float> ((x >> 16) % 1000u) / 1000.0f + (tone ? 2.0f : 0.0f);
        }
    return rows;
}
} // namespace

TEST (KeyNet, BuiltInEnsembleHoldsTheWeightsFileInLayerOrder)
{
    // A default-constructed KeyNet uses the built-in ensemble.
    EXPECT_TRUE (lyr::KeyNet().hasModel());
    std::ifstream in (std::string (QUENDRIX_TEST_DATA) + "/../../analysis/harmony/KeyNetWeights.bin", std::ios::binary);
    ASSERT_TRUE (in.good());
    const std::vector<char> file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::size_t read = 0; // bytes of the file matched so far
    // Compares the next count floats with the file bytes at the current offset. A failed ASSERT
    // leaves only the lambda and does not advance read.
    auto expectNext = [&] (const float* values, int count)
    {
        const std::size_t bytes = sizeof (float) * static_cast<std::size_t> (count);
        ASSERT_LE (read + bytes, file.size());
        EXPECT_EQ (std::memcmp (values, file.data() + read, bytes), 0) << "at byte " << read;
        read += bytes;
    };
    // The embedded copy is aligned for vector loads.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (lyr::kKeyNetModels[0].layers[0].weights) % 64, 0u);
    // Models are taken in array order and layers in order within each model; each non-pooling
    // layer contributes its weights, then its bias.
    for (const auto& model : lyr::kKeyNetModels)
        for (int i = 0; i < model.count; ++i)
        {
            const lyr::KeyNetLayer& layer = model.layers[i];
            SCOPED_TRACE (testing::Message() << "layer " << i);
            if (layer.type == KeyNetLayerType::Pooling)
            {
                EXPECT_EQ (layer.weights, nullptr);
                continue;
            }
            // Linear weights number out*in; convolutions add k*k per input-output pair, so 3
            // channels to 4 with k=3 gives 108 floats.
            const int kernel = layer.type == KeyNetLayerType::Convolution ? layer.k * layer.k : 1;
            expectNext (layer.weights, layer.out * layer.in * kernel);
            expectNext (layer.bias, layer.out);
        }
    // Equality means the file holds nothing after the last bias.
    EXPECT_EQ (read, file.size());
}

TEST (KeyNet, BuiltInEnsembleMatchesPyTorchGoldenOutput)
{
    std::ifstream in (std::string (QUENDRIX_TEST_DATA) + "/keynet_golden.txt");
    ASSERT_TRUE (in.good());
    std::vector<std::array<float, 24>> golden;
    // Blank lines and lines starting with '#' are skipped; every other line supplies 24
    // probabilities.
    for (std::string line; std::getline (in, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ss (line);
        std::array<float, 24> p{};
        for (auto& v : p)
            ss >> v;
        golden.push_back (p);
    }
    // The first golden line is the plain result and the second the shift-averaged one; the loop
    // indexes them by shift.
    ASSERT_EQ (golden.size(), 2u);
    const int n = 48;
    const auto rows = goldenInput (n);
    for (int shift = 0; shift < 2; ++shift)
    {
        SCOPED_TRACE (shift);
        // A fresh built-in network for each shift, checked first through forwardWhole and then
        // through streaming against the same golden line.
        lyr::KeyNet net;
        std::array<float, 24> p{};
        ASSERT_TRUE (net.forwardWhole (rows.data(), n, p, shift == 1));
        expectClose (p, golden[shift], 2e-5f);
        net.setShiftAverage (shift == 1);
        net.pushLogFrames (rows.data(), n);
        ASSERT_TRUE (net.probabilities (p, true));
        expectClose (p, golden[shift], 2e-5f);
    }
}

// Two instances, or a file analysis beside the live one, run the network at the same moment: each
// must get exactly what it gets alone.
TEST (KeyNet, NetworksRunningAtOnceGiveWhatEachGivesAlone)
{
    const int n = 600;
    const auto rows = logRows (n, 11);
    // The reference comes from one temporary network on this thread.
    const auto alone = whole (lyr::KeyNet(), rows, n, false);

    constexpr int kThreads = 6, kRuns = 3;
    std::vector<std::array<float, 24>> together (kThreads * kRuns);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                // Each thread builds its own network and runs it three times, writing each result
                // to its own slot of together.
                const lyr::KeyNet net;
                for (int r = 0; r < kRuns; ++r)
                    net.forwardWhole (rows.data(), n, together[static_cast<std::size_t> (t * kRuns + r)], false);
            });
    for (auto& t : threads)
        t.join();
    for (const auto& p : together)
        EXPECT_EQ (p, alone);
}
