/*
 * Places the window's parts at fixed pixel positions: the dial and well on the left, the stat
 * cards and fit box beside them, then a hint row and the optional details panel below whichever of
 * the two columns reaches lower. fitBoxHeight gives the height that layoutWindow takes for the fit
 * box. placeButtons and hintLineBox then read the layout that layoutWindow returned, so
 * layoutWindow must run first.
 */
#include "ui/view/WindowLayout.h"

#include <algorithm>

namespace view
{
namespace
{
// The fit box: 16 pixels of padding above and below, a 14-pixel title and a 10-pixel gap, rows of
// 34, and the deciding-note card of 46 after a gap of 8.
constexpr int kFitPadding = 2 * 16;
constexpr int kFitTitle = 14 + 10;
constexpr int kFitRow = 34;
constexpr int kDecidingCard = 8 + 46;

// The dial and the well share a centre: 44 + 230 / 2 = 72 + 174 / 2 = 159 across, and 72 + 115 =
// 100 + 87 = 187 down.
constexpr Box kDial{44, 72, 230, 230};
constexpr Box kWell{72, 100, 174, 174};
// Tall enough for the cards' padding (13 above and below), caption, gap, value and sub line.
constexpr Box kStats{314, 78, 522, 2 * 13 + 14 + 2 + 32 + 16};
constexpr int kFitTop = 184;
constexpr int kContentLeft = 24, kContentWidth = 812;
} // namespace

int fitBoxHeight (int rows, bool decidingLine)
{
    // At least one row is always reserved. Three rows with a deciding card give 32 + 24 + 102 + 54
    // = 212.
    return kFitPadding + kFitTitle + std::max (rows, 1) * kFitRow + (decidingLine ? kDecidingCard : 0);
}

WindowLayout layoutWindow (int fitHeight, bool detailsOpen)
{
    WindowLayout l;
    l.dial = kDial;
    l.well = kWell;
    l.stats = kStats;
    l.fit = {kStats.x, kFitTop, kStats.w, fitHeight};
    // b is the lower of the fit box's bottom and the dial's bottom. A fit height of 212 gives b =
    // 396, which is past the dial's bottom at 302.
    const int b = std::max (fitHeight + kFitTop, kDial.bottom());
    l.hint = {kContentLeft, b + 18, kContentWidth, 48};
    if (detailsOpen)
    {
        l.details = {kContentLeft, b + 78, kContentWidth, kDetailsHeight};
        // The details panel starts 78 pixels below b. The window ends 350 pixels below b with the
        // panel and 88 without it.
        l.height = b + 350;
    }
    else
    {
        l.height = b + 88;
    }
    return l;
}

void splitInTwo (Box r, Box& left, Box& right)
{
    constexpr int gap = 16;
    // For a width of 301, half is 142 and the right part gets 143, so an odd pixel goes to the
    // right.
    const int half = (r.w - gap) / 2;
    left = {r.x, r.y, half, r.h};
    right = {r.x + half + gap, r.y, r.w - half - gap, r.h};
}

ButtonBounds placeButtons (const WindowLayout& l, int cardWidth, int cardHeight)
{
    ButtonBounds b;
    b.mode = {672, 10, 170, 46};
    b.gear = {b.mode.x - 52, 10, 50, 46};
    b.settingsCard = {kWindowWidth - cardWidth, 52, cardWidth, cardHeight};
    b.details = {l.hint.x - 7, l.hint.y + 1, 132, 46};
    b.open = {l.hint.right() - 105, l.hint.y + 1, 112, 46};
    b.reanalyze = {b.open.x - 112, l.hint.y + 1, 118, 46};
    b.dbl = {l.stats.right() - 66, l.stats.y + l.stats.h / 2 - 20, 52, 40};
    b.half = {b.dbl.x - 50, b.dbl.y, 52, 40};
    // The key and keep buttons are placed only when layoutWindow gave the details panel a box;
    // otherwise they keep their default bounds.
    b.detailRow = !l.details.isEmpty();
    if (b.detailRow)
    {
        b.key = {l.details.x + 8, l.details.bottom() - 50, 200, 40};
        b.keep = {l.details.x + (l.details.w - 16) / 2 - 178, l.details.bottom() - 50, 170, 40};
    }
    return b;
}

Box hintLineBox (const ButtonBounds& buttons, const WindowLayout& l)
{
    const int left = buttons.details.right() + 8;
    // The hint text fits between the details button and the reanalyze button, with 8 pixels on
    // each side. The width is clamped to 0 if the two buttons meet.
    return {left, l.hint.y, std::max (0, buttons.reanalyze.x - 8 - left), l.hint.h};
}
} // namespace view
