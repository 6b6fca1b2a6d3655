/*
 * Draws each neu helper alone on a plain background in both themes and checks the result at chosen
 * pixels. The helpers covered are the raised panel's gradient and shadow, the rectangular and
 * round inset wells, and the orange fill with and without its glow. Each image is saved under a
 * file name that carries the theme. The bool parameter picks the theme through the fixture's theme
 * scope, so every expectation is read from theme colours while the test runs.
 */
#include "ui/look/Neu.h"
#include "Render.h"
#include "ui/look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using uitest::channelDistance;

/** Each drawing helper on its own, in both themes. */
class Neu : public ::testing::TestWithParam<bool>
{
protected:
    bool light() const { return GetParam(); }
    uitest::ThemeScope scope{GetParam()};
};

TEST_P (Neu, RaisedPanelSitsOnTheBackgroundWithItsShadow)
{
    // The panel is placed 40 pixels from the image's left and 30 from its top, which leaves room
    // on every side for its shadow.
    const juce::Rectangle<float> panel (40, 30, 120, 80);
    const auto image =
        uitest::drawOnBackground (200, 150, [&] (juce::Graphics& g) { neu::raised (g, panel, 20, 1.0f); });
    uitest::save (image, "neu-raised-" + uitest::themeName (light()));

    EXPECT_LE (channelDistance (image.getPixelAt (2, 2), theme::background()), 1) << "background";

    // The expected centre colour is halfway between the gradient's two end colours, which differ
    // by theme. A tolerance of 3 allows for rendering.
    const juce::Colour base (0xFF2C2F35);
    const auto middle = light() ? juce::Colours::white.interpolatedWith (juce::Colour (0xFFEEECEC), 0.5f)
                                : base.brighter (0.09f).interpolatedWith (base.darker (0.1f), 0.5f);
    EXPECT_LE (channelDistance (image.getPixelAt (100, 70), middle), 3) << "the panel's gradient at its centre";

    // (150, 116) lies within the panel's width but 6 pixels below its bottom edge at y 110, where
    // only the shadow falls.
    const auto belowRight = image.getPixelAt (150, 116);
    EXPECT_LT (belowRight.getPerceivedBrightness(), theme::background().getPerceivedBrightness() - 0.03f)
        << "the dark shadow below right";
}

TEST_P (Neu, InsetIsAWellDarkenedAlongItsTopLeftAndKeepsTheClip)
{
    const juce::Rectangle<float> well (40, 30, 120, 80);
    const auto image = uitest::drawOnBackground (200, 150,
                                                 [&] (juce::Graphics& g)
                                                 {
                                                     neu::inset (g, well, 14, false);
                                                     // This square is drawn after the inset and outside
                                                     // the well. If the graphics were still clipped to
                                                     // the well, the blue square would not appear, and
                                                     // the check at (4, 4) would fail.
                                                     g.setColour (juce::Colours::blue);
                                                     g.fillRect (0, 0, 8, 8); // outside the well
                                                 });
    uitest::save (image, "neu-inset-" + uitest::themeName (light()));

    EXPECT_LE (channelDistance (image.getPixelAt (100, 70), theme::well()), 3) << "the well's fill";
    // (100, 33) lies 3 pixels inside the well's top edge at y 30, within the inner shadow. It must
    // be more than 0.03 darker than the plain well fill.
    EXPECT_LT (image.getPixelAt (100, 33).getPerceivedBrightness(), theme::well().getPerceivedBrightness() - 0.03f)
        << "the inner shadow along the top";
    EXPECT_LE (channelDistance (image.getPixelAt (190, 140), theme::background()), 1) << "nothing outside";
    EXPECT_EQ (image.getPixelAt (4, 4), juce::Colours::blue) << "the clip was left reduced";
}

TEST_P (Neu, RoundInsetFillsOnlyTheEllipse)
{
    const auto image = uitest::drawOnBackground (120, 120,
                                                 [] (juce::Graphics& g) {
                                                     neu::inset (g, {20, 20, 80, 80}, 0, true);
                                                 });
    uitest::save (image, "neu-inset-round-" + uitest::themeName (light()));

    EXPECT_LE (channelDistance (image.getPixelAt (60, 60), theme::well()), 3) << "centre";
    // (23, 23) lies inside the 80-pixel bounding square but about 52 pixels from the centre (60,
    // 60). That is beyond the circle's radius of 40, so the pixel must stay background.
    EXPECT_LE (channelDistance (image.getPixelAt (23, 23), theme::background()), 1) << "corner outside the circle";
}

TEST_P (Neu, OrangeFillIsTheAccentGradientOverItsGlow)
{
    const juce::Rectangle<float> bar (40, 40, 120, 24);
    juce::Path shape;
    shape.addRoundedRectangle (bar, 12);
    const auto image =
        uitest::drawOnBackground (200, 100, [&] (juce::Graphics& g) { neu::orangeFill (g, shape, bar, true); });
    // The same shape is drawn a second time with the glow flag false, so the glow's effect can be
    // isolated by comparing the two images at one point.
    const auto flat =
        uitest::drawOnBackground (200, 100, [&] (juce::Graphics& g) { neu::orangeFill (g, shape, bar, false); });
    uitest::save (image, "neu-orange-" + uitest::themeName (light()));

    // Three points run along the bar from upper left to lower right, all inside the rounded
    // rectangle spanning x 40 to 160 and y 40 to 64.
    for (const auto& p : {juce::Point<int> (60, 45), juce::Point<int> (100, 52), juce::Point<int> (140, 60)})
        EXPECT_TRUE (uitest::isOrange (image.getPixelAt (p.x, p.y))) << p.toString();
    EXPECT_GT (image.getPixelAt (50, 44).getPerceivedBrightness(), image.getPixelAt (150, 60).getPerceivedBrightness())
        << "brighter at the top left";

    // Below the bar: the glow tints the background orange; without it the background stays.
    const auto glow = image.getPixelAt (100, 70);
    const auto background = theme::background();
    // (100, 70) is 6 pixels below the bar's bottom edge. There the glow must raise red over blue
    // by more than 8 compared with the background.
    EXPECT_GT (glow.getRed() - glow.getBlue(), background.getRed() - background.getBlue() + 8) << "the glow";
    EXPECT_LE (channelDistance (flat.getPixelAt (100, 70), background), 1) << "no glow asked for";
}

INSTANTIATE_TEST_SUITE_P (Themes, Neu, ::testing::Bool(),
                          [] (const auto& info) { return uitest::themeName (info.param); });
} // namespace
