/*
 * Keeps the process-wide light/dark flag and an optional dark-mode override in function-local
 * statics, and turns a palette pair into a colour by the flag at each call.
 */
#include "ui/look/Theme.h"
#include "ui/look/JuceCompat.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace theme
{
namespace
{
std::optional<bool>& systemDarkOverride()
{
    static std::optional<bool> answer;
    return answer;
}
} // namespace

bool& lightFlag()
{
    static bool light = false;
    return light;
}

juce::Colour pick (juce::uint32 light, juce::uint32 dark)
{
    return juce::Colour (lightFlag() ? light : dark);
}

juce::Font font (float size, bool bold)
{
    return compat::makeFont (size, bold ? juce::Font::bold : juce::Font::plain);
}

bool systemIsDark()
{
    // An empty override falls through to the desktop's own answer.
    if (const auto answer = systemDarkOverride())
        return *answer;
    return juce::Desktop::getInstance().isDarkModeActive();
}

void overrideSystemDarkMode (std::optional<bool> dark)
{
    systemDarkOverride() = dark;
}
} // namespace theme
