#pragma once
// Separated constant-Q frames of a whole file, for the key-network pipeline only.
#include <vector>

namespace keynet_tools
{
/** Separated (harmonic) constant-Q frames of a whole mono signal at the internal rate at hop samples, as the
    engine hands them to the key network after its final flush: 252 linear magnitudes per frame. */
std::vector<float> harmonicFrames (const std::vector<float>& mono, int hop);
} // namespace keynet_tools
