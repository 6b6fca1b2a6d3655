#include "analysis/harmony/KeyNet.h"

#include "analysis/core/KeyIndex.h"
#include "analysis/signal/Blas.h"
#include "analysis/signal/CqtKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
// Context frames on each side of a batch: the layers' receptive field is ±15 frames, rounded up
// to whole output steps with room to spare.
constexpr int kMargin = 24;
// Smallest batch of output steps the streaming path evaluates (64 network frames, ~11.9 s): large
// enough that the margins cost little and the matrix products stay large.
constexpr int kMinBatchSteps = 16;
// Largest batch evaluated at once, so a whole song never builds one huge feature map
// (128 steps = 560 frames with margins; model 0's largest map is then ~16 MB; margins add 9 %).
constexpr int kMaxBatchSteps = 128;
// No estimate below 16 network frames (about 3 s at 22050 Hz): shorter stretches rarely show a key.
constexpr int kMinFrames = 16;
// Convolutions are evaluated at most this many output rows at a time: bounds the im2col buffer
// (25 × 32 × 8 × 216 floats, 5.5 MB, for the second layer of model 0).
constexpr int kChunkRows = 8;
// Input compression log1p(kLogGain × mean magnitude): the gain the models were trained with
// (tools/keynet/keynet_features.cpp pools the training rows the same way).
constexpr float kLogGain = 100.0f;

struct Map
{
    int channels = 0;
    int rows = 0;
    int cols = 0;
    std::vector<float> data; // channel-major, then row, then column; may hold more than it uses

    // Sizes the map without clearing: every used value is written before it is read. The buffer
    // only grows, so reused maps neither zero-fill nor fault in fresh pages.
    void shape (int c, int r, int w)
    {
        channels = c;
        rows = r;
        cols = w;
        const std::size_t n = static_cast<std::size_t> (c) * r * w;
        if (data.size() < n)
            data.resize (n);
    }
};

// Lays out the patches of the output rows t0 .. t0 + chunk - 1 as the columns of the patch matrix:
// row (c, dt, db) holds input[c][t + dt - pad][b + db - pad] for the chunk's (t, b), zero outside
// the map.
void gatherPatches (const Map& in, int k, int t0, int chunk, float* dst)
{
    const int pad = k / 2;
    const int rows = in.rows;
    const int cols = in.cols;
    const int n = chunk * cols;
    const std::size_t plane = static_cast<std::size_t> (rows) * cols;
    for (int c = 0; c < in.channels; ++c)
    {
        const float* src = in.data.data() + c * plane;
        for (int dt = 0; dt < k; ++dt)
        {
            for (int db = 0; db < k; ++db)
            {
                const int shift = db - pad;
                const int b0 = std::max (0, -shift);
                const int b1 = std::min (cols, cols - shift);
                for (int t = 0; t < chunk; ++t)
                {
                    float* row = dst + t * cols;
                    const int st = t0 + t + dt - pad;
                    if (st < 0 || st >= rows || b1 <= b0)
                    {
                        std::fill (row, row + cols, 0.0f);
                        continue;
                    }
                    std::fill (row, row + b0, 0.0f);
                    std::memcpy (row + b0, src + static_cast<std::size_t> (st) * cols + b0 + shift,
                                 sizeof (float) * static_cast<std::size_t> (b1 - b0));
                    std::fill (row + b1, row + cols, 0.0f);
                }
                dst += n;
            }
        }
    }
}

// Every value gets its channel's bias and the ELU: v stays when v >= 0, else becomes e^v - 1.
void addBiasAndElu (const KeyNetLayer& layer, Map& map)
{
    const std::size_t plane = static_cast<std::size_t> (map.rows) * map.cols;
    for (int o = 0; o < layer.out; ++o)
    {
        const float bias = layer.bias[o];
        float* v = map.data.data() + o * plane;
        for (std::size_t i = 0; i < plane; ++i)
        {
            const float x = v[i] + bias;
            v[i] = x >= 0.0f ? x : std::exp (x) - 1.0f;
        }
    }
}

// Same-padded convolution as a matrix product per chunk of rows: weights (out × k·k·in) times the
// chunk's patch matrix, written straight into the output map.
void conv (const KeyNetLayer& layer, const Map& in, Map& out)
{
    // One im2col buffer per thread: the live worker and a file-analysis thread may run networks at once.
    thread_local std::vector<float> col;

    const int rows = in.rows;
    const int cols = in.cols;
    const int kk = layer.k * layer.k * in.channels;
    out.shape (layer.out, rows, cols);
    if (rows == 0 || cols == 0)
        return;

    const std::size_t needed = static_cast<std::size_t> (kk) * kChunkRows * cols;
    if (col.size() < needed)
        col.resize (needed);

    const std::size_t plane = static_cast<std::size_t> (rows) * cols;
    for (int t0 = 0; t0 < rows; t0 += kChunkRows)
    {
        const int chunk = std::min (kChunkRows, rows - t0);
        const int n = chunk * cols;
        gatherPatches (in, layer.k, t0, chunk, col.data());
        cblas_sgemm (CblasRowMajor, CblasNoTrans, CblasNoTrans, layer.out, n, kk, 1.0f, layer.weights, kk, col.data(),
                     n, 0.0f, out.data.data() + static_cast<std::size_t> (t0) * cols, static_cast<int> (plane));
    }
    addBiasAndElu (layer, out);
}

void maxPool (const Map& in, Map& out)
{
    out.shape (in.channels, in.rows / 2, in.cols / 2);
    for (int c = 0; c < in.channels; ++c)
    {
        const float* src = in.data.data() + static_cast<std::size_t> (c) * in.rows * in.cols;
        float* dst = out.data.data() + static_cast<std::size_t> (c) * out.rows * out.cols;
        for (int t = 0; t < out.rows; ++t)
        {
            const float* r0 = src + static_cast<std::size_t> (2 * t) * in.cols;
            const float* r1 = r0 + in.cols;
            for (int b = 0; b < out.cols; ++b)
                dst[t * out.cols + b] =
                    std::max (std::max (r0[2 * b], r0[2 * b + 1]), std::max (r1[2 * b], r1[2 * b + 1]));
        }
    }
}

// The convolution and pooling layers over input rows firstRow .. endRow - 1; the linear head is
// left to the caller. The result lives in thread-local scratch until the next call on this thread.
const Map& runLayers (const KeyNetModel& model, const float* input, int firstRow, int endRow)
{
    // Two feature maps per thread, reused from batch to batch like the im2col buffer (about 16 MB
    // each at the largest batch of model 0).
    thread_local Map maps[2];
    Map* a = &maps[0];
    Map* b = &maps[1];
    a->shape (1, endRow - firstRow, kInputBins);
    std::copy (input + static_cast<std::size_t> (firstRow) * kInputBins,
               input + static_cast<std::size_t> (endRow) * kInputBins, a->data.begin());
    for (int i = 0; i < model.count; ++i)
    {
        const KeyNetLayer& layer = model.layers[i];
        if (layer.type == KeyNetLayerType::Convolution)
        {
            conv (layer, *a, *b);
            std::swap (a, b);
        }
        else if (layer.type == KeyNetLayerType::Pooling)
        {
            maxPool (*a, *b);
            std::swap (a, b);
        }
    }
    return *a;
}

// Adds the rows of output steps firstStep .. endStep - 1 of the last feature map (whose row 0 is
// step firstMapStep) to sum, sized channels × cols on first use; returns the steps added.
int addOutputSteps (const Map& last, int firstMapStep, int firstStep, int endStep, std::vector<double>& sum)
{
    const std::size_t width = static_cast<std::size_t> (last.channels) * last.cols;
    if (sum.empty())
        sum.assign (width, 0.0);
    if (sum.size() != width)
        return 0;
    const std::size_t plane = static_cast<std::size_t> (last.rows) * last.cols;
    int added = 0;
    for (int g = firstStep; g < endStep; ++g)
    {
        const int local = g - firstMapStep;
        if (local < 0 || local >= last.rows)
            continue;
        for (int c = 0; c < last.channels; ++c)
        {
            const float* v = last.data.data() + c * plane + static_cast<std::size_t> (local) * last.cols;
            double* d = sum.data() + static_cast<std::size_t> (c) * last.cols;
            for (int bin = 0; bin < last.cols; ++bin)
                d[bin] += v[bin];
        }
        ++added;
    }
    return added;
}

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
    accumulators.assign (static_cast<std::size_t> (3 * std::max (1, modelCount)), Acc{});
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
    if (!hasModel())
        return;
    const int ready = std::max (0, (frameCount - kMargin) / kRowsPerStep);
    if (ready - committed < kMinBatchSteps)
        return;
    for (int s = 0; s < shifts; ++s)
        for (int m = 0; m < modelCount; ++m)
        {
            Acc& acc = accumulators[static_cast<std::size_t> (s * modelCount + m)];
            acc.count += windowBatched (models[m], inputs[s].data(), frameCount, committed, ready, acc.sum);
        }
    committed = ready;
}

bool KeyNet::probabilities (std::array<float, 24>& out, bool final) const
{
    if (!hasModel() || frameCount < kMinFrames)
        return false;
    const bool tail = final || committed == 0;
    const int endStep = frameCount / kRowsPerStep;
    std::array<double, 24> avg{};
    std::vector<double> sum;
    for (int s = 0; s < shifts; ++s)
        for (int m = 0; m < modelCount; ++m)
        {
            const Acc& acc = accumulators[static_cast<std::size_t> (s * modelCount + m)];
            sum = acc.sum;
            int count = acc.count;
            if (tail && endStep > committed)
                count += windowBatched (models[m], inputs[s].data(), frameCount, committed, endStep, sum);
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
    std::vector<float> input (static_cast<std::size_t> (n) * kInputBins);
    std::vector<double> sum;
    for (int s = 0; s < passes; ++s)
    {
        const int shift = shiftAverage ? s - 1 : 0;
        for (int i = 0; i < n; ++i)
            std::memcpy (input.data() + static_cast<std::size_t> (i) * kInputBins,
                         rows + static_cast<std::size_t> (i) * kCqtBins + firstInputBin (shift),
                         sizeof (float) * kInputBins);
        for (int m = 0; m < modelCount; ++m)
        {
            sum.clear();
            const int count = windowBatched (models[m], input.data(), n, 0, n / kRowsPerStep, sum);
            if (count < 1)
                return false;
            head (models[m], sum, count, shift, avg);
        }
    }
    writeMean (avg, passes * modelCount, out);
    return true;
}

int KeyNet::windowBatched (const KeyNetModel& model, const float* input, int totalRows, int firstStep, int endStep,
                           std::vector<double>& sum) const
{
    // Each batch carries its own margins, so splitting changes nothing but rounding.
    int added = 0;
    for (int a = firstStep; a < endStep; a += kMaxBatchSteps)
    {
        const int b = std::min (endStep, a + kMaxBatchSteps);
        const int firstRow = std::max (0, kRowsPerStep * a - kMargin);
        const int endRow = std::min (kRowsPerStep * b + kMargin, totalRows);
        added += window (model, input, firstRow, endRow, a, b, sum);
    }
    return added;
}

int KeyNet::window (const KeyNetModel& model, const float* input, int firstRow, int endRow, int firstStep, int endStep,
                    std::vector<double>& sum) const
{
    if (endStep <= firstStep || endRow <= firstRow)
        return 0;
    const Map& last = runLayers (model, input, firstRow, endRow);
    return addOutputSteps (last, firstRow / kRowsPerStep, firstStep, endStep, sum);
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
