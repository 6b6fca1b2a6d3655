// The window on a processor whose analysis really runs: opening the window keeps what the analysis
// has heard, a dropped file keeps its name only for its own result, and a song's file shows its key
// and tempo (the image is the one the README shows).
#include "Render.h"
#include "WindowFixtures.h"
#include "plugin/LyrProcessor.h"
#include "ui/LyrEditor.h"
#include "ui/look/Preferences.h"

#include "support/Music.h"
#include "support/SongSynth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;

/** A processor analysing in the background, fed a minor cadence in host-sized blocks. */
class RunningAnalysis : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs::Holder::deleteInstance();
        prefs::location().deleteFile();
        processor.prepareToPlay (kRate, 512);
        processor.alwaysRun = true;
        processor.updateActivity();
    }

    void TearDown() override { prefs::Holder::deleteInstance(); }

    /** Plays seconds of the cadence through the processor, as fast as the ring takes it. */
    void play (double seconds)
    {
        player.play (processor, seconds, [] { std::this_thread::sleep_for (std::chrono::milliseconds (1)); });
    }

    /** Plays a little more than seconds (the ring holds it all) and waits until the analysis has
        heard at least seconds; false after a long wait. The worker runs at low priority, so on a
        busy machine it may take a while to catch up. */
    bool playUntilHeard (double seconds)
    {
        play (seconds + 0.5);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (processor.analyzer.heardSeconds.load() < seconds && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return processor.analyzer.heardSeconds.load() >= seconds;
    }

    /** Drops the file on a window and waits until its analysis has ended; the window hears of it at
        the next turn of the message loop. */
    void dropAndWait (LyrEditor& editor, const juce::File& file)
    {
        editor.filesDropped ({file.getFullPathName()}, 10, 10);
        for (int i = 0; i < 6000 && processor.analyzer.fileBusy.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        ASSERT_FALSE (processor.analyzer.fileBusy.load());
    }

    LyrProcessor processor;
    uitest::Player player{kRate};
};

TEST_F (RunningAnalysis, OpeningTheWindowAndKeepListeningKeepWhatWasHeard)
{
    ASSERT_TRUE (playUntilHeard (4.0));
    const double before = processor.analyzer.heardSeconds.load();
    {
        LyrEditor editor (processor);
        for (auto* child : editor.getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == "Keep listening")
                b->onClick();
        EXPECT_TRUE (processor.continuous.load());
        // A restarted engine would start again from 0 heard seconds.
        play (1.0);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        EXPECT_GE (processor.analyzer.heardSeconds.load(), before);
    }
}

TEST_F (RunningAnalysis, ADroppedFileKeepsItsNameOnlyForItsOwnResult)
{
    const auto file = juce::File::createTempFile (".wav");
    ASSERT_TRUE (
        uitest::writeWav (file, test::renderProgression (test::majorCadence (7), 44100.0, 1.5, 0.0, 2), 44100));

    LyrEditor editor (processor);
    dropAndWait (editor, file);
    const auto fileGeneration = processor.analyzer.resultGeneration.load();

    // A live snapshot is published before the window hears that the file is done.
    lyr::AnalysisResult live;
    live.valid = true;
    processor.analyzer.publish (live);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (processor.getLastFile(), file.getFileName());
    EXPECT_EQ (processor.fileGeneration.load(), fileGeneration);
    EXPECT_NE (processor.fileGeneration.load(), processor.analyzer.resultGeneration.load())
        << "the live result must not carry the file's name";
    file.deleteFile();
}

TEST_F (RunningAnalysis, ASongsFileShowsItsKeyAndTempo)
{
    test::SongSpec song;
    song.tonic = 2;
    song.progression = {
        {0, test::Quality::Major}, {5, test::Quality::Major}, {7, test::Quality::Dominant7}, {0, test::Quality::Major}};
    song.bpm = 124.0;
    song.comping = test::Comping::Stabs;
    song.melody = true;
    song.tuningCents = 9.0;
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Night Drive.wav");
    ASSERT_TRUE (uitest::writeWav (file, test::renderSong (song, 44100.0), 44100));

    prefs::store (prefs::detailsOnLaunchKey, true);
    {
        LyrEditor dropTarget (processor);
        dropAndWait (dropTarget, file);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
    // Opened again, the window shows the file's result at once, as a user reopening it sees it.
    LyrEditor editor (processor);
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    uitest::save (image, "editor-song-file-dark");
    file.deleteFile();

    int orange = 0;
    for (int y = 100; y < 274; ++y)
        for (int x = 72; x < 246; ++x)
            orange += uitest::isOrange (image.getPixelAt (x, y)) ? 1 : 0;
    EXPECT_GT (orange, 200) << "the key in the well, lit";
    int shown = 0;
    for (auto* child : editor.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText().endsWith ("2"))
            shown += b->isVisible() ? 1 : 0;
    EXPECT_EQ (shown, 2) << "the half- and double-tempo buttons of the file's tempo";
}
} // namespace
