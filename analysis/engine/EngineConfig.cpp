#include "analysis/engine/EngineConfig.h"

#include "analysis/core/ClassicLocale.h"
#include "analysis/core/InternalRate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace lyr
{
namespace
{
// The chroma analyser's limits on its hop in samples: at least one sample, at most one FFT frame.
constexpr int kMinHop = 1;
constexpr int kMaxHop = 16384;

// Key-change windows are counted in frames as an int; at the smallest hop (1 sample at the internal
// rate) this keeps a window below 2^30 frames, leaving room for the window start to be added.
constexpr double kMaxWindowSec = 1073741824.0 / kInternalRate;

// Profile families 0 (mean of three) .. 5 (learned); only the learned one ignores the blend weights.
constexpr int kMinProfile = 0;
constexpr int kMaxProfile = 5;
constexpr int kLearnedProfile = 5;

enum class Kind
{
    Bool,
    Int,
    Profile,
    Float,
    Double
};

// What a stored value must also satisfy for the engine to work at all.
enum class Limit
{
    None,
    Hop,      // kMinHop..kMaxHop samples
    HpssTime, // median lengths: not negative
    HpssFreq,
    HpssFloor, // the separation mask's lowest gain: 0..1
    Window,    // key-change window: positive, at most kMaxWindowSec
    Weights    // the profile blend must not divide by zero
};

struct Entry
{
    const char* key;
    Kind kind;
    Limit limit;
    void* (*member) (EngineConfig&);
};

// The override keys and the members they set.
const Entry kEntries[] = {
    {"salience", Kind::Float, Limit::None, [] (EngineConfig& c) -> void* { return &c.chroma.salience; }},
    {"hpss", Kind::Bool, Limit::None, [] (EngineConfig& c) -> void* { return &c.chroma.hpss; }},
    {"hpssFloor", Kind::Float, Limit::HpssFloor, [] (EngineConfig& c) -> void* { return &c.chroma.hpssFloor; }},
    {"hpssTime", Kind::Int, Limit::HpssTime, [] (EngineConfig& c) -> void* { return &c.chroma.hpssTime; }},
    {"hpssFreq", Kind::Int, Limit::HpssFreq, [] (EngineConfig& c) -> void* { return &c.chroma.hpssFreq; }},
    {"profile", Kind::Profile, Limit::Weights, [] (EngineConfig& c) -> void* { return &c.weights.profile; }},
    {"tuning", Kind::Bool, Limit::None, [] (EngineConfig& c) -> void* { return &c.tuning; }},
    {"diag", Kind::Bool, Limit::None, [] (EngineConfig& c) -> void* { return &c.diag; }},
    {"keynet", Kind::Int, Limit::None, [] (EngineConfig& c) -> void* { return &c.keynet; }},
    {"hop", Kind::Int, Limit::Hop, [] (EngineConfig& c) -> void* { return &c.chroma.hop; }},
    {"keynetMix", Kind::Float, Limit::None, [] (EngineConfig& c) -> void* { return &c.keynetMix; }},
    {"keynetShift", Kind::Bool, Limit::None, [] (EngineConfig& c) -> void* { return &c.keynetShift; }},
    {"chords", Kind::Bool, Limit::None, [] (EngineConfig& c) -> void* { return &c.chords; }},
    {"keychanges", Kind::Bool, Limit::None, [] (EngineConfig& c) -> void* { return &c.keychanges; }},
    {"wChroma", Kind::Float, Limit::Weights, [] (EngineConfig& c) -> void* { return &c.weights.wChroma; }},
    {"wBass", Kind::Float, Limit::Weights, [] (EngineConfig& c) -> void* { return &c.weights.wBass; }},
    {"wChord", Kind::Float, Limit::Weights, [] (EngineConfig& c) -> void* { return &c.weights.wChord; }},
    {"chordEdge", Kind::Float, Limit::None, [] (EngineConfig& c) -> void* { return &c.weights.chordEdge; }},
    {"wEnd", Kind::Float, Limit::Weights, [] (EngineConfig& c) -> void* { return &c.weights.wEnd; }},
    {"relAdj", Kind::Float, Limit::None, [] (EngineConfig& c) -> void* { return &c.weights.relAdj; }},
    {"tiebreak", Kind::Bool, Limit::None, [] (EngineConfig& c) -> void* { return &c.weights.tiebreak; }},
    {"kcWindow", Kind::Double, Limit::Window, [] (EngineConfig& c) -> void* { return &c.keyChange.windowSec; }},
    {"kcPenalty", Kind::Double, Limit::None, [] (EngineConfig& c) -> void* { return &c.keyChange.penalty; }},
    {"kcMinSeg", Kind::Double, Limit::None, [] (EngineConfig& c) -> void* { return &c.keyChange.minSegSec; }},
};

// Converts and stores the value by the member's kind. Values that have no faithful representation
// (NaN or out-of-range for an int, beyond float range, any non-finite number for a weight or
// duration) are refused: each would be undefined to convert or would poison every key score.
bool store (Kind kind, void* member, double v)
{
    switch (kind)
    {
        case Kind::Bool:
            *static_cast<bool*> (member) = v != 0.0; // NaN compares unequal, so it reads as true
            return true;
        case Kind::Int:
        {
            constexpr double kMin = std::numeric_limits<int>::min();
            constexpr double kMax = std::numeric_limits<int>::max();
            const double truncated = std::trunc (v);
            if (!(truncated >= kMin && truncated <= kMax)) // also refuses NaN
                return false;
            *static_cast<int*> (member) = static_cast<int> (truncated);
            return true;
        }
        case Kind::Profile:
            if (!std::isfinite (v))
                return false;
            // Clamping before the conversion gives the same as truncate-then-clamp, without overflow.
            *static_cast<int*> (member) =
                static_cast<int> (std::trunc (std::clamp (v, double (kMinProfile), double (kMaxProfile))));
            return true;
        case Kind::Float:
            if (!(std::abs (v) <= static_cast<double> (FLT_MAX)))
                return false;
            *static_cast<float*> (member) = static_cast<float> (v);
            return true;
        case Kind::Double:
            if (!std::isfinite (v))
                return false;
            *static_cast<double*> (member) = v;
            return true;
    }
    return false;
}

// The blend of profiles 0..4 divides by wChroma + wBass + c + wEnd, with c = wChord only when chord
// evidence was computed (wChord > 0) and accepted; both sums must stay finite and non-zero, in the
// float arithmetic of the blend as well as exactly.
bool weightsUsable (const KeyWeights& w)
{
    if (w.profile == kLearnedProfile)
        return true;
    const auto usable = [] (float sumF, double sumD) { return std::isfinite (sumF) && sumF != 0.0f && sumD != 0.0; };
    const float c = w.wChord > 0.0f ? w.wChord : 0.0f;
    const bool withoutChords = usable (w.wChroma + w.wBass + 0.0f + w.wEnd, double (w.wChroma) + w.wBass + w.wEnd);
    const bool withChords = usable (w.wChroma + w.wBass + c + w.wEnd, double (w.wChroma) + w.wBass + c + w.wEnd);
    return withoutChords && withChords;
}

bool withinLimit (const EngineConfig& c, Limit limit)
{
    switch (limit)
    {
        case Limit::None:
            return true;
        case Limit::Hop:
            return c.chroma.hop >= kMinHop && c.chroma.hop <= kMaxHop;
        case Limit::HpssTime:
            return c.chroma.hpssTime >= 0;
        case Limit::HpssFreq:
            return c.chroma.hpssFreq >= 0;
        case Limit::HpssFloor:
            return c.chroma.hpssFloor >= 0.0f && c.chroma.hpssFloor <= 1.0f;
        case Limit::Window:
            return c.keyChange.windowSec > 0.0 && c.keyChange.windowSec <= kMaxWindowSec;
        case Limit::Weights:
            return weightsUsable (c.weights);
    }
    return false;
}
} // namespace

bool applyConfigOverride (EngineConfig& config, const std::string& text)
{
    const auto equals = text.find ('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    const std::string key = text.substr (0, equals);

    // atof's reading of the number, in the C locale whatever the host's.
    const double value = parseDoubleClassic (text.c_str() + equals + 1);

    for (const Entry& entry : kEntries)
    {
        if (key != entry.key)
            continue;
        EngineConfig candidate = config;
        if (!store (entry.kind, entry.member (candidate), value) || !withinLimit (candidate, entry.limit))
            return false;
        config = candidate;
        return true;
    }
    return false;
}
} // namespace lyr
