// The built bundle's window, opened by JUCE's VST3 host on a real (virtual) X display, as a DAW
// opens it: played to, clicked, dragged over, and photographed from the display itself. The
// screenshots go to the build folder. Run by window-host-test.sh, which starts Xvfb and names
// the bundle in QUENDRIX_BUNDLE.
#include "../Render.h"
#include "../WindowFixtures.h"
#include "X11Session.h"
#include "plugin/state/PluginState.h"
#include "tests/host/Vst3State.h"
#include "ui/look/Preferences.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <functional>

namespace
{
using uitest::countNear;
using uitest::countOrange;

constexpr double kRate = 48000.0;
const juce::Colour kDarkBackground (0xFF2A2D33), kLightBackground (0xFFF9F8F8), kDarkAmber (0xFFFFB454);

void runLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until done() or five seconds have passed: a busy machine may be slow. */
bool runUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 100 && !done(); ++i)
        runLoop (50);
    return done();
}

using hosttest::setState;

/** The bundle loaded by JUCE's VST3 host with its window on the display at (0, 0). */
class WindowHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* bundle = std::getenv ("QUENDRIX_BUNDLE");
        prefs::location().deleteFile(); // dark, details closed
        if (bundle == nullptr || std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs QUENDRIX_BUNDLE and a display: run window-host-test.sh";
        ASSERT_TRUE (x11.isOpen());
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> types;
        formats.getFormat (0)->findAllTypesForFile (types, bundle);
        ASSERT_EQ (types.size(), 1);
        juce::String error;
        plugin = formats.createPluginInstance (*types[0], kRate, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->enableAllBuses();
        plugin->prepareToPlay (kRate, 512);
    }

    void TearDown() override
    {
        closeWindow();
        plugin.reset();
        runLoop (50);
    }

    void openWindow()
    {
        window.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        window->setTopLeftPosition (0, 0);
        window->addToDesktop (0);
        window->setVisible (true);
        settle();
        // No window manager here: the plug-in's window gets the focus the way a desktop gives it to
        // the window the user works in (its popup menus stay open only while it has it).
        x11.focus (pluginWindow());
        settle();
    }

    /** The plug-in's own X window inside the host's. */
    unsigned long pluginWindow() const
    {
        return x11.findDropTarget ((unsigned long)window->getPeer()->getNativeHandle());
    }

    void closeWindow()
    {
        window.reset();
        runLoop (100);
    }

    /** Time for the plug-in to poll, lay out and repaint. */
    static void settle() { runLoop (600); }

    juce::Rectangle<int> windowArea() const { return window->getScreenBounds(); }

    /** The window as the display shows it, and as much to its right as more, saved as
        window-<name>.png. */
    juce::Image shoot (const std::string& name, int more = 0)
    {
        settle();
        auto image = x11.grab (windowArea().withWidth (windowArea().getWidth() + more));
        uitest::save (image, "window-" + name);
        return image;
    }

    void click (int x, int y)
    {
        // As a hand does it: the pointer arrives, then the button goes down and up.
        x11.moveTo (windowArea().getPosition() + juce::Point<int> (x, y));
        runLoop (60);
        x11.button (true);
        runLoop (60);
        x11.button (false);
        settle();
    }

    /** Clicks until done holds, as a user clicks again on a press that showed nothing. On a fully
        loaded machine a synthetic click is now and then not taken (twice in many full runs, never
        alone); a click that is never taken still fails the caller. */
    bool clickUntil (int x, int y, const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            click (x, y);
            if (runUntil (done))
                return true;
        }
        return false;
    }

    bool lightBackground() { return countNear (x11.grab (windowArea()), {0, 0, 20, 20}, kLightBackground, 6) > 350; }

    /** A click on the gear, and the time until it shows the settings card (the gear turns orange). */
    void openSettings()
    {
        clickUntil (645, 33, [&] { return countOrange (x11.grab (windowArea()), {620, 10, 50, 46}) > 20; });
    }

    /** Drags file from another program over the window's left edge until the window shows the drop
        overlay, calls hovering when given, and drops it there. */
    void dragAndDrop (const juce::File& file, const std::function<void()>& hovering = {})
    {
        const auto target = pluginWindow();
        ASSERT_NE (target, 0u);
        uitest::FileDrag drag (file.getFullPathName().toStdString());
        drag.enter (target);
        for (int i = 0; i < 100 && !drag.listRead(); ++i)
            runLoop (20);
        ASSERT_TRUE (drag.listRead()) << "the window never asked for the dragged file";
        // The pointer moves along the left edge until the window has the list and shows the overlay
        // (a move before that asks for the list again).
        for (int y = 201; y < 230 && countOrange (x11.grab (windowArea()), {8, 100, 3, 200}) == 0; ++y)
        {
            drag.hover (windowArea().getPosition() + juce::Point<int> (0, y));
            runLoop (100);
        }
        if (hovering)
            hovering();
        drag.drop();
        settle();
    }

    /** The bottom bar's hint line, left of Re-analyze: where a failed file's reason shows. */
    juce::Rectangle<int> hintLine() const { return {157, window->getHeight() - 70, 454, 48}; }

    /** A failed file's error as the display shows it: "Couldn't analyze that file" in the header
        and the reason in the bottom bar, both in amber. */
    bool showsFileError (const juce::Image& image) const
    {
        return countNear (image, header, kDarkAmber, 40) > 20 && countNear (image, hintLine(), kDarkAmber, 40) > 20;
    }

    /** Plays seconds of a minor cadence through the plug-in, faster than real time. */
    void play (double seconds)
    {
        player.play (*plugin, seconds, [] { runLoop (5); });
    }

    /** Pixels of the well above its text that differ from the quiet well: the level trace's bars. */
    static int traceBars (const juce::Image& image, const juce::Image& quiet)
    {
        int n = 0;
        for (int y = 125; y < 160; ++y)
            for (int x = 100; x < 220; ++x)
                n += uitest::channelDistance (image.getPixelAt (x, y), quiet.getPixelAt (x, y)) > 6 ? 1 : 0;
        return n;
    }

    uitest::X11Session x11;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    uitest::Player player{kRate};

    const juce::Rectangle<int> dial{44, 72, 230, 230}, header{24, 40, 330, 22};
};

TEST_F (WindowHost, NoResultYetThenListeningWithTheLevelTraceThenTheKeyHeard)
{
    openWindow();
    EXPECT_EQ (window->getWidth(), 860);
    EXPECT_EQ (window->getHeight(), 390);
    const auto quiet = shoot ("no-result");
    EXPECT_GT (countNear (quiet, {0, 0, 20, 20}, kDarkBackground, 6), 350) << "the dark background";
    EXPECT_EQ (countOrange (quiet, dial), 0);

    play (3.0);
    const auto image = shoot ("listening");
    EXPECT_GT (traceBars (image, quiet), 400) << "the level trace moves";

    // The plug-in's own analysis of what it hears, until its key is ready.
    for (int i = 0; i < 30 && uitest::tonicNamePixels (x11.grab (windowArea())) < 150; ++i)
    {
        play (2.0);
        runLoop (200);
    }
    const auto ready = shoot ("live-key");
    EXPECT_GT (uitest::tonicNamePixels (ready), 150) << "the key the plug-in heard, in the accent";
    EXPECT_GT (countNear (image, header, juce::Colour (0xFF8E949D), 30), 20) << "the status line";
}

TEST_F (WindowHost, RestoredReadyKeyWithTheFitBoxThenTheDetailsView)
{
    const auto song = uitest::songResult (true);
    setState (*plugin, lyr::writeState ({}, "", &song));
    openWindow();
    EXPECT_TRUE (runUntil ([&] { return window->getHeight() == 430; })) << window->getHeight();
    auto image = shoot ("ready");
    EXPECT_GT (uitest::tonicNamePixels (image), 150) << "the key in the accent";
    EXPECT_GT (countOrange (image, {334, 224, 482, 34}), 200) << "the first row of the fit box";

    EXPECT_TRUE (clickUntil (17 + 66, 361 + 23, // Details, in the bottom bar under the fit box
                             [&] { return window->getHeight() == 430 + 262; }))
        << window->getHeight();
    image = shoot ("details");
    EXPECT_GT (countOrange (image, {438, 450, 398, 110}), 100) << "the home note in the pitch profile";
    EXPECT_GT (uitest::firstPillLabelPixels (image, 458), 30) << "the timeline's labels";
}

TEST_F (WindowHost, LightThemeFromTheSettingsCard)
{
    openWindow();
    openSettings();
    clickUntil (524 + 168, 132, [&] { return lightBackground(); }); // "Light" on the card
    auto image = shoot ("settings-light");
    EXPECT_GT (countNear (image, {0, 0, 20, 20}, kLightBackground, 6), 350);
    const juce::Rectangle<int> card{524, 60, 336, 320}; // under the gear, down to the window's bottom
    EXPECT_GT (countOrange (image, card), 20) << "the card's selected segment and radio dot";
    click (400, 300); // the window's background closes the card
    image = shoot ("light");
    EXPECT_GT (countNear (image, {330, 300, 250, 18}, kLightBackground, 6), 3500) << "the window is light";
    EXPECT_EQ (countOrange (image, card), 0) << "the card is gone";
    openSettings();
    clickUntil (524 + 84, 132, [&] { return !lightBackground(); }); // back to "Dark" for the next tests
}

TEST_F (WindowHost, FileDropHoverThenAFilesError)
{
    const auto notAudio = juce::File::createTempFile (".wav");
    notAudio.replaceWithText ("not audio at all");
    openWindow();
    dragAndDrop (notAudio,
                 [&]
                 {
                     const auto image = shoot ("drop-hover");
                     EXPECT_GT (countOrange (image, {8, 100, 3, 200}), 150) << "the drop overlay's outline";
                 });
    for (int i = 0; i < 50; ++i)
        runLoop (100);
    auto image = shoot ("file-error");
    EXPECT_EQ (countOrange (image, {8, 100, 3, 200}), 0) << "the overlay is gone";
    EXPECT_GT (countNear (image, header, kDarkAmber, 40), 20) << "\"Couldn't analyze that file\"";
    notAudio.deleteFile();
}

// While the track plays, the live analysis publishes a result every 1.5 s it hears (below 15 s):
// none of them, nor time, takes a failed file's error away before the user has read it.
TEST_F (WindowHost, AFilesErrorOutlastsTheLiveResultsUntilReanalyzeOrTheNextFile)
{
    const auto notAudio = juce::File::createTempFile (".wav");
    notAudio.replaceWithText ("not audio at all");
    const auto song = juce::File::createTempFile (".wav");
    ASSERT_TRUE (
        uitest::writeWav (song, test::renderProgression (test::majorCadence (7), 44100.0, 1.0, 0.0, 2), 44100));
    openWindow();
    play (3.0);
    dragAndDrop (notAudio);
    ASSERT_TRUE (runUntil ([&] { return showsFileError (x11.grab (windowArea())); })) << "no error shown";

    // 9 s more heard: six live results or more, over more than twelve seconds.
    for (int second = 1; second <= 9; ++second)
    {
        play (1.0);
        runLoop (1300);
        ASSERT_TRUE (showsFileError (x11.grab (windowArea()))) << "gone after " << second << " s more";
    }
    shoot ("file-error-while-listening");

    EXPECT_TRUE (clickUntil (619 + 59, window->getHeight() - 69 + 23, // Re-analyze
                             [&] { return !showsFileError (x11.grab (windowArea())); }))
        << "Re-analyze leaves it";
    shoot ("file-error-reanalyzed");

    dragAndDrop (notAudio);
    ASSERT_TRUE (runUntil ([&] { return showsFileError (x11.grab (windowArea())); }));
    dragAndDrop (song);
    EXPECT_TRUE (runUntil ([&] { return !showsFileError (x11.grab (windowArea())); }))
        << "a dropped file starts afresh";
    runUntil ([&] { return countNear (x11.grab (windowArea()), header, juce::Colour (0xFFFF6A2B), 40) == 0; });
    EXPECT_FALSE (showsFileError (shoot ("next-file")));
    notAudio.deleteFile();
    song.deleteFile();
}

TEST_F (WindowHost, ClosingTheWindowWithAMenuOrTheChooserOpenIsSafe)
{
    openWindow();
    click (757, 33); // Mode: the analysis-mode menu opens
    const auto wide = windowArea().withWidth (windowArea().getWidth() + 160);
    runUntil ([&] { return countNear (x11.grab (wide), {680, 112, 200, 20}, juce::Colour (0xFFFF6A2B), 40) > 10; });
    const auto menu = shoot ("mode-menu", 160);
    EXPECT_GT (countNear (menu, {680, 112, 200, 20}, juce::Colour (0xFFFF6A2B), 40), 10) << "the ticked \"Auto\"";
    closeWindow();
    runLoop (300);

    openWindow();
    click (731 + 56, 321 + 23); // Open file: the chooser opens
    closeWindow();
    runLoop (300);
    openWindow();
    EXPECT_EQ (window->getWidth(), 860) << "the plug-in still opens its window";
}
} // namespace
