#pragma once
#include "analysis/harmony/KeyNet.h"

#include <cstddef>
#include <vector>

namespace lyr
{
/** One key-network model's convolution and pooling layers (the linear head is left to the
    caller), evaluated one map row at a time.

    Every layer holds only the few input rows its kernel spans, so a whole song runs in one pass
    in a few hundred kilobytes that stay in cache, and a row's values depend only on the input
    rows within its receptive field (±15 network frames), never on where a pass starts or ends
    beyond that. A convolution row is k matrix products, one per kernel column: that column's
    weights (out × k·in) times a strided view of the held rows (k·in × cols), read by the BLAS
    in place, so no patch matrix is copied out; bias and ELU follow while the row is in cache.

    Built per pass: the constructor copies the model's convolution weights into the order of
    those products (about 1.3 MB for the widest built-in model). One thread at a time. */
class KeyNetLayers
{
public:
    /** Prepares the layers of model (which must outlive this object) for 216-value input rows. */
    explicit KeyNetLayers (const KeyNetModel& model);
    ~KeyNetLayers();

    KeyNetLayers (const KeyNetLayers&) = delete;
    KeyNetLayers& operator= (const KeyNetLayers&) = delete;

    /** Runs the layers over `rows` input rows of 216 values, `stride` floats apart, with zero
        padding before the first and after the last, and adds rows firstRow .. endRow - 1 of the
        final map (those that exist) to sum, channel after channel, sizing sum to channels × cols
        zeros when it is empty. Returns the number of rows added; 0 when sum has another size.
        Stops as soon as the last wanted row is out. Cost: the model's multiply-adds per row. */
    int addFinalRows (const float* input, std::size_t stride, int rows, int firstRow, int endRow,
                      std::vector<double>& sum);

private:
    struct Stage;

    void feed (std::size_t stage, const float* row);
    void finish (std::size_t stage);
    void collect (const float* row);

    std::vector<Stage> stages;
    int finalChannels = 1;
    int finalCols = 0;

    // The current addFinalRows call: which final rows it wants and where they go.
    int wantFirst = 0, wantEnd = 0;
    int finalRow = 0; // index of the next final-map row to come out
    int added = 0;
    double* target = nullptr;
};
} // namespace lyr
