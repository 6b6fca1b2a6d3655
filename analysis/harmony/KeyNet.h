#pragma once
#include "analysis/harmony/KeyNetLayers.h"
#include "analysis/harmony/KeyNetModel.h"

#include <array>
#include <vector>

namespace lyr
{
/** Convolutional key classifier over log-compressed constant-Q spectra: an ensemble of models, each
    mapping a stretch of network frames to 24 key probabilities (index tonic, + 12 for minor).

    Streaming: separated constant-Q frames (252 linear magnitudes on the 36-bins-per-octave grid
    from C1) are pooled poolFactor at a time into network frames; output steps are committed in
    batches of at least 16 (64 network frames), each step once its final row has 24 frames of
    right-hand context, and per-model running sums of the last feature map are kept, so an
    estimate between batches costs only the linear heads. One output step covers 4 network
    frames. The layers run row by row (KeyNetLayers) and carry on from batch to batch, so each
    network frame goes through them once; since a final row depends on ±15 frames only, the
    steps come out exactly as in one whole pass.
    Optionally each model also runs on the spectrum moved a semitone up and down (shift
    averaging) and the rotated answers are averaged.

    One owner, one thread at a time; networks on different threads run at the same time. Each
    model's layers keep their weights in product order and the rows they hold (about 2 MB for the
    wide model, per shift). Inputs grow by 216 floats per network frame and shift.
    Cost: about 15 M multiply-adds per network frame for the ensemble (three times that with
    shift averaging); a 4-minute file takes about 0.5 s on one core. */
class KeyNet
{
public:
    /** The built-in ensemble kKeyNetModels; poolFactor 4, no shift averaging. */
    KeyNet();

    /** A network over modelCount caller-owned models (they must outlive this object).
        All models must end in a linear layer with 24 outputs. */
    KeyNet (const KeyNetModel* models, int modelCount);

    /** Clears frames, inputs and sums; keeps poolFactor and the shift setting. */
    void reset();

    /** Shift averaging on (3 passes per model) or off (1 pass); then clears as reset() does. */
    void setShiftAverage (bool on);

    /** Appends n separated constant-Q frames (252 linear magnitudes each). Every poolFactor
        frames become one network frame log1p(100 × mean); a partial group waits for the next
        call. n < 1 does nothing. May run the convolutional layers (see commit()). */
    void pushCqtFrames (const float* frames, int n);

    /** Appends n network frames (252 log-compressed values each) and applies the commit rule. */
    void pushLogFrames (const float* rows, int n);

    /** Commit rule: when at least 16 output steps have their full right-hand context, runs the
        convolutional layers over the frames they have not seen and adds those steps to the
        running sums. */
    void commit();

    /** Writes 24 key probabilities (summing to 1) and returns true; returns false and leaves out
        untouched when there is no model or fewer than 16 network frames (about 3 s).
        Non-final calls after the first batch cover the committed steps only; final calls, and
        all calls before the first batch, cover every network frame. */
    bool probabilities (std::array<float, 24>& out, bool final) const;

    /** Whole-sequence estimate over n network frames (252 log-compressed values each), without
        touching the streaming state: one pass over every frame, in working memory that does not grow
        with n.
        Returns false (out untouched) when there is no model or n < 4 (no output step). */
    bool forwardWhole (const float* rows, int n, std::array<float, 24>& out, bool shiftAverage) const;

    /** True when every model has layers and ends in a linear head. */
    bool hasModel() const noexcept;

    /** Constant-Q frames per network frame: 4096 / hop (4 at hop 1024, 2 at 2048); values below
        1 count as 1. The engine sets it before reset(); a change mid-group applies from the next
        frame. */
    void setPoolFactor (int constantQFramesPerNetworkFrame) noexcept;

private:
    /** One model's pass over one shift's input rows. The layers run lazily, at each batch, over
        the rows they have not seen; the final rows they produce beyond the batch wait for the
        next one. */
    struct Pass
    {
        explicit Pass (const KeyNetModel& model) : layers (model) {}

        KeyNetLayers layers;
        int fed = 0;                // input rows given to the layers
        std::vector<float> waiting; // final rows produced and not yet committed, from step `committed` on
        std::vector<double> sum;    // the committed steps' final rows summed, channels × cols
        int count = 0;              // output steps summed
    };

    void clear();
    /** Semitones above the unmoved input that pass 0 .. shifts - 1 reads from: -1, 0, +1 or just 0. */
    int passShift (int pass) const noexcept;
    /** Gives pass p the input rows of shift s that it has not seen, adds its final rows of the
        steps below ready to its sum and keeps the later ones waiting. */
    void advance (Pass& p, int shift, int ready);
    /** Sum and count of pass p over output steps committed .. endStep - 1 added to p's own:
        its waiting rows, then the rest of the pass run on a copy of its layers to the end. */
    int addTail (const Pass& p, int shift, int endStep, std::vector<double>& sum) const;
    static void head (const KeyNetModel& model, const std::vector<double>& sum, int count, int shift,
                      std::array<double, 24>& out);

    const KeyNetModel* models = nullptr;
    int modelCount = 0;

    int poolFactor = 4;                       // constant-Q frames per network frame, at least 1
    std::vector<float> poolSum;               // 252 running sums of the current pooling group
    int pooled = 0;                           // frames in the current group
    std::array<std::vector<float>, 3> inputs; // per shift, 216 floats per network frame
    int frameCount = 0;                       // network frames since reset
    int shifts = 1;                           // 1, or 3 with shift averaging
    std::vector<Pass> passes;                 // index shift × modelCount + model; empty without a model
    int committed = 0;                        // output steps already in the accumulators
    std::vector<float> logRows;               // rows emitted by one pushCqtFrames call (reused)
};
} // namespace lyr
