#pragma once
// Readers of saved-state members: a value of the wrong type, or a number that is not finite,
// reads as missing, and integers are clamped so no value can leave its field's range.
#include "plugin/state/Json.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lyr::state
{
inline double readNumber (const json::Value& v, double fallback)
{
    return v.type == json::Type::Number && std::isfinite (v.numberValue) ? v.numberValue : fallback;
}

inline float readFloat (const json::Value& v, float fallback)
{
    const double x = readNumber (v, fallback);
    return std::abs (x) <= 3.0e38 ? static_cast<float> (x) : fallback;
}

/** Rounded half away from zero, then clamped to [lowest, highest]. */
inline int readInt (const json::Value& v, int fallback, int lowest, int highest)
{
    const double x = readNumber (v, fallback);
    return static_cast<int> (std::lround (std::clamp (x, static_cast<double> (lowest), static_cast<double> (highest))));
}

inline bool readBool (const json::Value& v, bool fallback)
{
    return v.type == json::Type::Bool ? v.boolValue : fallback;
}

/** The elements of an array; none for anything else. */
inline const std::vector<json::Value>& elements (const json::Value& v)
{
    static const std::vector<json::Value> none;
    return v.type == json::Type::Array ? v.items : none;
}
} // namespace lyr::state
