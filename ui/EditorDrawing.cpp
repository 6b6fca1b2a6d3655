/*
 * Small drawing helpers shared by the window's paint code: they turn view-layer values (UTF-8
 * strings, layout boxes, tones) into JUCE types and pick palette colours through the theme, so
 * each caller gets the same caption style and key hues.
 */
#include "ui/EditorDrawing.h"
#include "analysis/core/KeyIndex.h"
#include "ui/look/Theme.h"

namespace editor
{
juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int)text.size());
}

juce::Rectangle<int> toRect (view::Box b)
{
    return {b.x, b.y, b.w, b.h};
}

void caption (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text, juce::Justification justification)
{
    g.setColour (theme::textSecondary());
    g.setFont (theme::font (10.0f, true));
    g.drawText (text.toUpperCase(), r, justification, false);
}

juce::Colour keyColour (int tonic, bool minor)
{
    // Multiplying by 7 orders the twelve tonics along the circle of fifths before dividing by
    // twelve, so the hue follows fifths rather than keyboard order.
    const float hue = (float)lyr::pitchClass (7 * tonic) / 12.0f;
    return juce::Colour::fromHSV (hue, minor ? 0.4f : 0.5f, 0.92f, 1.0f);
}

juce::Colour toneColour (view::Tone tone)
{
    switch (tone)
    {
        case view::Tone::Accent:
            return theme::accentText();
        case view::Tone::Amber:
            return theme::amber();
        case view::Tone::Secondary:
            break;
    }
    return theme::textSecondary();
}

juce::Colour themed (juce::uint32 light, juce::uint32 dark)
{
    return theme::pick (light, dark);
}

juce::Colour emptyFill()
{
    return themed (0xFFD2CCCC, 0xFF111316);
}
} // namespace editor
