#pragma once
#include "analysis/harmony/KeyNetModel.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace lyr
{
/** One key-network model's convolution and pooling layers (the linear head is left to the
    caller), evaluated one map row at a time.

    Every layer holds only the few input rows its kernel spans, so a whole song runs in one pass
    in a few hundred kilobytes that stay in cache, and a row's values depend only on the input
    rows within its receptive field, never on where a pass starts or ends beyond that: final row
    g (one output step) reads input rows 4g - 12 .. 4g + 15 and comes out once row 4g + 15 is in.
    A convolution row is k matrix products, one per kernel column: that column's weights
    (out × k·in) times a strided view of the held rows (k·in × cols), read by the BLAS in place,
    so no patch matrix is copied out; bias and ELU follow while the row is in cache.

    The model's convolution weights are copied once into the order of those products (about
    1.3 MB for the widest built-in model) and shared by copies; a copy carries the rows held so
    far, so a pass can be continued on a copy without touching the original. One thread at a time. */
class KeyNetLayers
{
public:
    /** Prepares the layers of model (which must outlive this object) for 216-value input rows,
        ready for the first input row. */
    explicit KeyNetLayers (const KeyNetModel& model);
    KeyNetLayers (const KeyNetLayers&);
    KeyNetLayers (KeyNetLayers&&) noexcept;
    KeyNetLayers& operator= (const KeyNetLayers&);
    KeyNetLayers& operator= (KeyNetLayers&&) noexcept;
    ~KeyNetLayers();

    /** Values of one final-map row: channels × columns. */
    int rowWidth() const noexcept { return finalChannels * finalCols; }

    /** Starts a pass: back to just before the first input row (zero padding held). */
    void start();

    /** Takes the next input row (216 values); the final-map rows that it completes are appended
        to produced(). Cost: the model's multiply-adds per row. */
    void push (const float* row);

    /** Ends the pass with the zero padding after the last row; the final-map rows still owed are
        appended to produced(). */
    void finish();

    /** Final-map rows produced and not yet taken, row after row (rowWidth() values each); the
        caller takes them by reading and clearing. */
    std::vector<float>& produced() noexcept { return output; }

    /** A whole pass over `rows` input rows of 216 values, `stride` floats apart, that adds rows
        firstRow .. endRow - 1 of the final map (those that exist) to sum, channel after channel,
        sizing sum to rowWidth() zeros when it is empty; nothing is kept in produced(). Returns
        the number of rows added; 0 when sum has another size. Stops as soon as the last wanted
        row is out. */
    int addFinalRows (const float* input, std::size_t stride, int rows, int firstRow, int endRow,
                      std::vector<double>& sum);

private:
    struct Stage;
    struct Prepared;

    void feed (std::size_t stage, const float* row);
    void convolveRow (std::size_t stage);
    void finishFrom (std::size_t stage);
    void collect (const float* row);

    std::shared_ptr<const Prepared> prepared; // weights in product order, one vector per stage
    std::vector<Stage> stages;
    int finalChannels = 1;
    int finalCols = 0;
    int finalRow = 0;          // index of the next final-map row to come out
    std::vector<float> output; // see produced()

    // A whole pass (addFinalRows): which final rows it wants and where they go; none otherwise.
    int wantFirst = 0, wantEnd = 0;
    double* target = nullptr;
};
} // namespace lyr
