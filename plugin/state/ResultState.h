#pragma once
// An analysis result as the saved plug-in state holds it: the fields the window shows, as JSON.
#include "analysis/engine/AnalysisResult.h"
#include "plugin/state/Json.h"

namespace lyr
{
/** {"valid":false} for an invalid result; otherwise every saved field. Non-finite numbers are
    written as null. */
json::Value resultToState (const AnalysisResult& result);

/** The saved result back. Anything missing, of the wrong type or not finite takes the default;
    integers are clamped to their ranges; profile arrays shorter than 12 entries drop the whole
    result (returned invalid). tuningValid is set and autoTune rebuilt for a valid result. */
AnalysisResult resultFromState (const json::Value& state);
} // namespace lyr
