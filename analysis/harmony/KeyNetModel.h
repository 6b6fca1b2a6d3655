#pragma once
// The records a key network is made of: layers and models, constant data.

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
} // namespace lyr
