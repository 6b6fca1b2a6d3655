#pragma once
// The two font calls the window needs, written against JUCE 8 and mapped onto JUCE 7 where the
// newer API does not exist yet. Nothing else of the framework is stood in for here.
#include <juce_graphics/juce_graphics.h>

namespace compat
{
/** The default typeface at a height in pixels, with juce::Font style flags (plain, bold, ...). */
inline juce::Font makeFont (float height, int styleFlags)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags));
#else
    return juce::Font (height, styleFlags);
#endif
}

/** The bounds of a line of text set in a font, with its left end at x = 0. */
inline juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringBounds (font, text);
#else
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true);
#endif
}
} // namespace compat
