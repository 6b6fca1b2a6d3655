#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

class LyrProcessor;

/** The plug-in window. While it shows, the analysis runs and the meter is fed. */
class LyrEditor : public juce::AudioProcessorEditor
{
public:
    explicit LyrEditor (LyrProcessor&);
    ~LyrEditor() override;

    void paint (juce::Graphics&) override;

private:
    LyrProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyrEditor)
};
