/*
 * Builds the relief out of JUCE drop shadows. raised casts a dark shadow down-right and a light
 * glint up-left from the panel, then covers their inner part with a gradient fill and a hairline.
 * inset fills the well, then casts the same pair from a frame that has the shape as a hole,
 * clipped to the shape, so they fall inside it. Each call reads theme::lightFlag() when it draws.
 */
#include "ui/look/Neu.h"
#include "ui/look/Theme.h"

#include <cmath>

namespace neu
{
namespace
{
/** Shadow sizes scaled by depth, rounded half away from zero. */
int scaled (float pixels, float depth)
{
    // For example, depth 0.45 turns 18 into 8.1 and then 8, and turns 8 into 3.6 and then 4.
    return (int)std::lround (pixels * depth);
}

void dropShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius, int dx, int dy)
{
    juce::DropShadow (colour, radius, {dx, dy}).drawForPath (g, path);
}

juce::ColourGradient raisedGradient (juce::Rectangle<float> r)
{
    const bool light = theme::lightFlag();
    const juce::Colour base (0xFF2C2F35);
    const auto from = light ? juce::Colours::white : base.brighter (0.09f);
    const auto to = light ? juce::Colour (0xFFEEECEC) : base.darker (0.1f);
    // The gradient runs diagonally from r's top-left to its bottom-right.
    return juce::ColourGradient (from, r.getTopLeft(), to, r.getBottomRight(), false);
}

/** A large rectangle with the shape as a hole: its shadows fall only inside the shape. */
juce::Path frameAround (juce::Rectangle<float> r, const juce::Path& shape)
{
    juce::Path frame;
    // 60 pixels of frame beyond r exceed the inset's 14-pixel blur and 6-pixel offset, so the
    // shadow's edge never shows; the clamps guard against negative sizes.
    frame.addRectangle (r.getX() - 60.0f, r.getY() - 60.0f, juce::jmax (0.0f, r.getWidth() + 120.0f),
                        juce::jmax (0.0f, r.getHeight() + 120.0f));
    frame.addPath (shape);
    // Even-odd filling turns the added shape into the frame's hole.
    frame.setUsingNonZeroWinding (false);
    return frame;
}
} // namespace

void raised (juce::Graphics& g, juce::Rectangle<float> r, float radius, float depth)
{
    const bool light = theme::lightFlag();
    juce::Path panel;
    panel.addRoundedRectangle (r, radius);

    // At depth 1 the dark shadow has blur 18 and offset (8, 8), and the glint below has blur 15
    // and offset (-6, -6).
    dropShadow (g, panel, theme::shadow().withAlpha (light ? 0.42f : 0.8f), scaled (18.0f, depth), scaled (8.0f, depth),
                scaled (8.0f, depth));
    dropShadow (g, panel, juce::Colours::white.withAlpha (light ? 0.95f : 0.075f), scaled (15.0f, depth),
                -scaled (6.0f, depth), -scaled (6.0f, depth));

    // The fill covers the part of both shadows that lies under the panel, leaving only their outer
    // halo.
    g.setGradientFill (raisedGradient (r));
    g.fillPath (panel);

    g.setColour (light ? juce::Colour (0x0F000000) : juce::Colours::white.withAlpha (0.04f));
    g.strokePath (panel, juce::PathStrokeType (1.0f));
}

void inset (juce::Graphics& g, juce::Rectangle<float> r, float radius, bool round)
{
    const bool light = theme::lightFlag();
    juce::Path shape;
    if (round)
        shape.addEllipse (r);
    else
        shape.addRoundedRectangle (r, radius);

    g.setColour (theme::well());
    // The well is filled before the clip is narrowed.
    g.fillPath (shape);

    juce::Graphics::ScopedSaveState saved (g);
    // Only the inside of the shape can receive the frame's shadows.
    g.reduceClipRegion (shape);
    const auto frame = frameAround (r, shape);
    // The dark shadow is strengthened in the dark theme and softened in the light one.
    const float k = light ? 0.75f : 1.18f;
    // Shifted down-right, the frame's shadow lands along the shape's inner top and left edges; the
    // glint below lands along the bottom and right.
    dropShadow (g, frame, theme::shadow().withAlpha ((light ? 0.42f : 0.8f) * k), 14, 6, 6);
    dropShadow (g, frame, juce::Colours::white.withAlpha (light ? 0.95f : 0.06525f), 10, -4, -4);
}

void orangeFill (juce::Graphics& g, juce::Path shape, juce::Rectangle<float> r, bool glow)
{
    // The glow is drawn first and 4 pixels low, so it peeks out below the fill.
    if (glow)
        dropShadow (g, shape, theme::accent().withAlpha (0.38f), 14, 0, 4);

    g.setGradientFill (juce::ColourGradient (theme::accent().brighter (0.08f), r.getTopLeft(), theme::accentDeep(),
                                             r.getBottomRight(), false));
    g.fillPath (shape);
}

void strokeOpenPath (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float width)
{
    juce::Path line;
    bool first = true;
    for (const auto& p : points)
    {
        if (first)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
        first = false;
    }
    // An empty list strokes an empty path, and a single point gives a path with no segments.
    g.strokePath (line, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace neu
