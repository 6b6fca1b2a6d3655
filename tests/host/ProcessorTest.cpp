// LyrProcessor driven directly, without a VST3 wrapper in between.
#include "plugin/LyrProcessor.h"

#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

namespace
{
// Processes 3000 blocks cut from one prepared buffer and returns what the allocation counter saw
// over them. Block sizes are (i*37)%4096, plus 1 except on every seventh block: i=0 gives 0, i=1
// gives 38, i=7 gives 259, and the largest is 4096, so every block fits the storage and empty
// blocks are included.
template <typename Sample> long allocationsWhileProcessing (LyrProcessor& processor, int channels)
{
    juce::AudioBuffer<Sample> storage (channels, 4096);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 4096; ++i)
            storage.setSample (c, i, static_cast<Sample> (0.25 * std::sin (0.01 * i)));
    juce::MidiBuffer midi;
    // Created after storage and midi so the count covers only the processing loop.
    test::CountAllocations count;
    for (int i = 0; i < 3000; ++i)
    {
        const int n = (i * 37) % 4096 + (i % 7 == 0 ? 0 : 1);
        // Refers to storage's channel data with n samples instead of copying it for each block.
        juce::AudioBuffer<Sample> block (storage.getArrayOfWritePointers(), channels, n);
        processor.processBlock (block, midi);
    }
    return count.count();
}

TEST (LyrProcessor, AudioThreadNeverAllocatesInEitherPrecision)
{
    // Runs with the analyser idle and with it switched on, for one, two and four channels, each on
    // a fresh processor prepared for the largest block the loop sends; both precisions go through
    // that same processor.
    for (bool analysing : {false, true})
        for (int channels : {1, 2, 4})
        {
            SCOPED_TRACE (analysing ? "analysing" : "not analysing");
            SCOPED_TRACE (channels);
            LyrProcessor processor;
            processor.prepareToPlay (48000.0, 4096);
            processor.editorOpen = analysing; // the meter runs while the window shows
            processor.alwaysRun = analysing;
            // Called after both flags change so the processor acts on them, and again after they
            // are cleared.
            processor.updateActivity();
            EXPECT_EQ (allocationsWhileProcessing<float> (processor, channels), 0);
            EXPECT_EQ (allocationsWhileProcessing<double> (processor, channels), 0);
            processor.alwaysRun = false;
            processor.editorOpen = false;
            processor.updateActivity();
        }
}

// applySettings clamps mode into range and turns originalKey into the analyser's expected key:
// mode 9 ends at Bass and -3 at Automatic, key 14 comes back as minor tonic 2, 9 as major tonic 9,
// and -1 clears the key.
TEST (LyrProcessor, AppliesSettingsWithClampsAndKeyIndices)
{
    LyrProcessor processor;
    processor.mode = 9;
    processor.originalKey = 14;
    processor.applySettings();
    auto config = processor.analyzer.configuration();
    EXPECT_EQ (config.mode, lyr::AnalysisMode::Bass);
    EXPECT_TRUE (config.expectedKey.set);
    EXPECT_EQ (config.expectedKey.tonic, 2) << "key 14 is D minor";
    EXPECT_TRUE (config.expectedKey.minor);

    processor.mode = -3;
    processor.originalKey = 9;
    processor.applySettings();
    config = processor.analyzer.configuration();
    EXPECT_EQ (config.mode, lyr::AnalysisMode::Automatic);
    EXPECT_TRUE (config.expectedKey.set);
    EXPECT_EQ (config.expectedKey.tonic, 9);
    EXPECT_FALSE (config.expectedKey.minor);

    processor.originalKey = -1;
    processor.applySettings();
    EXPECT_FALSE (processor.analyzer.configuration().expectedKey.set);
}

// A truncated document, a null pointer with a non-zero size and a negative size must each leave
// mode and tempoShift as they were set.
TEST (LyrProcessor, BrokenStateKeepsTheSettings)
{
    LyrProcessor processor;
    processor.mode = 3;
    processor.tempoShift = 1;
    const char broken[] = "{\"mode\":1,";
    processor.setStateInformation (broken, sizeof (broken) - 1);
    processor.setStateInformation (nullptr, 10);
    processor.setStateInformation (broken, -5);
    EXPECT_EQ (processor.mode.load(), 3);
    EXPECT_EQ (processor.tempoShift.load(), 1);

    // In this parseable document the fractional mode 2.6 leaves mode at 3, tempoShift -0.6 is
    // stored as -1, and since last is not valid neither a file name nor a result is restored.
    const std::string valid =
        R"({"mode":2.6,"originalKey":14,"tempoShift":-0.6,"file":"x.wav","last":{"valid":false}})";
    processor.setStateInformation (valid.data(), static_cast<int> (valid.size()));
    EXPECT_EQ (processor.mode.load(), 3);
    EXPECT_EQ (processor.originalKey.load(), 14);
    EXPECT_EQ (processor.tempoShift.load(), -1);
    EXPECT_TRUE (processor.getLastFile().isEmpty()) << "no valid result, so no file";
    EXPECT_EQ (processor.analyzer.latest(), nullptr);
}

// fileGeneration records the analyser's resultGeneration when the file's result is published; the
// saved state names the file only while the two match.
TEST (LyrProcessor, SavesTheFileNameOnlyWhileItsResultIsCurrent)
{
    LyrProcessor processor;
    lyr::AnalysisResult r;
    r.valid = true;
    r.tonic = 9;
    r.minor = true;
    processor.analyzer.publish (r);
    processor.setLastFile ("song.wav");
    processor.fileGeneration = processor.analyzer.resultGeneration.load();

    auto saved = [&]
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block.toString();
    };
    EXPECT_TRUE (saved().contains ("\"file\":\"song.wav\""));
    // Publishing again, even the same result, moves resultGeneration on, so the name is dropped
    // while the last result is still saved.
    processor.analyzer.publish (r); // a live snapshot replaced the file's result
    EXPECT_FALSE (saved().contains ("\"file\""));
    EXPECT_TRUE (saved().contains ("\"last\":{\"valid\":true"));
}

// Restoring a file with a valid result republishes it, keeps only the file's name without its
// folder and matches fileGeneration to it, until an empty result is published over it.
TEST (LyrProcessor, RestoredFileResultKeepsItsNameUntilAnotherResultReplacesIt)
{
    LyrProcessor processor;
    const std::string document =
        R"({"mode":0,"file":"/music/take 3.wav","last":{"valid":true,"tonic":9,"minor":true}})";
    processor.setStateInformation (document.data(), static_cast<int> (document.size()));
    EXPECT_EQ (processor.getLastFile(), "take 3.wav");
    EXPECT_EQ (processor.fileGeneration.load(), processor.analyzer.resultGeneration.load());

    auto saved = [&]
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block.toString();
    };
    EXPECT_TRUE (saved().contains ("\"file\":\"take 3.wav\""));
    processor.analyzer.publish (lyr::AnalysisResult{});
    EXPECT_FALSE (saved().contains ("\"file\""));
}
} // namespace
