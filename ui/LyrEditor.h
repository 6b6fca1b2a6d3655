#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

class LyrProcessor;

/** The plug-in window. */
class LyrEditor : public juce::AudioProcessorEditor
{
public:
    explicit LyrEditor (LyrProcessor&);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyrEditor)
};
