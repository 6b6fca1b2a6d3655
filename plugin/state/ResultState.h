#pragma once
// An analysis result as the saved plug-in state holds it: the fields the window shows, as JSON.
#include "analysis/core/AnalysisResult.h"
#include "plugin/state/Json.h"

namespace lyr
{
/** {"valid":false} for an invalid result; otherwise every saved field. Non-finite numbers are
    written as null. */
json::Value resultToState (const AnalysisResult& result);

/** The saved result back. Anything missing, of the wrong type or not finite takes the default;
    integers are clamped to their ranges; each profile is read on its own (entries it lacks are 0).
    The tuning's validity comes back as saved (true for documents that predate it), and autoTune is
    rebuilt for a valid result with a key and a valid tuning. */
AnalysisResult resultFromState (const json::Value& state);
} // namespace lyr
