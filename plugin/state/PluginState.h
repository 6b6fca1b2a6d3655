#pragma once
// The plug-in state document that the host saves with its project: the per-instance settings
// and the last published result, as one compact JSON object.
#include "analysis/core/AnalysisResult.h"

#include <optional>
#include <string>

namespace lyr
{
/** The per-instance settings that the state keeps. */
struct PluginSettings
{
    int mode = 0;            // AnalysisMode 0..4
    int originalKey = -1;    // key index 0..23, -1 none
    bool continuous = false; // keep listening: never settle
    bool alwaysRun = false;  // analyse with the window closed
    int tempoShift = 0;      // -1 half, 0, +1 double
};

/** The longest file name kept, in bytes: it is only ever displayed. */
inline constexpr std::size_t kMaxFileNameBytes = 255;

/** The document's text. fileName is written only when not empty; last only when given. */
std::string writeState (const PluginSettings& settings, const std::string& fileName, const AnalysisResult* last);

/** What a document restores. */
struct RestoredState
{
    PluginSettings settings;
    std::optional<AnalysisResult> last; // present when the document held a valid result
    std::string fileName;               // that result's file, when it was a file's; a display name only
};

/** Reads a document; nullopt when the text is not JSON (the caller then changes nothing).
    Wrong types and non-finite numbers read as defaults; integers are clamped to their ranges. */
std::optional<RestoredState> readState (const std::string& text);

/** The file-name part of a path, cut to kMaxFileNameBytes without splitting a UTF-8 character. */
std::string displayFileName (const std::string& path);
} // namespace lyr
