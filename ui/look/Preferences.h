#pragma once
// The per-user preferences file: the window's appearance and whether the details view opens with the
// window. One file object per process. Per-project settings live in the processor's state instead.
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace prefs
{
/** Keys of the file. "appearance": int, 0 dark, 1 light, 2 or more follow the system. "lightMode":
    bool, the older form (true light), read only while "appearance" is absent. "detailsOnLaunch":
    bool, open the details view when the window opens. */
inline constexpr const char* appearanceKey = "appearance";
inline constexpr const char* lightModeKey = "lightMode";
inline constexpr const char* detailsOnLaunchKey = "detailsOnLaunch";

/** The file's options: application and folder "Quendrix", suffix ".settings", per user, XML. */
juce::PropertiesFile::Options options();

/** Where the file lives. Linux: $XDG_CONFIG_HOME (when it is an absolute path, else ~/.config) +
    Quendrix/Quendrix.settings. macOS: ~/Library/Application Support/Quendrix/Quendrix.settings. */
juce::File location();

/** Owner of the process's file object. A DeletedAtShutdown singleton: JUCE's shutdown (the last
    plug-in instance going away) saves and destroys it while the message thread still runs, never
    the module's static destructors after it. deleteInstance() does the same at once; the next
    prefs::file() then reads the file again. */
class Holder : public juce::DeletedAtShutdown
{
public:
    Holder();
    ~Holder() override;

    juce::PropertiesFile file;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Holder)
    JUCE_DECLARE_NON_COPYABLE (Holder)
};

/** [message thread] The process's preferences, read from location() on first use; never null.
    A missing, unreadable or malformed file leaves every key at its default. */
juce::PropertiesFile* file();

/** [message thread] Sets a value and writes the file at once. A failed write is silent: the value
    stays in memory until the file object goes. */
void store (const juce::String& key, const juce::var& value);

/** [message thread] The stored appearance as it stands: "appearance" when present (any int), else 1
    when "lightMode" is true, else 0. */
int appearanceMode();

/** [message thread] appearanceMode() clamped to 0..2, as the settings panel shows it. */
int displayedAppearance();

/** [message thread] Light for an appearance mode: 1 light, 2 or more the opposite of the system's
    dark mode, anything else dark. */
bool lightForAppearance (int mode);

/** [message thread] The appearance rule: lightForAppearance (appearanceMode()). */
bool resolveAppearance();
} // namespace prefs
