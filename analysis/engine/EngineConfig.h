#pragma once
#include "analysis/core/AnalysisTypes.h"
#include "analysis/core/Records.h"
#include "analysis/harmony/KeyConfig.h"
#include "analysis/signal/ChromaSeries.h"

#include <string>

namespace lyr
{
/** Chroma hops (samples at the internal rate) of the plug-in's two analyses: a whole file is analysed
    once and affords the finer hop; the live engine's snapshots recompute everything heard, so it
    takes the coarser one to stay cheap. */
inline constexpr int kFileChromaHop = 1024;
inline constexpr int kLiveChromaHop = 2048;

/** Everything that steers one analysis engine. A plain value; the engine keeps its own copy. */
struct EngineConfig
{
    AnalysisMode mode = AnalysisMode::Automatic;
    ExpectedKey expectedKey;
    bool chords = true;
    bool keychanges = true;
    bool tempo = true;
    bool tuning = true;       // apply the tuning offset to the chroma
    bool diag = false;        // fill the diagnostics
    int keynet = 2;           // 0 off, 1 probabilities only, 2 mixed into the evidence
    bool keynetShift = false; // average the network over pitch shifts
    float keynetMix = 0.7f;   // weight of the network probabilities when mixed
    ChromaConfig chroma;
    KeyWeights weights;
    KeyChangeConfig keyChange;
};

/** Changes one member from a text "key=number", for hosts that take options as text. The key is
    everything before the first '=', exactly (no trimming, case-sensitive), one of the 24 override
    keys; the number is read as atof reads it ("hop=512ms" sets 512, "tuning=off" sets false).
    Bools take value != 0 (NaN is true), ints the value truncated, "profile" truncated and clamped to
    0..5, floats the value rounded to single precision, doubles the value itself.
    Returns false, leaving config unchanged, when the text is not recognised or the value would break
    the engine: for an int a NaN, an infinity or a value beyond the int range (for "profile" only NaN
    and infinities), for a float or double a non-finite value (or for a float one beyond float
    range), a hop outside 1..16384, a negative hpssTime or hpssFreq, an hpssFloor outside 0..1, a
    key-change window not above 0 or beyond about 13.5 hours, or blend weights whose sum, with or
    without the chord weight, would be 0 while a profile other than the learned one is chosen.
    Never throws; a few string comparisons. */
bool applyConfigOverride (EngineConfig& config, const std::string& text);
} // namespace lyr
