/*
 * Maps analysis modes and original keys to and from menu item ids, builds the buttons' texts,
 * steps the tempo display between -1, 0 and +1, and picks audio files by their extension.
 */
#include "ui/view/Commands.h"
#include "analysis/core/KeyIndex.h"
#include "analysis/core/KeyNames.h"

#include <algorithm>
#include <cctype>

namespace view
{
namespace
{
constexpr int kModes = 5;
constexpr const char* kAudioExtensions[] = {".wav", ".aif", ".aiff", ".aifc", ".mp3", ".flac"};

std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char)std::tolower (c); });
    return text;
}
} // namespace

std::string modeButtonText (int mode)
{
    // An out-of-range mode is clamped, so 7 reads as Bass and -1 as Auto.
    return std::string ("Mode: ") + kModeLabels[std::clamp (mode, 0, kModes - 1)];
}

std::optional<int> modeFromMenu (int itemId)
{
    // Item 12 gives mode 2, while 0 from a dismissed menu or 15 gives none.
    if (itemId >= kFirstModeItem && itemId < kFirstModeItem + kModes)
        return itemId - kFirstModeItem;
    return std::nullopt;
}

int keyMenuItem (int originalKey)
{
    if (originalKey < 0)
        return kNoKeyItem;
    // Major keys land at 100 plus the tonic and minor keys at 200 plus the tonic.
    return (lyr::keyIsMinor (originalKey) ? kFirstMinorItem : kFirstMajorItem) + lyr::keyTonic (originalKey);
}

std::optional<int> originalKeyFromMenu (int itemId)
{
    // -1 is a real choice, meaning no key, and differs from nullopt, which means nothing was
    // chosen.
    if (itemId == kNoKeyItem)
        return -1;
    if (itemId >= kFirstMajorItem && itemId < kFirstMajorItem + 12)
        return lyr::keyIndex (itemId - kFirstMajorItem, false);
    if (itemId >= kFirstMinorItem && itemId < kFirstMinorItem + 12)
        return lyr::keyIndex (itemId - kFirstMinorItem, true);
    return std::nullopt;
}

std::string keyButtonText (int originalKey)
{
    if (originalKey < 0)
        return "Original key: none";
    return "Original key: " + lyr::keyName (lyr::keyTonic (originalKey), lyr::keyIsMinor (originalKey));
}

std::string keepButtonText (bool on)
{
    return on ? "Keep listening: on" : "Keep listening";
}

int halfTempoStep (int tempoShift)
{
    // +1 becomes 0, 0 becomes -1, and -1 stays, since max(-1, 0) - 1 = -1.
    return std::max (tempoShift, 0) - 1;
}

int doubleTempoStep (int tempoShift)
{
    // -1 becomes 0, 0 becomes +1, and +1 stays, since min(1, 0) + 1 = 1.
    return std::min (tempoShift, 0) + 1;
}

bool isAudioFileName (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    const auto dot = path.find_last_of ('.');
    // There is no extension when the path has no dot, or when its last dot sits in a folder name,
    // as in "a.b/file".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    // The extension keeps its dot and is lower-cased, so "Song.WAV" matches ".wav".
    const auto extension = lowerCase (path.substr (dot));
    return std::any_of (std::begin (kAudioExtensions), std::end (kAudioExtensions),
                        [&] (const char* e) { return extension == e; });
}

int firstAudioFile (const std::vector<std::string>& paths)
{
    const auto it = std::find_if (paths.begin(), paths.end(), isAudioFileName);
    // The position of the first match, or -1 for an empty list or one with no audio file.
    return it == paths.end() ? -1 : (int)(it - paths.begin());
}
} // namespace view
