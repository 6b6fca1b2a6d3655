#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** The round button with a gear that opens the settings panel. It draws no text; the gear keeps its
    size (outer radius 9.2 pixels) and only the round panel behind it grows with the button.
    [message thread] */
class GearButton : public juce::Button
{
public:
    /** Named and tooltipped "Settings", with the pointing-hand cursor. */
    GearButton();
    ~GearButton() override;

    bool on = false; // true while the settings panel shows; only the owner changes it

protected:
    void paintButton (juce::Graphics&, bool hovered, bool pressed) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GearButton)
};
