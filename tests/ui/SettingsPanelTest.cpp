/*
 * Checks SettingsPanel's size, which points take presses, how one mouse release changes its three
 * settings and when it calls back, and how it is drawn in each theme. releaseAt feeds mouseUp a
 * synthetic event, so no display or real press is needed. RecordingPanel logs every callback as
 * text, and a table of cases gives the state before, the release point, the state after and the
 * one expected call. The look tests run once per theme through a fixture holding a ThemeScope,
 * snapshot the panel, save the image and probe its pixels.
 */
#include "ui/SettingsPanel.h"
#include "Render.h"
#include "ui/look/Theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using uitest::channelDistance;
using uitest::countNear;

/** A release at (x, y) after a press somewhere else: only the release may count. */
void releaseAt (SettingsPanel& panel, int x, int y)
{
    // The press point and time are fixed for every case, so each outcome depends only on the
    // release position.
    const juce::Point<float> at ((float)x, (float)y), pressedAt (170.0f, 300.0f);
    const auto now = juce::Time::getCurrentTime();
    // The panel is both event and originating component, so (x, y) is in panel coordinates; one
    // click and no drag.
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                              juce::MouseInputSource::defaultTiltY, &panel, &panel, now, pressedAt, now, 1, false);
    // mouseUp is called without a mouseDown.
    panel.mouseUp (e);
}

/** A panel that writes each callback into calls. */
struct RecordingPanel
{
    // The lambdas capture this, so a RecordingPanel must stay where it was built; a copy or move
    // would log into the old one.
    RecordingPanel()
    {
        // These strings follow the format of ReleaseCase::call.
        panel.onAppearance = [this] (int a) { calls.push_back ("appearance " + std::to_string (a)); };
        panel.onDetailsOnLaunch = [this] (bool b) { calls.push_back (std::string ("details ") + (b ? "on" : "off")); };
        panel.onAlwaysRun = [this] (bool b) { calls.push_back (std::string ("always ") + (b ? "on" : "off")); };
    }

    SettingsPanel panel;
    std::vector<std::string> calls;
};

TEST (SettingsPanel, IsTheCardSize)
{
    SettingsPanel panel;
    EXPECT_EQ (panel.getWidth(), 336);
    EXPECT_EQ (panel.getHeight(), 354);
}

TEST (SettingsPanel, OnlyTheCardTakesPresses)
{
    SettingsPanel panel;
    // The rows bound the hit area: x 18 to 317 and y 18 to 335 take presses, and (17, 100), (318,
    // 100), (100, 17) and (317, 336) just outside do not.
    const struct
    {
        int x, y;
        bool hit;
    } rows[] = {{10, 100, false},  {330, 100, false}, {18, 18, true},   {318, 100, false}, {317, 335, true},
                {317, 336, false}, {17, 100, false},  {100, 17, false}, {168, 177, true}};
    for (const auto& r : rows)
        EXPECT_EQ (panel.hitTest (r.x, r.y), r.hit) << r.x << ", " << r.y;
}

//==============================================================================
struct State
{
    // Per the case names, appearance 0 is Dark, 1 Light and 2 System.
    int appearance;
    bool details, always;
};

struct ReleaseCase
{
    const char* what;
    State before;
    int x, y;
    State after;
    const char* call; // "" for none
};

constexpr State kDark{0, false, false};
constexpr State kLight{1, false, false};
constexpr State kSystem{2, false, false};

const ReleaseCase kReleaseCases[] = {
    // Appearance: hit areas overlap by 8; a press in an overlap moves the selection.
    {"Dark/Light overlap from Dark", kDark, 125, 80, kLight, "appearance 1"},
    {"Dark/Light overlap from Light", kLight, 125, 80, kDark, "appearance 0"},
    {"Light/System overlap from System", kSystem, 208, 80, kLight, "appearance 1"},
    {"Light/System overlap from Light", kLight, 208, 80, kSystem, "appearance 2"},
    {"the selected segment", kDark, 80, 80, kDark, ""},
    {"System at the row's right end", kDark, 297, 80, kSystem, "appearance 2"},
    {"right of the row", kDark, 298, 80, kDark, ""},
    {"far right of the row", kDark, 300, 80, kDark, ""},
    {"left of the row", kLight, 37, 80, kLight, ""},
    {"Dark at the row's left end", kLight, 38, 80, kDark, "appearance 0"},
    {"top of the row", kDark, 170, 58, kLight, "appearance 1"},
    {"above the row", kDark, 170, 57, kDark, ""},
    {"below the row", kDark, 170, 100, kDark, ""},
    // Checkbox: the whole row, label included.
    {"checkbox label", kDark, 200, 150, {0, true, false}, "details on"},
    {"checkbox label again", {0, true, false}, 200, 150, kDark, "details off"},
    {"checkbox corner", kDark, 38, 140, {0, true, false}, "details on"},
    {"under the checkbox row", kDark, 200, 160, kDark, ""},
    {"between checkbox and listening", kDark, 200, 165, kDark, ""},
    // Listening: only a change calls back.
    {"row 1 while selected", kDark, 100, 220, kDark, ""},
    {"row 2", kDark, 100, 300, {0, false, true}, "always on"},
    {"row 2 while selected", {0, false, true}, 100, 300, {0, false, true}, ""},
    {"row 1 top", {0, false, true}, 100, 198, kDark, "always off"},
    {"gap under row 1", {0, false, true}, 100, 250, {0, false, true}, ""},
    {"row 2 bottom", kDark, 100, 331, {0, false, true}, "always on"},
    {"under row 2", kDark, 100, 332, kDark, ""},
    {"row 2 right of the row", kDark, 298, 300, kDark, ""},
    {"the margin", kDark, 10, 300, kDark, ""},
};

TEST (SettingsPanel, ReleasesChangeOneSettingAndCallBackOnlyOnChange)
{
    // Each case builds a fresh panel, so no state or recorded call carries over between cases.
    for (const auto& c : kReleaseCases)
    {
        SCOPED_TRACE (c.what);
        RecordingPanel rec;
        // The expected list holds only the release's call, so these direct assignments must not
        // call back.
        rec.panel.appearance = c.before.appearance;
        rec.panel.detailsOnLaunch = c.before.details;
        rec.panel.alwaysRun = c.before.always;

        releaseAt (rec.panel, c.x, c.y);

        EXPECT_EQ (rec.panel.appearance, c.after.appearance);
        EXPECT_EQ (rec.panel.detailsOnLaunch, c.after.details);
        EXPECT_EQ (rec.panel.alwaysRun, c.after.always);
        // *c.call is false only for the empty string, which means no callback is expected.
        const std::vector<std::string> expected =
            *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
        EXPECT_EQ (rec.calls, expected);
    }
}

// The callbacks are left empty here. The three releases are the cases "Dark/Light overlap from
// Dark", "checkbox label" and "row 2", so the expected values match those rows of the table when
// the panel starts as kDark.
TEST (SettingsPanel, WithoutCallbacksTheSettingsStillChange)
{
    SettingsPanel panel;
    releaseAt (panel, 125, 80);
    releaseAt (panel, 200, 150);
    releaseAt (panel, 100, 300);
    EXPECT_EQ (panel.appearance, 1);
    EXPECT_TRUE (panel.detailsOnLaunch);
    EXPECT_TRUE (panel.alwaysRun);
}

//==============================================================================
class SettingsPanelLook : public ::testing::TestWithParam<bool>
{
protected:
    bool light() const { return GetParam(); }
    // Built with the fixture before the test body and destroyed after it, so the theme is set for
    // the whole drawing and restored afterwards.
    uitest::ThemeScope scope{GetParam()};
};

TEST_P (SettingsPanelLook, ShowsTheSettingsInTheTheme)
{
    // The drawn segments touch end to end, 84 wide each, while their hit areas overlap by 8.
    const juce::Rectangle<int> segments[] = {{42, 62, 84, 34}, {126, 62, 84, 34}, {210, 62, 84, 34}};
    const juce::Rectangle<int> checkbox (38, 140, 20, 20);
    const juce::Point<int> dot1 (48, 208), dot2 (48, 272);

    // The two states between them cover Light and System, the checkbox on and off, and each
    // listening row selected.
    const State states[] = {{1, true, false}, {2, false, true}};
    for (const auto& state : states)
    {
        SCOPED_TRACE (state.appearance);
        SettingsPanel panel;
        panel.appearance = state.appearance;
        panel.detailsOnLaunch = state.details;
        panel.alwaysRun = state.always;
        const auto image = uitest::snapshotOnBackground (panel);
        // For example, dark theme and System give settings-panel-dark-2.png.
        uitest::save (image, "settings-panel-" + uitest::themeName (light()) + "-" + std::to_string (state.appearance));

        // (2, 350) lies outside the card's hit area, where only the backdrop's fill shows.
        EXPECT_LE (channelDistance (image.getPixelAt (2, 350), theme::background()), 2) << "window background";
        // (300, 190) lies inside the card's hit area.
        const float card = image.getPixelAt (300, 190).getPerceivedBrightness();
        EXPECT_TRUE (light() ? card > 0.9f : card < 0.3f) << "the card is in the theme: " << card;

        for (int i = 0; i < 3; ++i)
        {
            // Only the selected segment may hold the accent text colour: more than 15 pixels there
            // and none in the others.
            const int accented = countNear (image, segments[i], theme::accentText(), 40);
            if (i == state.appearance)
                EXPECT_GT (accented, 15) << "selected segment " << i;
            else
                EXPECT_EQ (accented, 0) << "segment " << i;
        }

        // More than 5 accent pixels in the box count as a drawn tick.
        EXPECT_EQ (countNear (image, checkbox, theme::accent(), 40) > 5, state.details) << "tick";
        // Each dot is probed at one pixel with a tolerance of 3; row 1 is lit when alwaysRun is
        // off and row 2 when it is on.
        EXPECT_EQ (channelDistance (image.getPixelAt (dot1.x, dot1.y), theme::accent()) <= 3, !state.always) << "dot 1";
        EXPECT_EQ (channelDistance (image.getPixelAt (dot2.x, dot2.y), theme::accent()) <= 3, state.always) << "dot 2";
    }
}

// testing::Bool() gives false then true, named dark and light by themeName.
INSTANTIATE_TEST_SUITE_P (Themes, SettingsPanelLook, ::testing::Bool(),
                          [] (const auto& info) { return uitest::themeName (info.param); });
} // namespace
