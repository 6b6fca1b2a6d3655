/*
 * Draws a gear glyph over a round relief. gearPath builds a single closed outline of eight teeth
 * plus a round hole and uses even-odd filling. paintButton chooses a raised or inset disc from the
 * pressed and on states, then colours the gear by on and hover. The disc follows the button's
 * size, while the gear's radii are constants.
 */
#include "ui/look/GearButton.h"
#include "ui/look/Neu.h"
#include "ui/look/Theme.h"

#include <cmath>

namespace
{
// The radius the outline follows between teeth.
constexpr float kRootRadius = 6.9f;
constexpr float kTipRadius = 9.2f;
constexpr float kTipHalfAngle = 0.16493361f;  // radians: each tip spans ±9.45°
constexpr float kFlankHalfAngle = 0.2277655f; // the tip's half angle plus π/50 for the flanks
constexpr float kHoleRadius = 3.0f;

/** Eight teeth around c with a round hole, in pixels whatever the button's size. */
juce::Path gearPath (juce::Point<float> c)
{
    // Angle 0 points right; since y grows downwards, larger angles turn clockwise on screen.
    const auto at = [c] (float radius, float angle)
    { return juce::Point<float> (c.x + radius * std::cos (angle), c.y + radius * std::sin (angle)); };

    juce::Path gear;
    bool first = true;
    for (int i = 0; i < 8; ++i)
    {
        // Teeth sit every π/4, the first pointing right.
        const float theta = (float)i * juce::MathConstants<float>::pi / 4.0f;
        // Five points per tooth: up the leading flank, across the tip, down the trailing flank,
        // then along the root to halfway (π/8) towards the next tooth. The flanks slant because
        // their half angle exceeds the tip's.
        const juce::Point<float> tooth[] = {
            at (kRootRadius, theta - kFlankHalfAngle), at (kTipRadius, theta - kTipHalfAngle),
            at (kTipRadius, theta + kTipHalfAngle), at (kRootRadius, theta + kFlankHalfAngle),
            at (kRootRadius, theta + juce::MathConstants<float>::pi / 8.0f)};
        for (const auto& p : tooth)
        {
            // All 40 points form one subpath.
            if (first)
                gear.startNewSubPath (p);
            else
                gear.lineTo (p);
            first = false;
        }
    }
    // Closing joins the root point at 15π/8 back to the first tooth's leading root point.
    gear.closeSubPath();
    gear.addEllipse (c.x - kHoleRadius, c.y - kHoleRadius, 2.0f * kHoleRadius, 2.0f * kHoleRadius);
    // Even-odd filling makes the inner circle a hole instead of more fill.
    gear.setUsingNonZeroWinding (false);
    return gear;
}
} // namespace

GearButton::GearButton() : juce::Button ("Settings")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Settings");
}

GearButton::~GearButton() = default;

void GearButton::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    // 6 pixels on each side are left for the shadows, and the disc is the largest centred square.
    const auto b = getLocalBounds().reduced (6).toFloat();
    const float s = juce::jmin (b.getWidth(), b.getHeight());
    const auto square = b.withSizeKeepingCentre (s, s);

    // With a radius of half the side, the raised panel is a circle, like the round inset.
    if (!pressed && !on)
        neu::raised (g, square, s / 2.0f, 0.7f);
    else
        neu::inset (g, square, s / 2.0f, true);

    // While on, the gear takes the accent text colour whatever the hover state.
    if (on)
        g.setColour (theme::accentText());
    else
        g.setColour (hovered ? theme::text() : theme::textSecondary());
    g.fillPath (gearPath (square.getCentre()));
}
