#pragma once
#include "ui/look/QuenLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class LyrProcessor;

/** The plug-in window. While it shows, the analysis runs and the meter is fed. */
class LyrEditor : public juce::AudioProcessorEditor
{
public:
    /** [message thread] Takes the theme from the preferences' appearance. */
    explicit LyrEditor (LyrProcessor&);
    ~LyrEditor() override;

    void paint (juce::Graphics&) override;

private:
    LyrProcessor& processor;
    QuenLookAndFeel lookAndFeel; // for the window's popup menus only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyrEditor)
};
