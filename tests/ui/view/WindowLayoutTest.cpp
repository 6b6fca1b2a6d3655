#include "ui/view/WindowLayout.h"

#include <gtest/gtest.h>

namespace
{
using view::Box;

struct HeightCase
{
    const char* what;
    int rows;
    bool decidingLine;
    bool detailsOpen;
    int fitHeight;
    int windowHeight;
};

// The box holds 16 px of padding above and below, a 14 px title and 10 px gap, 34 px per row and a
// 46 px deciding-note card after an 8 px gap: every pixel it draws.
const HeightCase kHeights[] = {
    {"no result", 0, false, false, 90, 390},
    {"no result, details open", 0, false, true, 90, 652},
    {"one row", 1, false, false, 90, 390},
    {"three rows", 3, false, false, 158, 430},
    {"three rows and a deciding note", 3, true, false, 212, 484},
    {"three rows and a deciding note, details open", 3, true, true, 212, 746},
    {"one row and a deciding note", 1, true, false, 144, 416},
};

TEST (WindowLayout, HeightsFollowTheFitBoxAndTheDetailsView)
{
    for (const auto& c : kHeights)
    {
        SCOPED_TRACE (c.what);
        const int fit = view::fitBoxHeight (c.rows, c.decidingLine);
        EXPECT_EQ (fit, c.fitHeight);
        const auto layout = view::layoutWindow (fit, c.detailsOpen);
        EXPECT_EQ (layout.height, c.windowHeight);
        EXPECT_EQ (layout.fit, (Box{314, 184, 522, fit}));
        EXPECT_EQ (layout.details.isEmpty(), !c.detailsOpen);
    }
}

TEST (WindowLayout, FitBoxHoldsWhatItDraws)
{
    // Padding, title row, gap, rows and the deciding card add up to the height exactly.
    for (int rows = 1; rows <= 3; ++rows)
    {
        EXPECT_EQ (view::fitBoxHeight (rows, false), 16 + 14 + 10 + rows * 34 + 16);
        EXPECT_EQ (view::fitBoxHeight (rows, true), 16 + 14 + 10 + rows * 34 + 8 + 46 + 16);
    }
}

TEST (WindowLayout, FixedRectanglesAndTheBottomBar)
{
    const auto l = view::layoutWindow (view::fitBoxHeight (3, true), true);
    EXPECT_EQ (l.dial, (Box{44, 72, 230, 230}));
    EXPECT_EQ (l.well, (Box{72, 100, 174, 174}));
    // The stat cards hold their padding (13 above and below), caption, gap, value and sub line.
    EXPECT_EQ (l.stats, (Box{314, 78, 522, 13 + 14 + 2 + 32 + 16 + 13}));
    EXPECT_LE (l.stats.bottom(), l.fit.y);
    EXPECT_EQ (l.hint, (Box{24, 414, 812, 48}));
    EXPECT_EQ (l.details, (Box{24, 474, 812, 250}));
    EXPECT_EQ (l.height, l.details.bottom() + 22);

    const auto closed = view::layoutWindow (view::fitBoxHeight (0, false), false);
    EXPECT_EQ (closed.hint, (Box{24, 320, 812, 48})); // under the dial: b = 302
}

TEST (WindowLayout, SplitsCardsAndPanelsWithASixteenPixelGap)
{
    Box left, right;
    view::splitInTwo ({314, 78, 522, 90}, left, right);
    EXPECT_EQ (left, (Box{314, 78, 253, 90}));
    EXPECT_EQ (right, (Box{583, 78, 253, 90}));
    view::splitInTwo ({24, 474, 811, 250}, left, right); // an odd width: the right half is wider
    EXPECT_EQ (left.w, 397);
    EXPECT_EQ (right, (Box{437, 474, 398, 250}));
}

TEST (WindowLayout, ButtonsFollowTheLayout)
{
    const auto l = view::layoutWindow (view::fitBoxHeight (0, false), true);
    const auto b = view::placeButtons (l, 336, 354);
    EXPECT_EQ (b.mode, (Box{672, 10, 170, 46}));
    EXPECT_EQ (b.gear, (Box{620, 10, 50, 46}));
    EXPECT_EQ (b.settingsCard, (Box{524, 52, 336, 354}));
    EXPECT_EQ (b.details, (Box{17, 321, 132, 46}));
    EXPECT_EQ (b.open, (Box{731, 321, 112, 46}));
    EXPECT_EQ (b.reanalyze, (Box{619, 321, 118, 46})); // overlaps Open file by 6
    EXPECT_EQ (b.dbl, (Box{770, 103, 52, 40}));
    EXPECT_EQ (b.half, (Box{720, 103, 52, 40})); // overlaps ×2 by 2
    ASSERT_TRUE (b.detailRow);
    EXPECT_EQ (b.key, (Box{32, 580, 200, 40}));
    EXPECT_EQ (b.keep, (Box{244, 580, 170, 40}));
    EXPECT_EQ (view::hintLineBox (b, l), (Box{157, 320, 454, 48}));

    EXPECT_FALSE (view::placeButtons (view::layoutWindow (90, false), 336, 354).detailRow);
}
} // namespace
