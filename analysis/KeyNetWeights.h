#pragma once
// Trained weight tables of the built-in key networks; written by tools/keynet/export_weights.py.
#include "analysis/KeyNet.h"

namespace lyr::keynet_weights
{
/** True when trained tables are built in; false leaves kKeyNetModels without layers ("no model"). */
extern const bool kTrained;
} // namespace lyr::keynet_weights
