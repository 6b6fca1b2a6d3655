/*
 * Keeps one juce::PropertiesFile per process, created lazily through the Holder singleton, plus
 * the rules for reading the appearance. options and location fix the file and its path. store
 * writes each change through at once. The appearance functions build on one another: the stored
 * mode with its fallback to the older key, then clamping for display, then the mapping to light or
 * dark.
 */
#include "ui/look/Preferences.h"
#include "ui/look/Theme.h"

namespace prefs
{
juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Quendrix";
    o.folderName = "Quendrix";
    o.filenameSuffix = ".settings";
    o.osxLibrarySubFolder = "Application Support";
    o.millisecondsBeforeSaving = 300; // a fallback only: store() writes at once
    return o;
}

juce::File location()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE would put the folder straight into the home folder; the XDG place is where users look.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // An empty or relative value falls back to ~/.config.
    const auto base = juce::File::isAbsolutePath (xdg)
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile ("Quendrix").getChildFile ("Quendrix.settings");
#else
    return options().getDefaultFile();
#endif
}

// Passing location() explicitly is what makes the Linux path override the options' default.
Holder::Holder() : file (location(), options()) {}

Holder::~Holder()
{
    // Writes any change still pending before the object goes.
    file.saveIfNeeded();
    // Clears the singleton pointer so a later getInstance() builds a fresh Holder.
    clearSingletonInstance();
}

JUCE_IMPLEMENT_SINGLETON (Holder)

juce::PropertiesFile* file()
{
    return &Holder::getInstance()->file;
}

void store (const juce::String& key, const juce::var& value)
{
    auto* f = file();
    f->setValue (key, value);
    // Writing now rather than on the options' save timer.
    f->saveIfNeeded();
}

int appearanceMode()
{
    const auto* f = file();
    // "appearance" wins whenever present, so "lightMode" is read only as a fallback: absent
    // appearance with lightMode true gives 1.
    if (f->containsKey (appearanceKey))
        return f->getIntValue (appearanceKey, 0);
    return f->getBoolValue (lightModeKey, false) ? 1 : 0;
}

int displayedAppearance()
{
    // For example, 5 shows as 2 and -1 as 0.
    return juce::jlimit (0, 2, appearanceMode());
}

bool lightForAppearance (int mode)
{
    // A negative mode, like 0, falls through to dark.
    if (mode >= 2)
        return !theme::systemIsDark();
    return mode == 1;
}

bool resolveAppearance()
{
    return lightForAppearance (appearanceMode());
}
} // namespace prefs
