#pragma once
#include "plugin/live/LiveAnalyzer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>

/** The plug-in's audio processor: passes the audio through untouched, feeds the live analyser,
    and keeps the per-instance settings that the editor writes and the saved state holds.

    The settings are atomics (and a locked file name) because the editor writes them on the
    message thread while the host may save or restore the state on a thread of its own. */
class LyrProcessor : public juce::AudioProcessor
{
public:
    LyrProcessor();
    ~LyrProcessor() override;

    //==============================================================================
    /** [any thread] Passes the rate to the analyser; the block size is not needed. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using AudioProcessor::processBlock;
    /** [audio thread] Leaves the audio as it is and hands it to the analyser. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    /** [audio thread] While analysis is active, converts the first two channels to float in
        512-frame chunks on the stack and hands them to the analyser. */
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Quendrix"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** [host thread] The settings and the last result as one compact JSON document. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** [host thread] Restores a document; text that is not JSON changes nothing. Never throws. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** [message thread] Analysis on while the window shows or background listening is on. */
    void updateActivity();
    /** [message thread] Hands mode (clamped to 0..4), original key and keep listening to the
        analyser; a value that changed restarts the live analysis, the others change nothing. */
    void applySettings();

    /** [any thread] The name of the last analysed file (a display name only). */
    juce::String getLastFile() const;
    void setLastFile (const juce::String& name);

    //==============================================================================
    lyr::LiveAnalyzer analyzer;

    // Settings: written by the editor (message thread) and by a state restore (host thread).
    std::atomic<int> mode{0};         // lyr::AnalysisMode 0..4, clamped when applied
    std::atomic<int> originalKey{-1}; // key index 0..23, -1 none
    std::atomic<bool> continuous{false};
    std::atomic<bool> alwaysRun{false};
    std::atomic<int> tempoShift{0};               // -1 half, 0, +1 double
    std::atomic<std::uint32_t> fileGeneration{0}; // the generation the file's publication created
    std::atomic<bool> editorOpen{false};

private:
    void restoreState (const std::string& text);

    mutable std::mutex lastFileMutex;
    juce::String lastFile; // guarded by lastFileMutex

    JUCE_DECLARE_WEAK_REFERENCEABLE (LyrProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyrProcessor)
};
