#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The settings card that drops below the gear: appearance (Dark, Light, System), whether the
    details view opens with the window, and when the live analysis runs. It stores nothing: the
    owner loads the three fields before showing it, and each change is reported through its callback
    only when the value really changes. 336 x 354 pixels; the card is the middle (18, 18, 300, 318),
    the margin around it holds only the shadow and lets presses fall through. [message thread] */
class SettingsPanel : public juce::Component
{
public:
    SettingsPanel();
    ~SettingsPanel() override;

    /** Releases decide; presses are ignored. Repaints after every release. */
    void mouseUp (const juce::MouseEvent&) override;
    /** True only inside the card. */
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    /** Draws one radio row in r: the round well, its dot when selected, title and description. */
    void radio (juce::Graphics&, juce::Rectangle<int> r, bool selected, const char* title, const char* description);

    int appearance = 0;           // 0 dark, 1 light, 2 system; the owner keeps it within 0..2
    bool detailsOnLaunch = false; // the checkbox
    bool alwaysRun = false;       // true: listening in the background; false: only while the window is open

    std::function<void (int)> onAppearance;       // the newly selected appearance
    std::function<void (bool)> onDetailsOnLaunch; // the new checkbox state
    std::function<void (bool)> onAlwaysRun;       // the new listening choice

private:
    juce::Rectangle<int> card() const;
    int segmentWidth() const;
    int lastSegmentWidth() const;
    int rowRight() const;

    void paintAppearance (juce::Graphics&);
    void paintWindowRow (juce::Graphics&);
    void paintListening (juce::Graphics&);
    void caption (juce::Graphics&, const char* text, int y);

    bool pressAppearance (int x, int y);
    bool pressCheckbox (int x, int y);
    bool pressListening (int x, int y);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
