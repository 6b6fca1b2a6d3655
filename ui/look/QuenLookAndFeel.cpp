/*
 * Draws popup menus as a rounded, themed card with a thin outline, an inset highlight under the
 * hovered item, and hand-stroked ticks and submenu arrows, and sets the sizes of their items. Most
 * colours are read from the theme at each paint. The colour ids that JUCE reads for itself are
 * copied in by refresh, which the constructor runs once. It must be called again after the theme
 * flag changes, so that menus and tooltips follow the new theme.
 */
#include "ui/look/QuenLookAndFeel.h"
#include "ui/look/Neu.h"
#include "ui/look/Theme.h"

namespace
{
// The fill and the outline use the same radius, so their corners line up.
constexpr float kMenuCornerRadius = 14.0f;

// A disabled item is faint whether or not it is ticked. An enabled ticked item uses the accent
// text colour, and any other uses the primary text colour.
juce::Colour itemTextColour (bool isActive, bool isTicked)
{
    if (!isActive)
        return theme::textFaint();
    return isTicked ? theme::accentText() : theme::text();
}
} // namespace

QuenLookAndFeel::QuenLookAndFeel()
{
    refresh();
}

QuenLookAndFeel::~QuenLookAndFeel() = default;

void QuenLookAndFeel::refresh()
{
    // These ids hold the theme as it was at the last refresh, not the flag as it is now. The
    // background is kept just short of opaque.
    setColour (juce::PopupMenu::backgroundColourId, theme::surface().withAlpha (0.99f));
    setColour (juce::PopupMenu::textColourId, theme::text());
    setColour (juce::PopupMenu::headerTextColourId, theme::textSecondary());
    setColour (juce::PopupMenu::highlightedTextColourId, theme::text());
    setColour (juce::TooltipWindow::backgroundColourId, theme::surface());
    setColour (juce::TooltipWindow::textColourId, theme::text());
    setColour (juce::TooltipWindow::outlineColourId, theme::textFaint());
}

void QuenLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Without a compositor the menu's window is opaque: its corners would show white around the card.
    if (!juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll (theme::surface());
    // The card's fill and outline follow the theme at every paint, not the colour ids set by
    // refresh.
    g.setColour (theme::surface());
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, kMenuCornerRadius);
    g.setColour (theme::outline());
    // The outline is inset by half a pixel so the 1-pixel line falls on whole pixels. jmax keeps
    // the width and height from going negative for a zero-sized menu.
    g.drawRoundedRectangle (0.5f, 0.5f, (float)juce::jmax (0, width - 1), (float)juce::jmax (0, height - 1),
                            kMenuCornerRadius, 1.0f);
}

void QuenLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String&, const juce::Drawable*,
                                         const juce::Colour*)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (isSeparator)
    {
        g.setColour (theme::textFaint().withAlpha (0.35f));
        // A 1-pixel line at mid height with 10 pixels of margin on each side. An area narrower
        // than 20 pixels gives a width of 0.
        g.fillRect (x + 10, y + h / 2, juce::jmax (0, w - 20), 1);
        return;
    }

    // The row less 2 pixels at each side and 1 above and below. The highlight and the tick and
    // arrow centre are taken from it.
    const juce::Rectangle<int> r (x + 2, y + 1, juce::jmax (0, w - 4), juce::jmax (0, h - 2));
    // A disabled item gets no highlight, even under the mouse.
    if (isHighlighted && isActive)
        neu::inset (g, r.toFloat(), 10.0f, false);

    g.setColour (itemTextColour (isActive, isTicked));
    g.setFont (theme::font (13.5f, isTicked));
    // The text starts 14 pixels in and stops 36 pixels before the right edge, which leaves room
    // for the tick or arrow. Longer text is cut with an ellipsis.
    g.drawText (text, x + 14, y + 1, juce::jmax (0, w - 50), juce::jmax (0, h - 2), juce::Justification::centredLeft,
                true);

    // Tick and submenu arrow share one centre near the right end.
    const float cx = (float)(r.getX() + r.getWidth() - 18);
    // For a 200 by 30 row at 0, 0: r starts at x 2 and is 196 wide, so cx = 2 + 196 - 18 = 180 and
    // cy = 1 + 28 / 2 = 15.
    const float cy = (float)(r.getY() + r.getHeight() / 2);
    if (isTicked)
    {
        g.setColour (theme::accent());
        // A three-point check mark centred on cx, cy.
        neu::strokeOpenPath (g, {{cx - 5.0f, cy}, {cx - 1.5f, cy + 3.5f}, {cx + 5.0f, cy - 4.0f}}, 2.0f);
    }
    if (hasSubMenu)
    {
        g.setColour (theme::textSecondary());
        // A right-pointing chevron on the same centre, so an item with both a tick and a submenu
        // has the chevron drawn over the tick.
        neu::strokeOpenPath (g, {{cx - 2.0f, cy - 4.5f}, {cx + 2.5f, cy}, {cx - 2.0f, cy + 4.5f}}, 2.0f);
    }
}

void QuenLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  const juce::String& sectionName)
{
    g.setColour (theme::textSecondary());
    g.setFont (theme::font (10.0f, true));
    // An upper-case caption 12 pixels in from each side, sitting on the bottom of its area.
    g.drawText (sectionName.toUpperCase(), area.getX() + 12, area.getY(), juce::jmax (0, area.getWidth() - 24),
                juce::jmax (0, area.getHeight()), juce::Justification::bottomLeft, true);
}

juce::Font QuenLookAndFeel::getPopupMenuFont()
{
    // The same size as the plain item text in drawPopupMenuItem. Ticked items are drawn bold at
    // this size.
    return theme::font (13.5f, false);
}

void QuenLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                 int& idealWidth, int& idealHeight)
{
    // The base call supplies the width measured from the text. Its height is then replaced by
    // fixed heights, and the width grows by 26 pixels.
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    idealHeight = isSeparator ? 9 : 30;
    idealWidth += 26;
}

int QuenLookAndFeel::getPopupMenuBorderSize()
{
    // Padding in pixels between the menu window's edge and its items.
    return 8;
}
