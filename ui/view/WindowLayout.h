#pragma once
// The window's fixed layout as plain numbers: no JUCE, so a plain test program checks every
// rectangle. The window is 860 pixels wide; its height follows the box of settings that fit and
// the details view.
namespace view
{
/** A rectangle in window pixels: x to the right, y down. */
struct Box
{
    int x = 0, y = 0, w = 0, h = 0;

    constexpr int right() const { return x + w; }
    constexpr int bottom() const { return y + h; }
    constexpr bool isEmpty() const { return w <= 0 || h <= 0; }
    bool operator== (const Box&) const = default;
};

inline constexpr int kWindowWidth = 860;
inline constexpr int kDetailsHeight = 250;

/** Height of the box of settings that fit for rows key rows (0 counts as the one line that invites
    the user to play) and, when decidingLine, the deciding-note card below them. It holds exactly
    what the box draws: the padding, the title with its gap, 34 per row and the card with its gap. */
int fitBoxHeight (int rows, bool decidingLine);

/** The rectangles that the window draws into. */
struct WindowLayout
{
    Box dial;    // the key dial
    Box well;    // the round key well inside the dial; the only region the meter repaints
    Box stats;   // the two stat cards
    Box fit;     // the box of settings that fit
    Box hint;    // the bottom bar: Details, Re-analyze, Open file and the hint line
    Box details; // the details view; empty while it is closed
    int height = 0;
};

/** The layout for a fit box of fitHeight pixels, with the details view open or closed. */
WindowLayout layoutWindow (int fitHeight, bool detailsOpen);

/** Splits r into two side-by-side halves with a 16-pixel gap; the right half takes the odd pixel.
    The stat cards and the two details panels are split this way. */
void splitInTwo (Box r, Box& left, Box& right);

/** Where the window's buttons and the settings card go. */
struct ButtonBounds
{
    Box mode, gear, details, open, reanalyze, half, dbl;
    Box settingsCard;       // top-left at the right edge under the gear, for the card's size
    bool detailRow = false; // the original-key and keep-listening buttons are shown
    Box key, keep;          // only meaningful with detailRow
};

/** The buttons for a layout, with the settings card of cardWidth x cardHeight. */
ButtonBounds placeButtons (const WindowLayout& layout, int cardWidth, int cardHeight);

/** The hint line's box: between the Details and Re-analyze buttons, in the bottom bar. */
Box hintLineBox (const ButtonBounds& buttons, const WindowLayout& layout);
} // namespace view
