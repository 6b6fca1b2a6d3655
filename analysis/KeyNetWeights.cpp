// No trained weights yet: every model is empty, so KeyNet reports no model.
#include "analysis/KeyNetWeights.h"

namespace lyr
{
namespace keynet_weights
{
const bool kTrained = false;
} // namespace keynet_weights

const KeyNetModel kKeyNetModels[kKeyNetNumModels] = {};
} // namespace lyr
