#pragma once
#include <array>
#include <vector>

namespace lyr
{
/** What a key-network layer computes. */
enum class KeyNetLayerType
{
    Convolution, // same-padded square convolution, then ELU
    Pooling,     // 2×2 max pooling
    Linear       // the 24-output head over the mean of the last feature map
};

/** One layer of a key network, constant data.
    Convolution: weights [out][in][k time][k bins], bias [out].
    Pooling: out, in, k are 0 and both arrays null.
    Linear: weights [24][in] with input index channel × cols + bin, bias [24]. */
struct KeyNetLayer
{
    KeyNetLayerType type = KeyNetLayerType::Convolution;
    int out = 0; // output channels or outputs
    int in = 0;  // input channels or inputs
    int k = 0;   // kernel size (square, odd)
    const float* weights = nullptr;
    const float* bias = nullptr;
};

/** A network: its layers in order. A model with no layers counts as "no model". */
struct KeyNetModel
{
    const KeyNetLayer* layers = nullptr;
    int count = 0;
};

/** Number of models in the built-in ensemble. */
constexpr int kKeyNetNumModels = 3;

/** The built-in ensemble: layer layout in KeyNetWeights.cpp, trained values in KeyNetWeights.bin. */
extern const KeyNetModel kKeyNetModels[kKeyNetNumModels];

/** Convolutional key classifier over log-compressed constant-Q spectra: an ensemble of models, each
    mapping a stretch of network frames to 24 key probabilities (index tonic, + 12 for minor).

    Streaming: separated constant-Q frames (252 linear magnitudes on the 36-bins-per-octave grid
    from C1) are pooled poolFactor at a time into network frames; the convolutional layers run in
    batches of at least 16 output steps (64 network frames) with 24 frames of context on each
    side, and per-model running sums of the last feature map are kept, so an estimate between
    batches costs only the linear heads. One output step covers 4 network frames.
    Optionally each model also runs on the spectrum moved a semitone up and down (shift
    averaging) and the rotated answers are averaged.

    One owner, one thread at a time. The im2col buffer and two feature maps are thread-local scratch
    (up to about 35 MB per thread, for the largest batch of the wide model), so networks on
    different threads run at the same time. Inputs grow by 216 floats per network frame and shift.
    Cost: about 15 M multiply-adds per network frame for the ensemble (three times that with
    shift averaging); a 4-minute file takes about 1 s on one core. */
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
        convolutional layers on them (in bounded batches) and adds them to the running sums. */
    void commit();

    /** Writes 24 key probabilities (summing to 1) and returns true; returns false and leaves out
        untouched when there is no model or fewer than 16 network frames (about 3 s).
        Non-final calls after the first batch cover the committed steps only; final calls, and
        all calls before the first batch, cover every network frame. */
    bool probabilities (std::array<float, 24>& out, bool final) const;

    /** Whole-sequence estimate over n network frames (252 log-compressed values each), without
        touching the streaming state; runs in bounded batches, so long inputs stay cheap in memory.
        Returns false (out untouched) when there is no model or n < 4 (no output step). */
    bool forwardWhole (const float* rows, int n, std::array<float, 24>& out, bool shiftAverage) const;

    /** True when every model has layers and ends in a linear head. */
    bool hasModel() const noexcept;

    /** Constant-Q frames per network frame: 4096 / hop (4 at hop 1024, 2 at 2048); values below
        1 count as 1. The engine sets it before reset(); a change mid-group applies from the next
        frame. */
    void setPoolFactor (int constantQFramesPerNetworkFrame) noexcept;

private:
    struct Acc
    {
        std::vector<double> sum; // channels × cols of the last convolution, summed over steps
        int count = 0;           // output steps summed
    };

    void clear();
    /** Semitones above the unmoved input that pass 0 .. shifts - 1 reads from: -1, 0, +1 or just 0. */
    int passShift (int pass) const noexcept;
    int window (const KeyNetModel& model, const float* input, int firstRow, int endRow, int firstStep, int endStep,
                std::vector<double>& sum) const;
    int windowBatched (const KeyNetModel& model, const float* input, int totalRows, int firstStep, int endStep,
                       std::vector<double>& sum) const;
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
    std::vector<Acc> accumulators;            // index shift × modelCount + model
    int committed = 0;                        // output steps already in the accumulators
    std::vector<float> logRows;               // rows emitted by one pushCqtFrames call (reused)
};
} // namespace lyr
