#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** The window's pill-shaped text button: raised when idle, a pressed-in well while held down or on.
    The owner sets the public fields and repaints. [message thread] */
class FlatButton : public juce::Button
{
public:
    /** The height of the relief when idle. */
    enum class Style
    {
        Normal,
        Subtle
    };

    /** A button showing label, with the pointing-hand cursor. */
    explicit FlatButton (const juce::String& label);
    ~FlatButton() override;

    float fontSize = 13.5f; // the label's font size in pixels
    bool chevron = false;   // a small open triangle at the right end: the button opens a menu or panel
    bool on = false;        // latched state (a panel open, a mode engaged); only the owner changes it
    Style style = Style::Normal;

protected:
    void paintButton (juce::Graphics&, bool hovered, bool pressed) override;

private:
    void paintBody (juce::Graphics&, juce::Rectangle<float> body, bool hovered, bool pressed);
    void paintLabel (juce::Graphics&, bool hovered);
    void paintChevron (juce::Graphics&, juce::Rectangle<float> body);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatButton)
};
