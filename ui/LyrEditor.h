#pragma once
#include "ui/SettingsPanel.h"
#include "ui/look/FlatButton.h"
#include "ui/look/GearButton.h"
#include "ui/look/QuenLookAndFeel.h"
#include "ui/view/Poll.h"
#include "ui/view/WindowLayout.h"

#include "analysis/core/AnalysisResult.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class LyrProcessor;

/** The plug-in window: header with the status line, the key dial and well with a live level trace,
    the detune and tempo cards, the box of settings that fit, the bottom bar and the details view
    (key timeline, transpose, pitch profile), with the analysis-mode and original-key menus, file
    drop and the file chooser, and the settings card.

    It is 860 pixels wide; its height follows the fit box and the details view. While it shows, the
    live analysis and the level meter run (through the processor). A 30 Hz timer copies the meter
    and, every third tick, polls the analyser's atomics, fetching the newest result only when its
    generation moved. Everything but the well is drawn into a cached image, rebuilt only when what it
    shows changed.

    Files: LyrEditor.cpp (frame, layout, timer, activity, theme), EditorCommands.cpp (commands,
    menus, file drop and chooser), EditorPaint.cpp (layers, header, dial, well), EditorCards.cpp
    (stat cards, fit box), EditorDetails.cpp (details view). [message thread] */
class LyrEditor : public juce::AudioProcessorEditor,
                  private juce::Timer,
                  public juce::FileDragAndDropTarget,
                  private juce::DarkModeSettingListener
{
public:
    /** [message thread] Created by LyrProcessor::createEditor only. */
    explicit LyrEditor (LyrProcessor&);
    ~LyrEditor() override;

    /** [message thread] A press on the window's own background closes the settings card. */
    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** [message thread] True when one of the files is a WAV, AIFF, AIFC, MP3 or FLAC file. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    /** [message thread] Analyses the first file of the list the window takes. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;

    /** [message thread] A choice from the analysis-mode menu: the mode goes to the processor and on to
        the analyser; a dismissed menu or any other item changes nothing. */
    void modeChosen (int menuItem);
    /** [message thread] A choice from the original-key menu, handed on the same way. */
    void originalKeyChosen (int menuItem);
    /** [message thread] Follows the system's dark mode while the appearance is set to follow it. */
    void darkModeSettingChanged() override;

    /** [message thread] Recomputes the layout rectangles and the window's height, and redraws. */
    void relayout();
    /** [message thread] Height of the box of settings that fit for the current result and status. */
    int fitHeight() const;
    /** [message thread] The two stat cards inside statsArea. */
    void statRects (juce::Rectangle<int>& left, juce::Rectangle<int>& right) const;

private:
    //==== frame (LyrEditor.cpp) ====
    void timerCallback() override;
    void updateButtons();
    void syncActive();
    void applyAppearance (int mode);
    void applyTheme();
    /** Sets the process-wide theme flag and redraws every open window in it: they all share it. */
    static void setTheme (bool light);
    /** Every window of the process, in the order they opened. */
    static juce::Array<LyrEditor*>& windows();
    void copyMeter();
    void poll();
    void setStaticDirty();
    bool earlyPhase() const;

    //==== commands (EditorCommands.cpp) ====
    void wireCommands();
    void showSettings (bool show);
    void showModeMenu();
    void showOriginalKeyMenu();
    void chooseFile();
    void startFile (const juce::String& path);
    void fileAnalysisEnded (bool ok, const juce::String& error, const juce::String& name, std::uint32_t generation);
    void stepTempo (int shift);
    void toggleDetails();
    void toggleKeepListening();

    //==== drawing (EditorPaint.cpp, EditorCards.cpp, EditorDetails.cpp) ====
    void paintStatic (juce::Graphics&);
    void paintWell (juce::Graphics&);
    void paintDropOverlay (juce::Graphics&);
    void drawHeader (juce::Graphics&);
    void drawDial (juce::Graphics&, juce::Rectangle<float>);
    void drawDialTicks (juce::Graphics&, juce::Point<float> centre, float radius, juce::Colour arcColour, bool lit,
                        float fraction);
    void drawDialArc (juce::Graphics&, juce::Point<float> centre, float radius, juce::Colour arcColour, bool lit,
                      float fraction);
    void drawLevelTrace (juce::Graphics&, juce::Rectangle<int> well);
    void drawWellText (juce::Graphics&, juce::Rectangle<int> well);
    void drawHint (juce::Graphics&, juce::Rectangle<int>);
    void drawStat (juce::Graphics&, juce::Rectangle<int>, const juce::String& title, const juce::String& value,
                   const juce::String& sub, bool tag, juce::Colour valueColour);
    void drawStats (juce::Graphics&);
    void drawFit (juce::Graphics&, juce::Rectangle<int>);
    void drawFitRow (juce::Graphics&, juce::Rectangle<int> box, juce::Rectangle<int> row, int tonic, bool minor,
                     float score, bool lit);
    void drawDetails (juce::Graphics&, juce::Rectangle<int>);
    void drawTimelinePanel (juce::Graphics&, juce::Rectangle<int> panel);
    void drawTransposeCard (juce::Graphics&, juce::Rectangle<int> panel);
    void drawProfilePanel (juce::Graphics&, juce::Rectangle<int> panel, int innerHeight);

    //==== members ====
    LyrProcessor& processor;
    std::shared_ptr<const lyr::AnalysisResult> result; // the newest fetched; null before the first
    std::int64_t lastGeneration = -1;                  // resultGeneration last seen; -1 forces a fetch
    view::PollMarks marks;                             // status, file progress and seconds last drawn
    bool detailsOpen = false;
    bool dropHover = false; // a file drag is over the window
    bool showing = false;   // the window was showing at the last check
    juce::Image staticCache;
    bool staticDirty = true;
    view::Levels levels{};            // the newest level values, oldest first
    std::uint32_t lastMeterCount = 0; // meterCount at the last copy
    int quietTicks = 0;               // quiet meter copies in a row
    int tickCount = 0;                // timer ticks so far
    juce::String errorText;           // why the last file analysis failed; kept until the next file or Re-analyze

    FlatButton modeButton{"Auto"}, detailsButton{"Details"}, reanalyzeButton{"Re-analyze"}, openButton{"Open file"},
        keyButton{"Original key: none"}, keepButton{"Keep listening"}, halfButton{{}}, doubleButton{{}};
    std::unique_ptr<juce::FileChooser> chooser;
    GearButton gearButton;
    SettingsPanel settingsPanel;
    QuenLookAndFeel lookAndFeel;                  // for the popup menus and tooltips only
    juce::TooltipWindow tooltipWindow{this, 700}; // shows the buttons' tooltips inside the window

    juce::Rectangle<int> dialArea, wellArea, statsArea, fitArea, hintArea, detailsArea;
    juce::Rectangle<int> hintLineArea; // the hint line in the bottom bar, between its buttons

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyrEditor)
};
