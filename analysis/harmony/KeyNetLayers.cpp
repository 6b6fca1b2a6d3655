#include "analysis/harmony/KeyNetLayers.h"

#include "analysis/core/VectorClones.h"
#include "analysis/harmony/KeyNetElu.h"
#include "analysis/signal/Blas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lyr
{
namespace
{
// Input rows: the 216 bins the models read.
constexpr int kInputCols = 216;
// A per-column product sums over k·in held values per output; below this depth (the first layer,
// with one input channel) the products are too thin for the BLAS, and one product over the
// row's gathered patches (k·k·in deep) runs faster.
constexpr int kMinColumnDepth = 16;
// Bias and activation of an output row, out × cols values, channel after channel.
LYR_VECTOR_CLONES
void activateRow (float* row, int out, int cols, const float* bias) noexcept
{
    for (int o = 0; o < out; ++o)
        keynet::addBiasElu (row + static_cast<std::size_t> (o) * cols, cols, bias[o]);
}

// Rows 2t (r0) and 2t + 1 (r1), channels × cols each, into pooled row t (channels × cols / 2):
// the maximum of each 2 × 2 block.
LYR_VECTOR_CLONES
void poolRows (const float* r0, const float* r1, int channels, int cols, float* out) noexcept
{
    const int half = cols / 2;
    for (int c = 0; c < channels; ++c)
    {
        const float* a = r0 + static_cast<std::size_t> (c) * cols;
        const float* b = r1 + static_cast<std::size_t> (c) * cols;
        float* dst = out + static_cast<std::size_t> (c) * half;
        for (int i = 0; i < half; ++i)
            dst[i] = std::max (std::max (a[2 * i], a[2 * i + 1]), std::max (b[2 * i], b[2 * i + 1]));
    }
}
} // namespace

struct KeyNetLayers::Prepared
{
    // Per stage: the convolution weights as one out × k·in matrix per kernel column,
    // [db][out][dt][in]; empty for pooling and for gathered products.
    std::vector<std::vector<float>> columnWeights;
};

struct KeyNetLayers::Stage
{
    bool convolution = true;
    int in = 1;                     // input channels
    int out = 1;                    // output channels
    int k = 1;                      // kernel size (convolution)
    int pad = 0;                    // k / 2
    int cols = 0;                   // input columns
    int outCols = 0;                // output columns
    int paddedCols = 0;             // cols + 2·pad: a held row's width per channel
    const float* weights = nullptr; // [out][in][k][k], for the gathered product
    const float* bias = nullptr;
    bool gathered = false;
    const float* columnWeights = nullptr; // in Prepared
    std::vector<float> held;              // convolution: `capacity` rows of in × paddedCols, pad columns 0;
                                          // pooling: the row that waits for its partner
    int capacity = 0;
    int heldRows = 0;
    bool waiting = false;       // pooling: a row is held
    std::vector<float> result;  // out × outCols
    std::vector<float> patches; // gathered product: k·k·in rows of cols

    std::size_t rowSize() const { return static_cast<std::size_t> (in) * paddedCols; }
};

namespace
{
// The weights of a convolution as one out × k·in matrix per kernel column: [db][out][dt][in].
std::vector<float> columnOrder (const KeyNetLayer& layer, int in, int k)
{
    std::vector<float> w;
    w.reserve (static_cast<std::size_t> (k) * k * in * layer.out);
    for (int db = 0; db < k; ++db)
        for (int o = 0; o < layer.out; ++o)
            for (int dt = 0; dt < k; ++dt)
                for (int c = 0; c < in; ++c)
                    w.push_back (layer.weights[((static_cast<std::size_t> (o) * in + c) * k + dt) * k + db]);
    return w;
}
} // namespace

KeyNetLayers::KeyNetLayers (const KeyNetModel& model)
{
    auto weights = std::make_shared<Prepared>();
    int channels = 1;
    int cols = kInputCols;
    for (int i = 0; i < model.count; ++i)
    {
        const KeyNetLayer& layer = model.layers[i];
        Stage s;
        s.in = channels;
        s.cols = cols;
        if (layer.type == KeyNetLayerType::Convolution)
        {
            s.out = layer.out;
            s.k = std::max (1, layer.k);
            s.pad = s.k / 2;
            s.outCols = cols;
            s.paddedCols = cols + 2 * s.pad;
            s.weights = layer.weights;
            s.bias = layer.bias;
            s.gathered = s.k * s.in < kMinColumnDepth;
            // Two kernels' worth of rows: the last k - 1 move to the front once per k + 1 rows.
            s.capacity = 2 * s.k;
            s.held.assign (static_cast<std::size_t> (s.capacity) * s.rowSize(), 0.0f);
            if (s.gathered)
                s.patches.resize (static_cast<std::size_t> (s.k) * s.k * s.in * cols);
        }
        else if (layer.type == KeyNetLayerType::Pooling)
        {
            s.convolution = false;
            s.out = channels;
            s.outCols = cols / 2;
            s.paddedCols = cols;
            s.held.resize (s.rowSize());
        }
        else
            continue;
        weights->columnWeights.push_back (s.convolution && !s.gathered ? columnOrder (layer, s.in, s.k)
                                                                       : std::vector<float>{});
        s.result.resize (static_cast<std::size_t> (s.out) * s.outCols);
        channels = s.out;
        cols = s.outCols;
        stages.push_back (std::move (s));
    }
    for (std::size_t i = 0; i < stages.size(); ++i)
        stages[i].columnWeights = weights->columnWeights[i].data();
    prepared = std::move (weights);
    finalChannels = channels;
    finalCols = cols;
    start();
}

// Copies share the prepared weights, whose storage never moves: the stages' pointers into it stay valid.
KeyNetLayers::KeyNetLayers (const KeyNetLayers&) = default;
KeyNetLayers::KeyNetLayers (KeyNetLayers&&) noexcept = default;
KeyNetLayers& KeyNetLayers::operator= (const KeyNetLayers&) = default;
KeyNetLayers& KeyNetLayers::operator= (KeyNetLayers&&) noexcept = default;
KeyNetLayers::~KeyNetLayers() = default;

void KeyNetLayers::start()
{
    // Each convolution starts on pad rows of zeros (the padding before the first row).
    for (Stage& s : stages)
    {
        s.heldRows = s.convolution ? s.pad : 0;
        s.waiting = false;
        if (s.convolution)
            std::fill (s.held.begin(), s.held.begin() + static_cast<std::ptrdiff_t> (s.pad * s.rowSize()), 0.0f);
    }
    finalRow = 0;
    output.clear();
}

void KeyNetLayers::push (const float* row)
{
    feed (0, row);
}

void KeyNetLayers::finish()
{
    finishFrom (0);
}

int KeyNetLayers::addFinalRows (const float* input, std::size_t stride, int rows, int firstRow, int endRow,
                                std::vector<double>& sum)
{
    const auto width = static_cast<std::size_t> (rowWidth());
    if (sum.empty())
        sum.assign (width, 0.0);
    if (sum.size() != width)
        return 0;
    start();
    wantFirst = std::max (0, firstRow);
    wantEnd = endRow;
    target = sum.data();
    int added = 0;
    if (wantEnd > wantFirst)
    {
        for (int r = 0; r < rows && finalRow < wantEnd; ++r)
            feed (0, input + static_cast<std::size_t> (r) * stride);
        if (finalRow < wantEnd)
            finishFrom (0);
        added = std::max (0, std::min (finalRow, wantEnd) - wantFirst);
    }
    target = nullptr;
    return added;
}

void KeyNetLayers::feed (std::size_t index, const float* row)
{
    if (index == stages.size())
    {
        collect (row);
        return;
    }
    Stage& s = stages[index];
    if (!s.convolution)
    {
        if (!s.waiting)
        {
            std::copy_n (row, s.rowSize(), s.held.data());
            s.waiting = true;
            return;
        }
        // Rows 2t (held) and 2t + 1 (this one) become pooled row t.
        poolRows (s.held.data(), row, s.in, s.cols, s.result.data());
        s.waiting = false;
        feed (index + 1, s.result.data());
        return;
    }

    const std::size_t rowSize = s.rowSize();
    if (s.heldRows == s.capacity)
    {
        const int keep = s.k - 1;
        std::memmove (s.held.data(), s.held.data() + (s.heldRows - keep) * rowSize, sizeof (float) * keep * rowSize);
        s.heldRows = keep;
    }
    // A null row is a row of padding.
    float* slot = s.held.data() + s.heldRows * rowSize;
    for (int c = 0; c < s.in; ++c)
    {
        float* dst = slot + static_cast<std::size_t> (c) * s.paddedCols + s.pad;
        if (row == nullptr)
            std::fill_n (dst, s.cols, 0.0f);
        else
            std::copy_n (row + static_cast<std::size_t> (c) * s.cols, s.cols, dst);
    }
    if (++s.heldRows < s.k)
        return;
    convolveRow (index);
    feed (index + 1, s.result.data());
}

void KeyNetLayers::convolveRow (std::size_t index)
{
    // Output row t from held rows t - pad .. t + pad.
    Stage& s = stages[index];
    const float* window = s.held.data() + (s.heldRows - s.k) * s.rowSize();
    const int n = s.outCols;
    if (s.gathered)
    {
        // Patch row (c, dt, db) is held row dt, channel c, from padded column db.
        float* p = s.patches.data();
        for (int c = 0; c < s.in; ++c)
            for (int dt = 0; dt < s.k; ++dt)
                for (int db = 0; db < s.k; ++db, p += n)
                    std::copy_n (window + (static_cast<std::size_t> (dt) * s.in + c) * s.paddedCols + db, n, p);
        const int depth = s.k * s.k * s.in;
        blas::sgemm (s.out, n, depth, 1.0f, s.weights, depth, s.patches.data(), n, 0.0f, s.result.data(), n);
    }
    else
    {
        // Kernel column db: row (dt, c) of the view is held row dt, channel c, from padded
        // column db; consecutive rows lie paddedCols apart, so the held rows are the matrix.
        const int depth = s.k * s.in;
        for (int db = 0; db < s.k; ++db)
            blas::sgemm (s.out, n, depth, 1.0f, s.columnWeights + static_cast<std::size_t> (db) * s.out * depth, depth,
                         window + db, s.paddedCols, db == 0 ? 0.0f : 1.0f, s.result.data(), n);
    }
    activateRow (s.result.data(), s.out, n, s.bias);
}

void KeyNetLayers::finishFrom (std::size_t index)
{
    const bool enough = target != nullptr && finalRow >= wantEnd;
    if (index == stages.size() || enough)
        return;
    Stage& s = stages[index];
    if (s.convolution)
        for (int i = 0; i < s.pad && !(target != nullptr && finalRow >= wantEnd); ++i)
            feed (index, nullptr);
    // A pooling stage drops a last row without a partner.
    s.waiting = false;
    finishFrom (index + 1);
}

void KeyNetLayers::collect (const float* row)
{
    const auto width = static_cast<std::size_t> (rowWidth());
    if (target == nullptr)
        output.insert (output.end(), row, row + width);
    else if (finalRow >= wantFirst && finalRow < wantEnd)
        for (std::size_t i = 0; i < width; ++i)
            target[i] += row[i];
    ++finalRow;
}
} // namespace lyr
