#include "analysis/harmony/KeyNet.h"

#include "analysis/signal/Blas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lyr
{
namespace
{
// Constant-Q bins per frame and network input bins (bins 18..233: six octaves from D#1/C1 + 1.5 st).
constexpr int kCqtBins = 252;
constexpr int kInputBins = 216;
constexpr int kFirstInputBin = 18;
// Three bins per semitone on the 36-bins-per-octave grid.
constexpr int kBinsPerSemitone = 3;
constexpr int kKeys = 24;
// Two 2×2 poolings: one output step per 4 network frames.
constexpr int kRowsPerStep = 4;
// Context frames on each side of a batch; the layers' receptive field is ±15 frames.
constexpr int kMargin = 24;
// Smallest batch of output steps the streaming path evaluates (64 network frames, ~11.9 s).
constexpr int kMinBatchSteps = 16;
// Largest batch evaluated at once, so a whole song never builds one huge feature map
// (128 steps = 560 frames with margins; model 0's largest map is then ~16 MB; margins add 9 %).
constexpr int kMaxBatchSteps = 128;
// No estimate below 16 network frames (about 3 s at 22050 Hz).
constexpr int kMinFrames = 16;
// Convolutions are evaluated at most this many output rows at a time (bounds the im2col buffer).
constexpr int kChunkRows = 8;
// Input compression: log1p(kLogGain × mean magnitude).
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

void conv (const KeyNetLayer& layer, const Map& in, Map& out)
{
    // One im2col buffer per thread: the live worker and a file-analysis thread may run networks at once.
    thread_local std::vector<float> col;

    const int k = layer.k;
    const int pad = k / 2;
    const int rows = in.rows;
    const int cols = in.cols;
    const int kk = k * k * in.channels;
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
        // Row (c, dt, db) of the patch matrix holds input[c][t + dt - pad][b + db - pad] for
        // the chunk's (t, b), zero outside the map.
        float* dst = col.data();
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
        cblas_sgemm (CblasRowMajor, CblasNoTrans, CblasNoTrans, layer.out, n, kk, 1.0f, layer.weights, kk, col.data(),
                     n, 0.0f, out.data.data() + static_cast<std::size_t> (t0) * cols, static_cast<int> (plane));
    }

    for (int o = 0; o < layer.out; ++o)
    {
        const float bias = layer.bias[o];
        float* v = out.data.data() + o * plane;
        for (std::size_t i = 0; i < plane; ++i)
        {
            const float x = v[i] + bias;
            v[i] = x >= 0.0f ? x : std::exp (x) - 1.0f;
        }
    }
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

const KeyNetLayer* linearLayer (const KeyNetModel& model)
{
    for (int i = model.count - 1; i >= 0; --i)
        if (model.layers[i].type == KeyNetLayerType::Linear)
            return &model.layers[i];
    return nullptr;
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

void KeyNet::pushCqtFrames (const float* frames, int n)
{
    if (frames == nullptr || n < 1)
        return;
    const int factor = std::max (1, poolFactor);
    logRows.clear();
    for (int i = 0; i < n; ++i)
    {
        if (pooled == 0)
            poolSum.assign (kCqtBins, 0.0f);
        const float* f = frames + static_cast<std::size_t> (i) * kCqtBins;
        for (int b = 0; b < kCqtBins; ++b)
            poolSum[b] += f[b];
        if (++pooled >= factor)
        {
            for (int b = 0; b < kCqtBins; ++b)
                logRows.push_back (std::log1p (poolSum[b] * kLogGain / static_cast<float> (factor)));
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
            const int offset = shifts == 3 ? kBinsPerSemitone * (s - 1) : 0;
            const float* src = r + kFirstInputBin + offset;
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
            head (models[m], sum, count, shifts == 3 ? s - 1 : 0, avg);
        }
    const double norm = static_cast<double> (shifts * modelCount);
    for (int k = 0; k < kKeys; ++k)
        out[k] = static_cast<float> (avg[k] / norm);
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
                         rows + static_cast<std::size_t> (i) * kCqtBins + kFirstInputBin + kBinsPerSemitone * shift,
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
    const double norm = static_cast<double> (passes * modelCount);
    for (int k = 0; k < kKeys; ++k)
        out[k] = static_cast<float> (avg[k] / norm);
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
    const Map& last = *a;

    const std::size_t width = static_cast<std::size_t> (last.channels) * last.cols;
    if (sum.empty())
        sum.assign (width, 0.0);
    if (sum.size() != width)
        return 0;
    const std::size_t plane = static_cast<std::size_t> (last.rows) * last.cols;
    int added = 0;
    for (int g = firstStep; g < endStep; ++g)
    {
        const int local = g - firstRow / kRowsPerStep;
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
    for (int o = 0; o < kKeys; ++o)
    {
        const int base = o < 12 ? 0 : 12;
        const int key = base + (((o - base + shift) % 12) + 12) % 12;
        out[key] += logits[o] / total;
    }
}
} // namespace lyr
