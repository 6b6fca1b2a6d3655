/*
 * Draws the settings card and turns mouse releases into changes of its three public fields.
 * mouseUp tries the appearance row, then the checkbox row, then the two radio rows, and a press
 * method claims the release only when the point lies in its band. paint draws the same bands from
 * the same constants and width helpers, so what is drawn and what is hit stay aligned. Vertical
 * positions are fixed pixels, while row and segment widths follow getWidth().
 */
#include "ui/SettingsPanel.h"
#include "ui/look/Neu.h"
#include "ui/look/Theme.h"

namespace
{
constexpr int kMargin = 18;      // around the card: room for its shadow only
constexpr int kInnerX = 38;      // left edge of every row: the card's x + 20
constexpr int kSegmentsX = 42;   // first segment, inside the well's 4-pixel rim
constexpr int kSegmentSlack = 4; // a segment's hit area is its rectangle widened by this on each side

// The appearance band spans y 58 to 100, the same 42 pixels as the well drawn in paintAppearance.
constexpr int kAppearanceTop = 58, kAppearanceBottom = 100;
// The checkbox band is the 20-pixel height of the box, and it covers the whole row width, so
// pressing the label toggles too.
constexpr int kCheckboxTop = 140, kCheckboxBottom = 160;
constexpr int kRadio1Top = 198, kRadio1Height = 52;
// Row bands run 198 to 250 and 262 to 332, so a press in the 12-pixel gap between them selects
// nothing.
constexpr int kRadio2Top = 262, kRadio2Height = 70;

const char* const kSegmentLabels[] = {"Dark", "Light", "System"};
} // namespace

SettingsPanel::SettingsPanel()
{
    // At this size the card is 300 wide, which gives three 84-pixel segments and rows ending at x
    // 298.
    setSize (336, 354);
}

SettingsPanel::~SettingsPanel() = default;

//==============================================================================
juce::Rectangle<int> SettingsPanel::card() const
{
    // Collapses to zero size rather than going negative when the component is smaller than the two
    // margins.
    return {kMargin, kMargin, juce::jmax (getWidth() - 2 * kMargin, 0), juce::jmax (getHeight() - 2 * kMargin, 0)};
}

int SettingsPanel::segmentWidth() const
{
    // The well is 40 narrower than the card and its rim takes 4 on each side, so 48 comes off
    // before the split into three, truncating; 300 gives 84. The clamp keeps the result at zero or
    // above.
    return (juce::jmax (getWidth() - 2 * kMargin, 48) - 48) / 3;
}

int SettingsPanel::lastSegmentWidth() const
{
    const int t = juce::jmax (getWidth() - 2 * kMargin, 48) - 48;
    // The last segment takes the remainder, so the three always add up to t; for example, t = 253
    // gives 84, 84 and 85.
    return juce::jmax (t - 2 * (t / 3), 0);
}

int SettingsPanel::rowRight() const
{
    // Equals kInnerX plus the well width (card width - 40), which is the right edge of every drawn
    // row: 298 at the default size.
    return card().getWidth() - 2;
}

bool SettingsPanel::hitTest (int x, int y)
{
    // Presses in the shadow margin fall through to whatever lies beneath the panel.
    return card().contains (x, y);
}

//==============================================================================
void SettingsPanel::mouseUp (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    // The three bands never overlap vertically, so at most one method acts, and pressListening's
    // result is not needed.
    if (!pressAppearance (at.x, at.y) && !pressCheckbox (at.x, at.y))
        pressListening (at.x, at.y);
    // Repaints even when no row was hit.
    repaint();
}

bool SettingsPanel::pressAppearance (int x, int y)
{
    // Any point in the band claims the release, even one off every segment, so the later rows are
    // not tried.
    if (x < kInnerX || x >= rowRight() || y < kAppearanceTop || y >= kAppearanceBottom)
        return false;

    // Neighbouring hit areas overlap; the first one not already selected wins, so a press in the
    // overlap always moves the selection.
    const int s = segmentWidth();
    for (int i = 0; i < 3; ++i)
    {
        const int width = i == 2 ? lastSegmentWidth() : s;
        // Segments abut with no gap. With s = 84, segment 0's hit area is 38..130 and segment 1's
        // is 122..214, so x = 128 with appearance 0 skips segment 0 and selects 1.
        const int left = kSegmentsX + i * s - kSegmentSlack;
        // Pressing the already selected segment outside an overlap changes nothing and fires no
        // callback.
        if (i == appearance || x < left || x >= left + width + 2 * kSegmentSlack)
            continue;
        appearance = i;
        if (onAppearance)
            onAppearance (i);
        break;
    }
    return true;
}

bool SettingsPanel::pressCheckbox (int x, int y)
{
    if (x < kInnerX || x >= rowRight() || y < kCheckboxTop || y >= kCheckboxBottom)
        return false;
    // Every press in the band flips the value, so the callback fires on each one.
    detailsOnLaunch = !detailsOnLaunch;
    if (onDetailsOnLaunch)
        onDetailsOnLaunch (detailsOnLaunch);
    return true;
}

bool SettingsPanel::pressListening (int x, int y)
{
    if (x < kInnerX || x >= rowRight())
        return false;

    const bool inRow1 = y >= kRadio1Top && y < kRadio1Top + kRadio1Height;
    const bool inRow2 = y >= kRadio2Top && y < kRadio2Top + kRadio2Height;
    // Only a press on the unselected row acts: row 1 stands for alwaysRun false, so pressing row 2
    // while false sets it true and reports true, while pressing row 1 then does nothing.
    if ((inRow1 && alwaysRun) || (inRow2 && !alwaysRun))
    {
        // The rows are exclusive, so being in row 2 is exactly the new value.
        alwaysRun = inRow2;
        if (onAlwaysRun)
            onAlwaysRun (alwaysRun);
    }
    // Reports a hit even when the row was already selected.
    return inRow1 || inRow2;
}

//==============================================================================
void SettingsPanel::paint (juce::Graphics& g)
{
    // The card goes down first so every section draws on top of it.
    neu::raised (g, card().toFloat(), 22.0f, 0.9f);
    paintAppearance (g);
    paintWindowRow (g);
    paintListening (g);
}

void SettingsPanel::caption (juce::Graphics& g, const char* text, int y)
{
    g.setColour (theme::textSecondary());
    g.setFont (theme::font (10.0f, true));
    // The caption starts at kInnerX in a fixed 200 by 14 box whose top is y.
    g.drawText (text, card().getX() + 20, y, 200, 14, juce::Justification::centredLeft, true);
}

void SettingsPanel::paintAppearance (juce::Graphics& g)
{
    caption (g, "APPEARANCE", 36);
    // The well runs from kInnerX to rowRight, matching the hit band of pressAppearance.
    neu::inset (g, {(float)kInnerX, (float)kAppearanceTop, (float)(card().getWidth() - 40), 42.0f}, 14.0f, false);

    const int s = segmentWidth();
    const auto segment = [&] (int i)
    { return juce::Rectangle<int> (kSegmentsX + i * s, 62, i == 2 ? lastSegmentWidth() : s, 34); };

    // Only the selected segment gets a raised pill, drawn before the labels so the text lies over
    // it.
    neu::raised (g, segment (appearance).toFloat(), 11.0f, 0.45f);
    g.setFont (theme::font (13.0f, true));
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (i == appearance ? theme::accentText() : theme::textSecondary());
        g.drawText (kSegmentLabels[i], segment (i), juce::Justification::centred, true);
    }
}

void SettingsPanel::paintWindowRow (juce::Graphics& g)
{
    caption (g, "WINDOW", 118);

    const float x = (float)kInnerX, y = (float)kCheckboxTop;
    neu::inset (g, {x, y, 20.0f, 20.0f}, 6.0f, false);
    if (detailsOnLaunch)
    {
        g.setColour (theme::accent());
        // The tick is a three-point open line inside the 20-pixel box.
        neu::strokeOpenPath (g, {{x + 5.0f, y + 10.5f}, {x + 8.5f, y + 14.0f}, {x + 15.0f, y + 6.5f}}, 2.4f);
    }

    g.setColour (theme::text());
    g.setFont (theme::font (13.0f, false));
    // The label starts 31 right of the box, like the radio titles, and at the default size ends at
    // 298 = rowRight; the clamp keeps the width at zero or above.
    g.drawText ("Open Details when the window opens", 69, kCheckboxTop, juce::jmax (getWidth() - 2 * kMargin, 71) - 71,
                20, juce::Justification::centredLeft, true);
}

void SettingsPanel::paintListening (juce::Graphics& g)
{
    caption (g, "LISTENING", 176);
    const int rowWidth = card().getWidth() - 40;
    // The first row is the selected one whenever alwaysRun is false.
    radio (g, {kInnerX, kRadio1Top, rowWidth, kRadio1Height}, !alwaysRun, "Only while the window is open",
           "Lowest CPU. Analysis stops when you close Quendrix.");
    radio (g, {kInnerX, kRadio2Top, rowWidth, kRadio2Height}, alwaysRun, "Always, in the background",
           "Keeps listening with the window closed, so the key is ready when you open it. "
           "Uses CPU on this track all the time.");
}

void SettingsPanel::radio (juce::Graphics& g, juce::Rectangle<int> r, bool selected, const char* title,
                           const char* description)
{
    const float x = (float)r.getX(), y = (float)r.getY();
    // round makes this the circle inscribed in the 20-pixel square, so the radius argument has no
    // effect.
    neu::inset (g, {x, y, 20.0f, 20.0f}, 10.0f, true);
    if (selected)
    {
        g.setColour (theme::accent());
        // 5.5 + 4.5 = 10 puts the 9-pixel dot at the centre of the 20-pixel well.
        g.fillEllipse (x + 5.5f, y + 5.5f, 9.0f, 9.0f);
    }

    g.setColour (theme::text());
    g.setFont (theme::font (13.0f, false));
    g.drawText (title, r.getX() + 31, r.getY(), r.getWidth() - 31, 20, juce::Justification::centredLeft, true);

    g.setColour (theme::textSecondary());
    g.setFont (theme::font (11.5f, false));
    // The description fills the row below the title (31 pixels in row 1, 49 in row 2), wrapping to
    // at most three lines and never squeezed horizontally.
    g.drawFittedText (description, r.getX() + 31, r.getY() + 21, r.getWidth() - 31, r.getHeight() - 21,
                      juce::Justification::topLeft, 3, 1.0f);
}
