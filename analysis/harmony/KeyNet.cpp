#include "analysis/harmony/KeyNet.h"

#include "analysis/core/KeyIndex.h"
#include "analysis/harmony/KeyNetLayers.h"
#include "analysis/signal/CqtKernel.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
// The network reads frames on the constant-Q grid: 36 bins per octave from C1.
constexpr int kCqtBins = CqtKernel::kBins;
constexpr int kBinsPerSemitone = 3;
// Six octaves of input, bins 18..233 (F#1 up to F#7). The trained models fix the width; the start
// leaves the 6 semitones on each side that training reads for its transposition augmentation
// (tools/keynet/train.py), of which the shifted passes here use one.
constexpr int kInputBins = 216;
constexpr int kFirstInputBin = 18;
constexpr int kKeys = 24;
// Two 2×2 poolings: one output step per 4 network frames.
constexpr int kRowsPerStep = 4;
// A batch commits the output steps whose final rows have this many network frames of right-hand
// context: the layers' receptive field is ±15 frames, rounded up to whole steps with room to spare.
constexpr int kMargin = 24;
// Smallest batch of output steps the streaming path evaluates (64 network frames, ~11.9 s): large
// enough that the margins cost little.
constexpr int kMinBatchSteps = 16;
// No estimate below 16 network frames (about 3 s at 22050 Hz): shorter stretches rarely show a key.
constexpr int kMinFrames = 16;
// Input compression log1p(kLogGain × mean magnitude): the gain the models were trained with
// (tools/keynet/keynet_features.cpp pools the training rows the same way).
constexpr float kLogGain = 100.0f;

const KeyNetLayer* linearLayer (const KeyNetModel& model)
{
    for (int i = model.count - 1; i >= 0; --i)
        if (model.layers[i].type == KeyNetLayerType::Linear)
            return &model.layers[i];
    return nullptr;
}

// The first input bin of a pass that reads the spectrum `shift` semitones higher.
constexpr int firstInputBin (int shift)
{
    return kFirstInputBin + kBinsPerSemitone * shift;
}

// out = sum / terms, per key.
void writeMean (const std::array<double, kKeys>& sum, int terms, std::array<float, kKeys>& out)
{
    const double norm = static_cast<double> (terms);
    for (int k = 0; k < kKeys; ++k)
        out[k] = static_cast<float> (sum[k] / norm);
}
} // namespace

KeyNet::KeyNet() : KeyNet (kKeyNetModels, kKeyNetNumModels) {}

KeyNet::KeyNet (const KeyNetModel* m, int count) : models (m), modelCount (std::max (0, count))
{
    clear();
}

bool KeyNet::hasModel() const noexcept
{
    if (models == nullptr || modelCount < 1)
        return false;
    for (int m = 0; m < modelCount; ++m)
        if (models[m].layers == nullptr || models[m].count < 1 || linearLayer (models[m]) == nullptr)
            return false;
    return true;
}

void KeyNet::setPoolFactor (int constantQFramesPerNetworkFrame) noexcept
{
    poolFactor = std::max (1, constantQFramesPerNetworkFrame);
}

void KeyNet::clear()
{
    poolSum.clear();
    pooled = 0;
    for (auto& in : inputs)
        in.clear();
    frameCount = 0;
    committed = 0;
    const auto count = static_cast<std::size_t> (hasModel() ? shifts * modelCount : 0);
    if (passes.size() != count)
    {
        passes.clear();
        for (int s = 0; s < shifts && count > 0; ++s)
            for (int m = 0; m < modelCount; ++m)
                passes.emplace_back (models[m]);
    }
    for (Pass& p : passes)
    {
        p.layers.start();
        p.fed = 0;
        p.waiting.clear();
        p.sum.assign (static_cast<std::size_t> (p.layers.rowWidth()), 0.0);
        p.count = 0;
    }
}

void KeyNet::reset()
{
    clear();
}

void KeyNet::setShiftAverage (bool on)
{
    shifts = on ? 3 : 1;
    clear();
}

int KeyNet::passShift (int pass) const noexcept
{
    return shifts == 3 ? pass - 1 : 0;
}

void KeyNet::pushCqtFrames (const float* frames, int n)
{
    if (frames == nullptr || n < 1)
        return;
    logRows.clear();
    for (int i = 0; i < n; ++i)
    {
        if (pooled == 0)
            poolSum.assign (kCqtBins, 0.0f);
        const float* f = frames + static_cast<std::size_t> (i) * kCqtBins;
        for (int b = 0; b < kCqtBins; ++b)
            poolSum[b] += f[b];
        if (++pooled >= poolFactor)
        {
            for (int b = 0; b < kCqtBins; ++b)
                logRows.push_back (std::log1p (poolSum[b] * kLogGain / static_cast<float> (poolFactor)));
            pooled = 0;
        }
    }
    if (!logRows.empty())
        pushLogFrames (logRows.data(), static_cast<int> (logRows.size() / kCqtBins));
}

void KeyNet::pushLogFrames (const float* rows, int n)
{
    if (rows == nullptr || n < 1)
        return;
    for (int i = 0; i < n; ++i)
    {
        const float* r = rows + static_cast<std::size_t> (i) * kCqtBins;
        for (int s = 0; s < shifts; ++s)
        {
            const float* src = r + firstInputBin (passShift (s));
            inputs[s].insert (inputs[s].end(), src, src + kInputBins);
        }
        ++frameCount;
    }
    commit();
}

void KeyNet::commit()
{
    if (passes.empty())
        return;
    const int ready = std::max (0, (frameCount - kMargin) / kRowsPerStep);
    if (ready - committed < kMinBatchSteps)
        return;
    for (int s = 0; s < shifts; ++s)
        for (int m = 0; m < modelCount; ++m)
            advance (passes[static_cast<std::size_t> (s * modelCount + m)], s, ready);
    committed = ready;
}

void KeyNet::advance (Pass& p, int shift, int ready)
{
    // Final row g is out once input row 4g + 15 is in, so every step below ready comes out here.
    const auto width = static_cast<std::size_t> (p.layers.rowWidth());
    int step = committed; // the step of the next row taken: the waiting rows come first
    auto take = [&] (const float* row)
    {
        if (step++ < ready)
        {
            for (std::size_t i = 0; i < width; ++i)
                p.sum[i] += row[i];
            ++p.count;
        }
        else
            p.waiting.insert (p.waiting.end(), row, row + width);
    };

    std::vector<float> earlier;
    earlier.swap (p.waiting);
    for (std::size_t at = 0; at < earlier.size(); at += width)
        take (earlier.data() + at);
    auto& produced = p.layers.produced();
    const float* input = inputs[static_cast<std::size_t> (shift)].data();
    for (; p.fed < frameCount; ++p.fed)
    {
        p.layers.push (input + static_cast<std::size_t> (p.fed) * kInputBins);
        for (std::size_t at = 0; at < produced.size(); at += width)
            take (produced.data() + at);
        produced.clear();
    }
}

int KeyNet::addTail (const Pass& p, int shift, int endStep, std::vector<double>& sum) const
{
    const auto width = static_cast<std::size_t> (p.layers.rowWidth());
    const int wanted = endStep - committed;
    auto addRows = [&] (const std::vector<float>& rows, int most)
    {
        const int n = std::min (most, static_cast<int> (rows.size() / width));
        for (int g = 0; g < n; ++g)
            for (std::size_t i = 0; i < width; ++i)
                sum[i] += rows[static_cast<std::size_t> (g) * width + i];
        return n;
    };
    int added = addRows (p.waiting, wanted);
    if (added < wanted)
    {
        // The rest of the pass, on a copy: the pass itself goes on at the next batch.
        KeyNetLayers rest = p.layers;
        rest.produced().clear();
        for (int r = p.fed; r < frameCount; ++r)
            rest.push (inputs[static_cast<std::size_t> (shift)].data() + static_cast<std::size_t> (r) * kInputBins);
        rest.finish();
        added += addRows (rest.produced(), wanted - added);
    }
    return added;
}

bool KeyNet::probabilities (std::array<float, 24>& out, bool final) const
{
    if (passes.empty() || frameCount < kMinFrames)
        return false;
    const bool tail = final || committed == 0;
    const int endStep = frameCount / kRowsPerStep;
    std::array<double, 24> avg{};
    std::vector<double> sum;
    for (int s = 0; s < shifts; ++s)
        for (int m = 0; m < modelCount; ++m)
        {
            const Pass& p = passes[static_cast<std::size_t> (s * modelCount + m)];
            sum = p.sum;
            int count = p.count;
            if (tail && endStep > committed)
                count += addTail (p, s, endStep, sum);
            if (count < 1)
                return false;
            head (models[m], sum, count, passShift (s), avg);
        }
    writeMean (avg, shifts * modelCount, out);
    return true;
}

bool KeyNet::forwardWhole (const float* rows, int n, std::array<float, 24>& out, bool shiftAverage) const
{
    // Fewer than 4 frames give no output step: there is nothing to average.
    if (!hasModel() || rows == nullptr || n < kRowsPerStep)
        return false;
    const int passes = shiftAverage ? 3 : 1;
    std::array<double, 24> avg{};
    std::vector<double> sum;
    for (int s = 0; s < passes; ++s)
    {
        const int shift = shiftAverage ? s - 1 : 0;
        for (int m = 0; m < modelCount; ++m)
        {
            // One pass over every frame, read in place from the 252-bin rows.
            sum.clear();
            KeyNetLayers layers (models[m]);
            const int count = layers.addFinalRows (rows + firstInputBin (shift), kCqtBins, n, 0, n / kRowsPerStep, sum);
            if (count < 1)
                return false;
            head (models[m], sum, count, shift, avg);
        }
    }
    writeMean (avg, passes * modelCount, out);
    return true;
}

void KeyNet::head (const KeyNetModel& model, const std::vector<double>& sum, int count, int shift,
                   std::array<double, 24>& out)
{
    const KeyNetLayer& lin = *linearLayer (model);
    const int n = std::min (lin.in, static_cast<int> (sum.size()));
    std::array<double, 24> logits{};
    for (int o = 0; o < kKeys; ++o)
    {
        double z = lin.bias[o];
        const float* w = lin.weights + static_cast<std::size_t> (o) * lin.in;
        for (int i = 0; i < n; ++i)
            z += w[i] * sum[i] / count;
        logits[o] = z;
    }
    const double top = *std::max_element (logits.begin(), logits.end());
    double total = 0.0;
    for (double& z : logits)
    {
        z = std::exp (z - top);
        total += z;
    }
    // A pass that read the spectrum from `shift` semitones higher heard the music `shift` semitones
    // lower: its output for tonic t counts for tonic t + shift, in the same mode.
    for (int o = 0; o < kKeys; ++o)
        out[keyIndex (keyTonic (o) + shift, keyIsMinor (o))] += logits[o] / total;
}
} // namespace lyr
