// The plug-in window drawn headless in each state a user meets, on a real processor: images go to
// the build folder, and a few pixel probes check each one. Commands are driven through the buttons'
// handlers and the drag-and-drop calls, as JUCE would call them.
#include "Render.h"
#include "WindowFixtures.h"
#include "plugin/LyrProcessor.h"
#include "ui/LyrEditor.h"
#include "ui/look/FlatButton.h"
#include "ui/look/Preferences.h"
#include "ui/look/Theme.h"

#include "analysis/core/KeyIndex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using uitest::countNear;
using uitest::countOrange;

// Builds a key candidate from its tonic, mode and score, with the fourth field left at zero.
lyr::KeyCandidate candidate (int tonic, bool minor, float score)
{
    return {tonic, minor, score, 0.0f};
}

// The tests pair song(false) with a Listening status and song(true) with a Settled one, so the
// flag picks the early or the finished form of the same song result.
lyr::AnalysisResult song (bool ready)
{
    return uitest::songResult (ready);
}

/** A close call between C major and G major: F against F#. */
lyr::AnalysisResult closeCall()
{
    // Starts from the not-ready result, so the window treats it as past the early phase only
    // through the Settled status the tests set. C major leads G major 0.46 to 0.21, and the chroma
    // gives F 0.3 against F# 0.25: the one note that separates the two keys is nearly even, which
    // is what makes this a close call.
    auto r = song (false);
    r.tonic = 0;
    r.minor = false;
    r.candidates = {candidate (0, false, 0.46f), candidate (9, true, 0.3f), candidate (7, false, 0.21f)};
    r.chroma = {1.0f, 0.05f, 0.7f, 0.05f, 0.8f, 0.3f, 0.25f, 0.9f, 0.05f, 0.6f, 0.05f, 0.5f};
    r.hasVocal = true;
    r.vocalPitchClasses = {0.9f, 0.0f, 0.6f, 0.0f, 0.7f, 0.1f, 0.0f, 0.8f, 0.0f, 0.4f, 0.0f, 0.2f};
    return r;
}

// Only direct children are searched, and the match is on a prefix, so "Keep listening" also finds
// the button once it reads "Keep listening: on". Callers that call through the result without an
// ASSERT_NE depend on the button being a direct child.
FlatButton* buttonWithText (juce::Component& editor, const juce::String& prefix)
{
    for (auto* child : editor.getChildren())
        if (auto* b = dynamic_cast<FlatButton*> (child); b != nullptr && b->getButtonText().startsWith (prefix))
            return b;
    return nullptr;
}

/** The first child of the window of type T, null when none. */
template <typename T> T* childOf (juce::Component& editor)
{
    // Like buttonWithText, this looks only at the window's direct children and returns the first
    // match in child order.
    for (auto* child : editor.getChildren())
        if (auto* c = dynamic_cast<T*> (child))
            return c;
    return nullptr;
}

/** A real processor whose analyser never runs: the test sets its atomics and publishes results. */
class Editor : public ::testing::TestWithParam<bool>
{
protected:
    // The preferences singleton and its file are cleared so no earlier test's choices leak in. The
    // appearance is stored before any window exists, so the window is built in the parameter's
    // theme.
    void SetUp() override
    {
        prefs::Holder::deleteInstance();
        prefs::location().deleteFile();
        prefs::store (prefs::appearanceKey, light() ? 1 : 0);
    }

    void TearDown() override
    {
        // The window goes first, while the preferences and theme state it reads still exist. The
        // theme flag and the system dark-mode override are process-wide, so they are put back for
        // the tests that follow.
        editor.reset();
        prefs::Holder::deleteInstance();
        prefs::location().deleteFile();
        theme::lightFlag() = false;
        theme::overrideSystemDarkMode (std::nullopt);
    }

    // true runs the light theme, false the dark.
    bool light() const { return GetParam(); }

    // A new window is built before the assignment destroys the previous one, so the looped tests
    // briefly have two windows on the same processor.
    LyrEditor& open()
    {
        editor = std::make_unique<LyrEditor> (processor);
        return *editor;
    }

    // The result goes straight into the analyser, which the fixture never starts, so nothing
    // replaces it unless a test turns the analysis on.
    void publish (const lyr::AnalysisResult& r) { processor.analyzer.publish (r); }

    // Tests call this before open(), so the window is constructed with the status and seconds
    // already in place.
    void status (lyr::LiveStatus s, double heard)
    {
        processor.analyzer.status = s;
        processor.analyzer.heardSeconds = heard;
    }

    /** The open window drawn, saved as editor-<name>-<theme>.png. */
    juce::Image shoot (const std::string& name)
    {
        // Drawn at scale 1, so the probe rectangles below are in the window's own pixels. For the
        // "ready" test in dark the file is editor-ready-<dark theme name>.
        auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        uitest::save (image, "editor-" + name + "-" + uitest::themeName (light()));
        return image;
    }

    /** Pixels of the area within 40 of the colour. */
    static int near (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour)
    {
        // The tolerance of 40 absorbs anti-aliasing at the edges of text and shapes.
        return countNear (image, area, juce::Colour (colour), 40);
    }

    /** Rows of the column at x, around row y, that keep the colour they have at y: the height of a
        flat surface drawn there. */
    static int flatRows (const juce::Image& image, int x, int y)
    {
        // Rows count as flat while every channel stays within 2 of the pixel at (x, y). A 46-row
        // card with rounded corners therefore yields slightly fewer than 46.
        const auto colour = image.getPixelAt (x, y);
        const auto flat = [&] (int row) { return uitest::channelDistance (image.getPixelAt (x, row), colour) <= 2; };
        int top = y, bottom = y;
        while (top > 0 && flat (top - 1))
            --top;
        while (bottom + 1 < image.getHeight() && flat (bottom + 1))
            ++bottom;
        return bottom - top + 1;
    }

    /** Runs the message loop until done() or 20 s have passed: the analyser's threads run at low
        priority and a busy machine may be slow. */
    static bool waitFor (const std::function<bool()>& done)
    {
        // 2000 turns of 10 ms give the 20 s limit. done() is asked once more after the loop, so a
        // condition that becomes true on the last turn still passes.
        for (int i = 0; i < 2000 && !done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return done();
    }

    LyrProcessor processor;
    std::unique_ptr<LyrEditor> editor;

    // Where things sit in the 860-pixel-wide window.
    const juce::Rectangle<int> well{72, 100, 174, 174}, fitFirstRow{334, 224, 482, 34}, header{24, 40, 330, 22};
    // Lies inside the well (x 72 to 246, y 100 to 274), at x 130 to 190, y 160 to 184.
    const juce::Rectangle<int> dash{130, 160, 60, 24}; // the well's middle above the trace's line
};

// With nothing published the window is 860 by 390. The half-tempo button stays hidden because
// there is no tempo to halve.
TEST_P (Editor, NoResultYetWaitsForAudio)
{
    status (lyr::LiveStatus::Waiting, 0.0);
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 860);
    EXPECT_EQ (e.getHeight(), 390);
    const auto image = shoot ("no-result");
    EXPECT_EQ (countOrange (image, {44, 72, 230, 230}), 0) << "the dial is not lit before a result";
    EXPECT_EQ (countOrange (image, {314, 184, 522, 90}), 0) << "nor the fit box";
    EXPECT_GT (near (image, dash, light() ? 0xFF6B717A : 0xFF5B6068), 60) << "the dash in the well";
    EXPECT_GT (near (image, header, light() ? 0xFF5C626B : 0xFF8E949D), 10) << "the status line";
    EXPECT_FALSE (buttonWithText (e, juce::String::fromUTF8 ("\u00F72"))->isVisible());
}

// Publishing a song result grows the window from 390 to 430 for the three fit rows.
TEST_P (Editor, ListeningEarlyShowsTheSecondsHeard)
{
    publish (song (false));
    status (lyr::LiveStatus::Listening, 12.4);
    auto& e = open();
    EXPECT_EQ (e.getHeight(), 430) << "three rows and no deciding note in the early phase";
    const auto image = shoot ("listening");
    EXPECT_EQ (countOrange (image, well), 0);
    EXPECT_GT (near (image, well, light() ? 0xFF1D2025 : 0xFFF3F4F6), 100) << "\"Listening\" in the well";
    EXPECT_TRUE (buttonWithText (e, juce::String::fromUTF8 ("\u00F72"))->isVisible());
}

// The accent is probed in three places: the tonic's name, the dial, and the first fit row.
TEST_P (Editor, ReadyKeyLightsTheDialWellAndFirstFitRow)
{
    publish (song (true));
    status (lyr::LiveStatus::Settled, 80.0);
    auto& e = open();
    EXPECT_EQ (e.getHeight(), 430); // three rows, no deciding note
    const auto image = shoot ("ready");
    EXPECT_GT (uitest::tonicNamePixels (image), 150) << "the tonic's name in the accent";
    EXPECT_GT (countOrange (image, {44, 72, 230, 230}), 600) << "the lit arc and ticks";
    EXPECT_GT (countOrange (image, fitFirstRow), 200) << "the first row's bar";
    // Shifting by the row height of 34 moves the probe onto the second row, which must carry no
    // accent.
    EXPECT_EQ (countOrange (image, fitFirstRow.translated (0, 34)), 0) << "the other rows stay grey";
}

// Only the Settled status differs from the listening test's early phase, and it adds the
// deciding-note card: 430 becomes 484.
TEST_P (Editor, OpenKeyAfterTheEarlyPhaseNamesTheDecidingNote)
{
    publish (closeCall());
    status (lyr::LiveStatus::Settled, 90.0);
    auto& e = open();
    EXPECT_EQ (e.getHeight(), 484); // three rows and the deciding-note card
    const auto image = shoot ("deciding-note");
    const auto amber = light() ? 0xFFA3530A : 0xFFFFB454;
    EXPECT_GT (near (image, {334, 346, 482, 46}, amber), 40) << "the deciding-note card's text";
    // Nothing of the card is cut off: right of its text, its surface runs its full 46 rows less the
    // rounded edges (the box clips a card it has too little room for).
    EXPECT_GE (flatRows (image, 780, 357), 44) << "the deciding-note card at its full height";
    EXPECT_EQ (countOrange (image, well), 0);
}

// Setting originalKey to 7, G major, against a result in C major makes the transpose card appear.
// Opening details takes the height from 484 to 746, 262 more, and closing it returns to 484.
TEST_P (Editor, DetailsViewShowsTimelineTransposeAndProfile)
{
    publish (closeCall());
    processor.originalKey = 7; // G major: the transpose card shows
    status (lyr::LiveStatus::Settled, 90.0);
    auto& e = open();
    auto* details = buttonWithText (e, "Details");
    ASSERT_NE (details, nullptr);
    details->onClick();
    EXPECT_EQ (e.getHeight(), 746);
    EXPECT_TRUE (details->on);
    EXPECT_TRUE (buttonWithText (e, "Original key: G Major")->isVisible());
    EXPECT_TRUE (buttonWithText (e, "Keep listening")->isVisible());
    const auto image = shoot ("details");
    EXPECT_GT (countOrange (image, {438, 560, 398, 90}), 100) << "the home note's bar and chip";
    const auto amber = light() ? 0xFFA3530A : 0xFFFFB454;
    EXPECT_GT (near (image, {438, 530, 398, 130}, amber), 30) << "the deciding notes' outlines";
    EXPECT_GT (uitest::firstPillLabelPixels (image, 512), 30) << "section labels on the pills";

    details->onClick();
    EXPECT_EQ (e.getHeight(), 484);
    EXPECT_FALSE (buttonWithText (e, "Keep listening")->isVisible());
}

// A list that holds one audio file among others is accepted, and the upper-case extension matches,
// while a list of only a text file is refused. The probe is a 3-pixel strip at the window's left
// edge, where the overlay's outline runs.
TEST_P (Editor, FileDragShowsTheDropOverlay)
{
    auto& e = open();
    const juce::StringArray files{"/music/notes.txt", "/music/take.AIFC"};
    EXPECT_TRUE (e.isInterestedInFileDrag (files));
    EXPECT_FALSE (e.isInterestedInFileDrag ({"/music/notes.txt"}));
    e.fileDragEnter (files, 400, 200);
    const auto image = shoot ("drop-hover");
    EXPECT_GT (countOrange (image, {8, 100, 3, 200}), 150) << "the overlay's accent outline";
    e.fileDragExit (files);
    const auto after = e.createComponentSnapshot (e.getLocalBounds());
    EXPECT_EQ (countOrange (after, {8, 100, 3, 200}), 0);
}

// The file's busy flag wins over the Listening status in the header. It is cleared again before
// the fixture is torn down.
TEST_P (Editor, FileAnalysisInProgressOverridesTheStatus)
{
    processor.analyzer.fileBusy = true;
    processor.analyzer.fileProgress = 0.42f;
    status (lyr::LiveStatus::Listening, 5.0);
    open();
    const auto image = shoot ("file-progress");
    EXPECT_GT (countOrange (image, header), 20) << "\"Analyzing file  42%\" in the accent";
    processor.analyzer.fileBusy = false;
}

// The text file and a .wav holding text are dropped together; the test expects the failure message
// in the header and the decoder's reason in the bottom bar.
TEST_P (Editor, AFailedFileShowsWhy)
{
    const auto notAudio = juce::File::createTempFile (".wav");
    notAudio.replaceWithText ("not audio at all");
    status (lyr::LiveStatus::Waiting, 0.0);
    auto& e = open();
    e.filesDropped ({"/music/readme.txt", notAudio.getFullPathName()}, 400, 200);
    ASSERT_TRUE (waitFor ([&] { return !processor.analyzer.fileBusy.load(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the completion message
    const auto image = shoot ("file-error");
    const auto amber = light() ? 0xFFA3530A : 0xFFFFB454;
    EXPECT_GT (near (image, header, amber), 20) << "\"Couldn't analyze that file\"";
    EXPECT_GT (near (image, {157, 320, 454, 48}, amber), 20) << "the decoder's reason in the bottom bar";
    notAudio.deleteFile();
}

// Runs every Editor test twice, once dark and once light, with the theme's name in the test name.
INSTANTIATE_TEST_SUITE_P (Themes, Editor, ::testing::Bool(),
                          [] (const auto& info) { return uitest::themeName (info.param); });

//==============================================================================
class EditorCommands : public Editor
{
};

// All settings are written to the processor before the window exists, so only construction can
// show them. Key 21 is A minor, which is 9 + 12 under the key index the original-key test checks.
// A tempo shift of -1 lights the half-tempo button alone, and the preference opens details, adding
// the same 262 pixels.
TEST_P (EditorCommands, ConstructionShowsTheProcessorsSettings)
{
    processor.mode = 2;
    processor.originalKey = 21;
    processor.continuous = true;
    processor.tempoShift = -1;
    publish (song (true));
    prefs::store (prefs::detailsOnLaunchKey, true);
    auto& e = open();
    EXPECT_NE (buttonWithText (e, "Mode: Vocal"), nullptr);
    EXPECT_NE (buttonWithText (e, "Original key: A Minor"), nullptr);
    ASSERT_NE (buttonWithText (e, "Keep listening: on"), nullptr);
    EXPECT_TRUE (buttonWithText (e, "Keep listening: on")->on);
    EXPECT_TRUE (buttonWithText (e, juce::String::fromUTF8 ("\u00F72"))->on);
    EXPECT_FALSE (buttonWithText (e, juce::String::fromUTF8 ("\u00D72"))->on);
    EXPECT_EQ (e.getHeight(), 430 + 262) << "details open at launch";
}

// Starting from 1, each half-tempo press steps down once (1 to 0, 0 to -1) and then stays at -1.
// Two double-tempo presses take -1 back up to 1.
TEST_P (EditorCommands, TempoButtonsStepTheDisplayOnly)
{
    publish (song (true));
    auto& e = open();
    auto* half = buttonWithText (e, juce::String::fromUTF8 ("\u00F72"));
    auto* dbl = buttonWithText (e, juce::String::fromUTF8 ("\u00D72"));
    processor.tempoShift = 1;
    for (int expected : {0, -1, -1})
    {
        half->onClick();
        EXPECT_EQ (processor.tempoShift.load(), expected);
    }
    EXPECT_TRUE (half->on);
    dbl->onClick();
    dbl->onClick();
    EXPECT_EQ (processor.tempoShift.load(), 1);
    EXPECT_TRUE (dbl->on && !half->on);
}

// The button's text follows the processor's flag on each press.
TEST_P (EditorCommands, KeepListeningTogglesTheProcessorAndTheButton)
{
    auto& e = open();
    auto* keep = buttonWithText (e, "Keep listening");
    keep->onClick();
    EXPECT_TRUE (processor.continuous.load());
    EXPECT_EQ (keep->getButtonText(), "Keep listening: on");
    keep->onClick();
    EXPECT_FALSE (processor.continuous.load());
    EXPECT_EQ (keep->getButtonText(), "Keep listening");
}

// alwaysRun is set first so the card can be checked for showing it. The card opens at x 524, so
// the later press at x 100 lands outside it.
TEST_P (EditorCommands, GearOpensTheSettingsCardAndABackgroundPressClosesIt)
{
    processor.alwaysRun = true;
    auto& e = open();
    auto* gear = childOf<GearButton> (e);
    auto* card = childOf<SettingsPanel> (e);
    ASSERT_TRUE (gear != nullptr && card != nullptr);
    gear->onClick();
    EXPECT_TRUE (card->isVisible());
    EXPECT_TRUE (gear->on);
    EXPECT_EQ (card->appearance, light() ? 1 : 0);
    EXPECT_TRUE (card->alwaysRun);
    EXPECT_EQ (card->getBounds(), juce::Rectangle<int> (524, 52, 336, 354));
    const auto image = shoot ("settings");
    EXPECT_GT (countOrange (image, card->getBounds()), 20) << "the selected segment and radio dot";

    card->onAlwaysRun (false);
    EXPECT_FALSE (processor.alwaysRun.load());
    card->onAppearance (light() ? 0 : 1);
    EXPECT_EQ (theme::lightFlag(), !light());
    EXPECT_EQ (prefs::appearanceMode(), light() ? 0 : 1);

    // A left press at (100, 40) in the window's own coordinates, well left of the card's bounds.
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), {100.0f, 40.0f}, {}, 1.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, &e, &e, juce::Time::getCurrentTime(), {100.0f, 40.0f},
                                  juce::Time::getCurrentTime(), 1, false);
    e.mouseDown (press);
    EXPECT_FALSE (card->isVisible());
    EXPECT_FALSE (gear->on);
}

// Each case reopens the window with the mode reset to 1. Items 10, 12 and 14 give modes 0, 2 and
// 4, while 0, 15 and 100 leave Full Mix in place. The analyser's configuration must agree with the
// processor on every case.
TEST_P (EditorCommands, ModeMenuChoicesReachTheAnalyser)
{
    struct Case
    {
        int item;
        int mode; // after the choice, from Full Mix
        const char* button;
    };
    const Case cases[] = {{10, 0, "Mode: Auto"},    {12, 2, "Mode: Vocal"},    {14, 4, "Mode: Bass"},
                          {0, 1, "Mode: Full Mix"}, {15, 1, "Mode: Full Mix"}, {100, 1, "Mode: Full Mix"}};
    for (const auto& c : cases)
    {
        processor.mode = 1;
        auto& e = open();
        e.modeChosen (c.item);
        EXPECT_EQ (processor.mode.load(), c.mode) << c.item;
        EXPECT_EQ (processor.analyzer.configuration().mode, (lyr::AnalysisMode)c.mode) << c.item;
        EXPECT_NE (buttonWithText (e, c.button), nullptr) << c.item;
    }
}

// Each case resets the key to 21 (A minor). Item 1 clears it to -1, and 100 gives 0 (C major).
// Item 206 gives 18 (F# minor, 6 + 12), while 0, 112 and 10 change nothing.
TEST_P (EditorCommands, OriginalKeyMenuChoicesReachTheAnalyser)
{
    struct Case
    {
        int item;
        int key; // after the choice, from A minor
        const char* button;
    };
    const Case cases[] = {{1, -1, "Original key: none"},       {100, 0, "Original key: C Major"},
                          {206, 18, "Original key: F# Minor"}, {0, 21, "Original key: A Minor"},
                          {112, 21, "Original key: A Minor"},  {10, 21, "Original key: A Minor"}};
    for (const auto& c : cases)
    {
        processor.originalKey = 21;
        auto& e = open();
        e.originalKeyChosen (c.item);
        EXPECT_EQ (processor.originalKey.load(), c.key) << c.item;
        const auto expected = processor.analyzer.configuration().expectedKey;
        EXPECT_EQ (expected.set, c.key >= 0) << c.item;
        if (c.key >= 0)
        {
            // The expected key the analyser holds maps back to the same index the processor
            // stores.
            EXPECT_EQ (lyr::keyIndex (expected.tonic, expected.minor), c.key) << c.item;
        }
        EXPECT_NE (buttonWithText (e, c.button), nullptr) << c.item;
    }
}

// alwaysRun together with updateActivity starts the analysis, unlike the other tests. Success
// needs both a new generation and a latest result that is not valid, which is the emptied result,
// not the song published before.
TEST_P (EditorCommands, ReanalyzeStartsTheAnalysisAgainFromAnEmptyResult)
{
    processor.alwaysRun = true; // the analysis runs with the window closed
    processor.updateActivity();
    publish (song (true));
    auto& e = open();
    const auto before = processor.analyzer.resultGeneration.load();
    buttonWithText (e, "Re-analyze")->onClick();
    EXPECT_TRUE (waitFor (
        [&]
        {
            const auto latest = processor.analyzer.latest();
            return processor.analyzer.resultGeneration.load() != before && latest != nullptr && !latest->valid;
        }))
        << "the song's result stays";
}

// Appearance 2 follows the system's switch either way, while 0 and 1 keep their theme whatever the
// system says. The first snapshot fills the window's cache in the old theme, so the second shows
// that darkModeSettingChanged itself redraws.
TEST_P (EditorCommands, TheSystemsDarkModeIsFollowedOnlyWhenChosen)
{
    struct Case
    {
        int appearance;  // 0 dark, 1 light, 2 as the system
        bool systemDark; // the system's mode after the switch; the opposite before it
        bool light;      // the window's theme after the switch
    };
    const Case cases[] = {{2, true, false}, {2, false, true}, {0, false, false}, {1, true, true}};
    for (const auto& c : cases)
    {
        prefs::store (prefs::appearanceKey, c.appearance);
        theme::overrideSystemDarkMode (!c.systemDark);
        auto& e = open();
        e.createComponentSnapshot (e.getLocalBounds()); // the cached layer in the theme before
        theme::overrideSystemDarkMode (c.systemDark);
        e.darkModeSettingChanged();
        EXPECT_EQ (theme::lightFlag(), c.light) << c.appearance;
        const juce::Colour background (c.light ? theme::background.light : theme::background.dark);
        EXPECT_GT (countNear (e.createComponentSnapshot (e.getLocalBounds()), {0, 0, 20, 20}, background, 6), 350)
            << c.appearance << ": drawn in its theme";
    }
}

// Two instances of the plug-in share the process's theme: an appearance chosen in one window
// redraws the other at once, not only its parts drawn after the next change of what it shows.
TEST_P (EditorCommands, AnAppearanceChosenInOneWindowRedrawsTheOther)
{
    // The other window sits on its own processor and is drawn before anything changes. Its whole
    // 20-by-20 corner, 400 pixels, is dark because this suite runs only with the dark parameter.
    LyrProcessor otherProcessor;
    LyrEditor other (otherProcessor);
    auto& e = open();
    const juce::Rectangle<int> corner{0, 0, 20, 20}; // the window's fill alone
    const auto before = other.createComponentSnapshot (other.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (countNear (before, corner, juce::Colour (theme::background.dark), 6), 400);

    childOf<SettingsPanel> (e)->onAppearance (1);
    const auto after = other.createComponentSnapshot (other.getLocalBounds(), true, 1.0f);
    uitest::save (after, "editor-other-window-light");
    EXPECT_EQ (countNear (after, corner, juce::Colour (theme::background.light), 6), 400);
}

// Commands do not depend on the theme, so they run once, dark only.
INSTANTIATE_TEST_SUITE_P (Themes, EditorCommands, ::testing::Values (false),
                          [] (const auto& info) { return uitest::themeName (info.param); });
} // namespace
