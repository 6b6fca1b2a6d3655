/*
 * Renders the flat and gear buttons in their states, once for the dark and once for the light
 * theme, and checks chosen pixels and pixel counts against theme colours. Each test changes the
 * state of one button, snapshots it through draw, saves the image under a name that carries the
 * theme, and then inspects regions by colour distance. The fixture's bool parameter selects the
 * theme. The theme scope member is built from it before any test body reads a theme colour.
 */
#include "Render.h"
#include "ui/look/FlatButton.h"
#include "ui/look/GearButton.h"
#include "ui/look/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using uitest::channelDistance;
using uitest::countNear;

class Buttons : public ::testing::TestWithParam<bool>
{
protected:
    bool light() const { return GetParam(); }
    std::string suffix() const { return uitest::themeName (light()); }

    /** The button drawn in a state, saved under name. */
    static juce::Image draw (juce::Button& button, juce::Button::ButtonState state, const std::string& name)
    {
        // The state is set before the snapshot so that the image shows this state. Each call
        // reuses one button and changes only what differs.
        button.setState (state);
        auto image = uitest::snapshotOnBackground (button);
        uitest::save (image, name);
        return image;
    }

    // Counts accent-tinted pixels over the whole image rather than a region, so an accent outline
    // anywhere in the button is caught. The count is zero when there is none.
    static int countOrangeTint (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += uitest::isOrangeTint (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    uitest::ThemeScope scope{GetParam()};
};

//==============================================================================
TEST_P (Buttons, FlatButtonStates)
{
    FlatButton button ("Mode: Auto");
    button.setSize (170, 46);
    button.fontSize = 14.0f;
    button.chevron = true;

    // These three states are drawn before on is set, so idle, hovered and pressed all show the
    // button off. Only the last snapshot has it on.
    const auto idle = draw (button, juce::Button::buttonNormal, "flat-idle-" + suffix());
    const auto hovered = draw (button, juce::Button::buttonOver, "flat-hovered-" + suffix());
    const auto pressed = draw (button, juce::Button::buttonDown, "flat-pressed-" + suffix());
    button.on = true;
    const auto on = draw (button, juce::Button::buttonNormal, "flat-on-" + suffix());

    // The label box spans x 10 to 134 and the chevron box x 138 to 152 in the 170 by 46 button.
    // Both are judged by counting pixels within a colour distance of 40 or 30 of a theme colour.
    const juce::Rectangle<int> label (10, 6, 125, 34), chevron (138, 16, 15, 14);
    const juce::Point<int> bodyLeft (24, 30); // inside the pill, clear of the label

    EXPECT_LE (channelDistance (idle.getPixelAt (1, 1), theme::background()), 1) << "background";
    EXPECT_EQ (countNear (idle, label, theme::accentText(), 40), 0) << "idle label is not accented";
    EXPECT_GT (countNear (idle, chevron, theme::textSecondary(), 30), 3) << "idle chevron";
    EXPECT_EQ (countOrangeTint (idle), 0) << "idle has no accent outline";

    EXPECT_GT (countOrangeTint (hovered), 40) << "hover outline in the accent";

    // The pressed and the on button must each be more than 0.02 darker in perceived brightness
    // than idle at one body point. Being on therefore shows a sunken well just as being held down
    // does.
    for (const auto* well : {&pressed, &on})
        EXPECT_LT (well->getPixelAt (bodyLeft.x, bodyLeft.y).getPerceivedBrightness(),
                   idle.getPixelAt (bodyLeft.x, bodyLeft.y).getPerceivedBrightness() - 0.02f)
            << "pressed in, darker than the raised body";

    EXPECT_GT (countNear (on, label, theme::accentText(), 40), 15) << "an 'on' label is accented";
    EXPECT_GT (countNear (on, chevron, theme::accentText(), 40), 3) << "an 'on' chevron is accented";
    // Pressing alone must leave the label unaccented, so the accent depends on on and not on the
    // down state.
    EXPECT_EQ (countNear (pressed, label, theme::accentText(), 40), 0) << "merely pressed: not accented";
}

TEST_P (Buttons, FlatButtonChevronPointsDownWhenOffAndUpWhenOn)
{
    FlatButton button ("Details");
    button.setSize (132, 46);
    button.chevron = true;
    const auto off = draw (button, juce::Button::buttonNormal, "flat-chevron-off-" + suffix());
    button.on = true;
    const auto on = draw (button, juce::Button::buttonNormal, "flat-chevron-on-" + suffix());

    // The chevron's centre is 18 pixels left of the body's right end (125): its middle point lies
    // below the centre line when off, above it when on.
    const auto ink = [] (const juce::Image& image, juce::Colour colour, int y0, int y1) {
        // Counts pixels near a colour in a 5-pixel column, x 105 to 109, over rows y0 to y1 - 1.
        // The two bands used are rows 18 to 21 above the centre line and rows 23 to 26 below it.
        return countNear (image, {105, y0, 5, y1 - y0}, colour, 40);
    };
    EXPECT_GT (ink (off, theme::textSecondary(), 23, 27), ink (off, theme::textSecondary(), 18, 22));
    EXPECT_GT (ink (on, theme::accentText(), 18, 22), ink (on, theme::accentText(), 23, 27));
}

//==============================================================================
TEST_P (Buttons, GearHasEightTeethARoundHoleAndAnAccentWhenOn)
{
    GearButton gear;
    gear.setSize (50, 46);
    const auto idle = draw (gear, juce::Button::buttonNormal, "gear-idle-" + suffix());
    const auto hovered = draw (gear, juce::Button::buttonOver, "gear-hovered-" + suffix());
    gear.on = true;
    const auto on = draw (gear, juce::Button::buttonNormal, "gear-on-" + suffix());

    // Eight teeth sit at 45-degree steps on radius 8 around the centre of the 50 by 46 button.
    // Floor rounds toward lower coordinates, so tooth 1 at pi/4 lands on (25 + 5, 23 + 5) = (30,
    // 28) and tooth 3 on (25 - 6, 28) = (19, 28).
    const juce::Point<int> centre (25, 23);
    for (int tooth = 0; tooth < 8; ++tooth)
    {
        const auto angle = (float)tooth * juce::MathConstants<float>::pi / 4.0f;
        const int x = centre.x + (int)std::floor (8.0f * std::cos (angle));
        const int y = centre.y + (int)std::floor (8.0f * std::sin (angle));
        EXPECT_LE (channelDistance (idle.getPixelAt (x, y), theme::textSecondary()), 40) << "tooth " << tooth;
    }
    // The centre pixel must be far from the tooth colour, which shows a hole is cut rather than a
    // solid disc drawn.
    EXPECT_GT (channelDistance (idle.getPixelAt (centre.x, centre.y), theme::textSecondary()), 60) << "hole";
    // (33, 23) is tooth 0, radius 8 straight right of the centre, so the hover and on colours are
    // checked on a tooth itself.
    EXPECT_LE (channelDistance (hovered.getPixelAt (33, 23), theme::text()), 40) << "hovered gear";
    EXPECT_LE (channelDistance (on.getPixelAt (33, 23), theme::accentText()), 40) << "on gear";
}

TEST_P (Buttons, GearKeepsItsSizeInALargeButton)
{
    GearButton gear;
    gear.setSize (120, 120);
    const auto image = draw (gear, juce::Button::buttonNormal, "gear-large-" + suffix());
    // The 120 by 120 button's centre is (60, 60). Ink at radius 8 and none at radius 11 means the
    // gear keeps the radius it has in the 50-pixel button instead of scaling up.
    EXPECT_LE (channelDistance (image.getPixelAt (68, 60), theme::textSecondary()), 40) << "tooth at radius 8";
    EXPECT_GT (channelDistance (image.getPixelAt (71, 60), theme::textSecondary()), 60) << "nothing at radius 11";
}

// Runs with false first, then true. themeName turns each value into the test-name suffix, which
// matches the saved image names.
INSTANTIATE_TEST_SUITE_P (Themes, Buttons, ::testing::Bool(),
                          [] (const auto& info) { return uitest::themeName (info.param); });
} // namespace
