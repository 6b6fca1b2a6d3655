/*
 * Checks the custom look-and-feel in both themes: the colours it copies from the theme into popup
 * menus and tooltips, the sizes it reports for menu items, and a drawn menu inspected pixel by
 * pixel. Each test builds its own look-and-feel object after the fixture's theme scope is set from
 * the bool parameter. One test flips the theme flag and calls refresh to show that the colours
 * follow the flag in force at refresh.
 */
#include "Render.h"
#include "ui/look/QuenLookAndFeel.h"
#include "ui/look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using uitest::channelDistance;
using uitest::countNear;

class LookAndFeel : public ::testing::TestWithParam<bool>
{
protected:
    bool light() const { return GetParam(); }
    uitest::ThemeScope scope{GetParam()};
};

TEST_P (LookAndFeel, RefreshCopiesTheThemeIntoMenuAndTooltipColours)
{
    QuenLookAndFeel lnf;
    // Each row pairs a colour id with the theme colour it must hold. The popup background is the
    // surface at 0.99 alpha; every other entry is a theme colour unchanged.
    const struct
    {
        int id;
        juce::Colour expected;
    } rows[] = {
        {juce::PopupMenu::backgroundColourId, theme::surface().withAlpha (0.99f)},
        {juce::PopupMenu::textColourId, theme::text()},
        {juce::PopupMenu::headerTextColourId, theme::textSecondary()},
        {juce::PopupMenu::highlightedTextColourId, theme::text()},
        {juce::TooltipWindow::backgroundColourId, theme::surface()},
        {juce::TooltipWindow::textColourId, theme::text()},
        {juce::TooltipWindow::outlineColourId, theme::textFaint()},
    };
    for (const auto& row : rows)
        EXPECT_EQ (lnf.findColour (row.id), row.expected) << std::hex << row.id;

    // Built in one theme, refreshed in the other: follows the flag.
    theme::lightFlag() = !light();
    // The check below compares against theme::text() under the flipped flag, so the object must
    // follow the flag it sees at refresh, not the one it was built with.
    lnf.refresh();
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::textColourId), theme::text());
}

TEST_P (LookAndFeel, MenuSizes)
{
    QuenLookAndFeel lnf;
    int w = 0, h = 0;
    // A separator, marked by the second argument true, must be 9 high even though the standard
    // height passed is 24. This matches the 9-pixel separator row drawn in the menu test.
    lnf.getIdealPopupMenuItemSize ({}, true, 24, w, h);
    EXPECT_EQ (h, 9);

    int baseWidth = 0, baseHeight = 0;
    // The qualified call skips the override and returns the base width for the same text. This
    // shows the override adds exactly 26 pixels of width while fixing the height at 30.
    lnf.juce::LookAndFeel_V4::getIdealPopupMenuItemSize ("Instrument", false, 24, baseWidth, baseHeight);
    lnf.getIdealPopupMenuItemSize ("Instrument", false, 24, w, h);
    EXPECT_EQ (h, 30);
    EXPECT_EQ (w, baseWidth + 26);

    EXPECT_EQ (lnf.getPopupMenuBorderSize(), 8);
    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), 13.5f);
}

/** A menu as the analysis-mode menu shows it: header, a ticked, a highlighted and an inactive item,
    a separator and an item with a submenu. */
TEST_P (LookAndFeel, DrawsTheMenuInTheTheme)
{
    QuenLookAndFeel lnf;
    // Rows stack without gaps from y 8, below the 8-pixel border: the header is 24 high, items 30
    // and the separator 9. The submenu row therefore ends at y 161, inside the 170-high image.
    const juce::Rectangle<int> header (8, 8, 204, 24), ticked (8, 32, 204, 30), highlighted (8, 62, 204, 30),
        inactive (8, 92, 204, 30), separator (8, 122, 204, 9), submenu (8, 131, 204, 30);

    const auto image = uitest::drawOnBackground (
        220, 170,
        [&] (juce::Graphics& g)
        {
            lnf.drawPopupMenuBackground (g, 220, 170);
            lnf.drawPopupMenuSectionHeader (g, header, "Analysis mode");
            const auto item =
                [&] (juce::Rectangle<int> r, bool sep, bool active, bool high, bool tick, bool sub, const char* text)
            { lnf.drawPopupMenuItem (g, r, sep, active, high, tick, sub, text, {}, nullptr, nullptr); };
            item (ticked, false, true, false, true, false, "Auto");
            item (highlighted, false, true, true, false, false, "Full Mix");
            item (inactive, false, false, false, false, false, "Vocal");
            item (separator, true, true, false, false, false, "");
            item (submenu, false, true, false, false, true, "Major");
        });
    uitest::save (image, "menu-" + uitest::themeName (light()));

    EXPECT_LE (channelDistance (image.getPixelAt (200, 160), theme::surface()), 2) << "menu surface";
    EXPECT_GT (countNear (image, {20, 8, 120, 24}, theme::textSecondary(), 40), 10) << "section header";

    // Ticked: bold accent text and an accent tick 18 pixels from the item's right end.
    EXPECT_GT (countNear (image, {22, 33, 60, 28}, theme::accentText(), 40), 10) << "ticked text";
    EXPECT_GT (countNear (image, {185, 39, 14, 12}, theme::accent(), 40), 5) << "tick";

    // The highlighted row is judged by darkness against the surface, not by a colour. It must also
    // carry no accent text, which keeps highlight and tick distinct.
    EXPECT_LT (image.getPixelAt (150, 77).getPerceivedBrightness(), theme::surface().getPerceivedBrightness() - 0.02f)
        << "highlight is a pressed-in well";
    EXPECT_EQ (countNear (image, {22, 63, 80, 28}, theme::accentText(), 40), 0) << "an unticked item is not accented";

    EXPECT_GT (countNear (image, {22, 93, 60, 28}, theme::textFaint(), 30), 5) << "inactive text";
    // At least six pixels must lie within 30 of the faint colour, while none of the inactive label
    // may come within 20 of the full text colour.
    EXPECT_EQ (countNear (image, {22, 93, 60, 28}, theme::text(), 20), 0) << "inactive text is faint";

    // (110, 126) lies partway down the 9-pixel separator row, which starts at y 122.
    EXPECT_GT (channelDistance (image.getPixelAt (110, 126), theme::surface()), 8) << "separator line";
    EXPECT_GT (countNear (image, {186, 139, 12, 14}, theme::textSecondary(), 40), 3) << "submenu arrow";
}

INSTANTIATE_TEST_SUITE_P (Themes, LookAndFeel, ::testing::Bool(),
                          [] (const auto& info) { return uitest::themeName (info.param); });
} // namespace
