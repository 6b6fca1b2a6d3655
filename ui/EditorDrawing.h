#pragma once
// Small pieces the window's drawing files share: text from the plain view functions, the caption
// style, the hue of a key and the colour of a status tone. [message thread]
#include "ui/view/WindowLayout.h"
#include "ui/view/WindowState.h"

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace editor
{
/** A UTF-8 text of the view functions as a juce::String. */
juce::String utf8 (const std::string& text);

/** A layout box as a JUCE rectangle. */
juce::Rectangle<int> toRect (view::Box b);

/** A small upper-case label in the secondary text colour, bold 10, not cut short. */
void caption (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text, juce::Justification justification);

/** A key's colour: its place on the circle of fifths as the hue, so neighbouring keys get
    neighbouring hues; minor keys a little paler. */
juce::Colour keyColour (int tonic, bool minor);

/** The palette colour of a status tone. */
juce::Colour toneColour (view::Tone tone);

/** Light or dark value of a colour used in one spot only. */
juce::Colour themed (juce::uint32 light, juce::uint32 dark);

/** The filler of empty tracks and bars: the dial's track, an empty strip, bars without a result. */
juce::Colour emptyFill();
} // namespace editor
