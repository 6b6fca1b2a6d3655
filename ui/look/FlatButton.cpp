/*
 * Paints the pill button in three layers: the body inside bodyOf's margin, the label, and an
 * optional chevron. paintButton passes JUCE's hover and press flags down, and the public on field
 * changes each layer, with pressed and on sharing the inset look. All offsets are fixed pixels, so
 * only the pill's length and height follow the bounds.
 */
#include "ui/look/FlatButton.h"
#include "ui/look/Neu.h"
#include "ui/look/Theme.h"

namespace
{
/** The pill inside the button's bounds; the margin holds the relief's shadows. */
juce::Rectangle<float> bodyOf (juce::Rectangle<int> bounds)
{
    const auto b = bounds.toFloat();
    // 7 pixels come off left and right and 6 off top and bottom for the shadows, clamped at zero
    // for tiny bounds.
    return {b.getX() + 7.0f, b.getY() + 6.0f, juce::jmax (0.0f, b.getWidth() - 14.0f),
            juce::jmax (0.0f, b.getHeight() - 12.0f)};
}
} // namespace

FlatButton::FlatButton (const juce::String& label) : juce::Button (label)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

FlatButton::~FlatButton() = default;

void FlatButton::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    const auto body = bodyOf (getLocalBounds());
    paintBody (g, body, hovered, pressed);
    paintLabel (g, hovered);
    if (chevron)
        paintChevron (g, body);
}

void FlatButton::paintBody (juce::Graphics& g, juce::Rectangle<float> body, bool hovered, bool pressed)
{
    // A radius of half the height makes both ends fully round.
    const float radius = body.getHeight() / 2.0f;
    // The early return means a pressed or latched button gets no hover outline and no rim.
    if (pressed || on)
    {
        neu::inset (g, body, radius, false);
        return;
    }

    // Subtle keeps one low relief; Normal rises from 0.8 to 0.95 under the mouse.
    const float depth = style == Style::Subtle ? 0.55f : (hovered ? 0.95f : 0.8f);
    neu::raised (g, body, radius, depth);

    // Inset by half a pixel so the stroke lies inside the body.
    const juce::Rectangle<float> edge (body.getX() + 0.5f, body.getY() + 0.5f,
                                       juce::jmax (0.0f, body.getWidth() - 1.0f),
                                       juce::jmax (0.0f, body.getHeight() - 1.0f));
    if (hovered)
    {
        g.setColour (theme::accent().withAlpha (0.55f));
        g.drawRoundedRectangle (edge, radius, 1.2f);
    }
    else if (!theme::lightFlag())
    {
        // In the dark theme an idle button gets a faint light rim.
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawRoundedRectangle (edge, radius, 1.0f);
    }
}

void FlatButton::paintLabel (juce::Graphics& g, bool hovered)
{
    if (on)
        g.setColour (theme::accentText());
    else
        g.setColour (hovered ? theme::text() : theme::text().withAlpha (0.92f));
    g.setFont (theme::font (fontSize, true));

    const auto b = getLocalBounds();
    // The label area is inset 10 from the full bounds, not from the body.
    juce::Rectangle<int> area (b.getX() + 10, b.getY(), juce::jmax (0, b.getWidth() - 20), b.getHeight());
    // Reserving up to 14 pixels for the chevron centres the text in what remains.
    if (chevron)
        area.removeFromRight (juce::jmin (14, area.getWidth()));
    // Text too long for the area is cut short with an ellipsis.
    g.drawText (getButtonText(), area, juce::Justification::centred, true);
}

void FlatButton::paintChevron (juce::Graphics& g, juce::Rectangle<float> body)
{
    // Points down while off, up while on.
    const float cx = body.getRight() - 18.0f;
    const float cy = body.getY() + body.getHeight() / 2.0f;
    // d flips the vertical offsets: while off, the points are at cy - 2, cy + 2.5 and cy - 2, a V
    // 9 wide and 4.5 tall.
    const float d = on ? -1.0f : 1.0f;
    g.setColour (on ? theme::accentText() : theme::textSecondary());
    neu::strokeOpenPath (g, {{cx - 4.5f, cy - 2.0f * d}, {cx, cy + 2.5f * d}, {cx + 4.5f, cy - 2.0f * d}}, 2.0f);
}
