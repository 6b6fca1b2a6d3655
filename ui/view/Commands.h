#pragma once
// The texts and numbers behind the window's commands: the analysis-mode and original-key menus'
// item ids, the buttons' texts, the tempo display steps and the audio files a drop or the chooser
// accepts. Plain functions (no JUCE); texts are UTF-8.
#include <optional>
#include <string>
#include <vector>

namespace view
{
/** The analysis modes as the window names them, by mode index 0..4. */
inline constexpr const char* kModeLabels[] = {"Auto", "Full Mix", "Vocal", "Instrument", "Bass"};

/** "Mode: " and the label of mode (clamped to 0..4). */
std::string modeButtonText (int mode);

/** The analysis-mode menu: items 10..14 for the modes 0..4. */
inline constexpr int kFirstModeItem = 10;

/** The mode a menu result chooses; none for a dismissed menu (0) or any other id. */
std::optional<int> modeFromMenu (int itemId);

/** The original-key menu: item 1 for none, 100 + pitch class for the major keys and 200 + pitch class
    for the minor ones. */
inline constexpr int kNoKeyItem = 1;
inline constexpr int kFirstMajorItem = 100;
inline constexpr int kFirstMinorItem = 200;

/** The menu item of a key index 0..23 (-1 none). */
int keyMenuItem (int originalKey);

/** The original key (key index, -1 none) a menu result chooses; none for a dismissed menu or any id
    that is no item. */
std::optional<int> originalKeyFromMenu (int itemId);

/** "Original key: none", or "Original key: " and the key's name, as "Original key: F# Minor". */
std::string keyButtonText (int originalKey);

/** "Keep listening: on" or "Keep listening". */
std::string keepButtonText (bool on);

/** The tempo display after ÷2: from +1 to 0, from 0 to -1, and -1 stays. */
int halfTempoStep (int tempoShift);

/** The tempo display after ×2: from -1 to 0, from 0 to +1, and +1 stays. */
int doubleTempoStep (int tempoShift);

/** The file chooser's patterns: WAV, AIFF, AIFC, MP3 and FLAC. */
inline constexpr const char* kAudioFilePatterns = "*.wav;*.aif;*.aiff;*.aifc;*.mp3;*.flac";

/** A file the window takes for analysis, by its extension in any case. */
bool isAudioFileName (const std::string& path);

/** The index of the first file in a dropped list that the window takes; -1 when none. */
int firstAudioFile (const std::vector<std::string>& paths);
} // namespace view
