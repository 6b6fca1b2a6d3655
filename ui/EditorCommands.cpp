// What the user can do in the window: the buttons' commands, the settings card's callbacks, the
// analysis-mode and original-key menus, file drop and the file chooser, and a file analysis from
// its request to its completion message.
#include "plugin/LyrProcessor.h"
#include "ui/EditorDrawing.h"
#include "ui/LyrEditor.h"
#include "ui/look/Preferences.h"
#include "ui/view/Commands.h"

#include "analysis/core/KeyIndex.h"

namespace
{
using SafeEditor = juce::Component::SafePointer<LyrEditor>;

// Order is kept, so the index firstAudioFile returns also indexes the original StringArray.
std::vector<std::string> toPaths (const juce::StringArray& files)
{
    std::vector<std::string> paths;
    for (const auto& f : files)
        paths.push_back (f.toStdString());
    return paths;
}

/** Shows menu at target; the chosen item goes to the editor's handler if the editor still exists. */
void showMenu (juce::PopupMenu& menu, juce::Component& target, LyrEditor* editor, void (LyrEditor::*chosen) (int))
{
    // The menu returns at once and the callback runs later, by which time the window may be gone.
    // The SafePointer turns null when the component is deleted, and the handler is then skipped.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target),
                        [safe = SafeEditor (editor), chosen] (int item)
                        {
                            if (safe != nullptr)
                                (safe.getComponent()->*chosen) (item);
                        });
}
} // namespace

void LyrEditor::wireCommands()
{
    // The gear button toggles the panel; showSettings ignores requests for the state it already
    // has.
    gearButton.onClick = [this] { showSettings (!settingsPanel.isVisible()); };
    settingsPanel.onAppearance = [this] (int appearance)
    {
        // The choice is stored first and then applied at once.
        prefs::store (prefs::appearanceKey, appearance);
        applyAppearance (appearance);
    };
    // This choice is only stored; nothing in the window changes now.
    settingsPanel.onDetailsOnLaunch = [] (bool on) { prefs::store (prefs::detailsOnLaunchKey, on); };
    settingsPanel.onAlwaysRun = [this] (bool on)
    {
        // The flag is set before updateActivity so that updateActivity sees the new value.
        processor.alwaysRun = on;
        processor.updateActivity();
    };

    halfButton.onClick = [this] { stepTempo (view::halfTempoStep (processor.tempoShift.load())); };
    doubleButton.onClick = [this] { stepTempo (view::doubleTempoStep (processor.tempoShift.load())); };
    modeButton.onClick = [this] { showModeMenu(); };
    detailsButton.onClick = [this] { toggleDetails(); };
    reanalyzeButton.onClick = [this]
    {
        errorText.clear();
        processor.analyzer.reanalyze();
        // As after every settings change here, lastGeneration is set back to -1 and the static
        // layer is marked dirty before the repaint.
        lastGeneration = -1;
        setStaticDirty();
        repaint();
    };
    openButton.onClick = [this] { chooseFile(); };
    keyButton.onClick = [this] { showOriginalKeyMenu(); };
    keepButton.onClick = [this] { toggleKeepListening(); };
}

//==============================================================================
void LyrEditor::showSettings (bool show)
{
    if (show == settingsPanel.isVisible())
        return;
    if (show)
    {
        // Each time the panel opens, its fields are refreshed from the preferences and the
        // processor. toFront (false) raises it without taking keyboard focus.
        settingsPanel.appearance = prefs::displayedAppearance();
        settingsPanel.detailsOnLaunch = prefs::file()->getBoolValue (prefs::detailsOnLaunchKey, false);
        settingsPanel.alwaysRun = processor.alwaysRun.load();
        settingsPanel.toFront (false);
    }
    settingsPanel.setVisible (show);
    gearButton.on = show;
    gearButton.repaint();
}

void LyrEditor::stepTempo (int shift)
{
    // drawStats reads the shift from the processor, so it is stored there before the buttons and
    // the cards are redrawn.
    processor.tempoShift = shift;
    updateButtons();
    setStaticDirty();
    repaint();
}

void LyrEditor::toggleDetails()
{
    detailsOpen = !detailsOpen;
    detailsButton.on = detailsOpen;
    detailsButton.repaint();
    // Opening or closing the details changes the layout, so a relayout precedes the repaint.
    relayout();
    repaint();
}

void LyrEditor::toggleKeepListening()
{
    // Only the listening setting changes: the mode and key in force stay, and so does their analysis.
    const bool on = !processor.continuous.load();
    // The flag is kept both on the processor and on its analyzer.
    processor.continuous = on;
    processor.analyzer.setContinuous (on);
    keepButton.on = on;
    keepButton.setButtonText (editor::utf8 (view::keepButtonText (on)));
    setStaticDirty();
    repaint();
}

//==============================================================================
void LyrEditor::showModeMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("Analysis mode");
    const int mode = processor.mode.load();
    // Items are numbered kFirstModeItem plus the label's index, which is the numbering
    // modeFromMenu maps back. The current mode is ticked.
    for (int m = 0; m < (int)std::size (view::kModeLabels); ++m)
        menu.addItem (view::kFirstModeItem + m, view::kModeLabels[m], true, mode == m);

    showMenu (menu, modeButton, this, &LyrEditor::modeChosen);
}

void LyrEditor::modeChosen (int menuItem)
{
    const auto chosen = view::modeFromMenu (menuItem);
    if (!chosen)
        return;
    // The mode is stored before applySettings so the settings applied include it.
    processor.mode = *chosen;
    modeButton.setButtonText (editor::utf8 (view::modeButtonText (*chosen)));
    processor.applySettings();
    lastGeneration = -1;
}

void LyrEditor::showOriginalKeyMenu()
{
    // The item to tick is computed once from the current key. The None item is ticked when that
    // item equals kNoKeyItem.
    const int ticked = view::keyMenuItem (processor.originalKey.load());
    juce::PopupMenu top, major, minor;
    for (auto* menu : {&top, &major, &minor})
        menu->setLookAndFeel (&lookAndFeel);
    top.addItem (view::kNoKeyItem, "None (tuning offset only)", true, ticked == view::kNoKeyItem);
    for (const bool isMinor : {false, true})
        for (int pc = 0; pc < 12; ++pc)
        {
            // Each of the 24 items uses the same keyMenuItem numbering as ticked, so the current
            // key's item shows ticked in its submenu.
            const int item = view::keyMenuItem (lyr::keyIndex (pc, isMinor));
            (isMinor ? minor : major).addItem (item, editor::utf8 (view::lowerKey (pc, isMinor)), true, item == ticked);
        }
    top.addSubMenu ("Major", major);
    top.addSubMenu ("Minor", minor);

    showMenu (top, keyButton, this, &LyrEditor::originalKeyChosen);
}

void LyrEditor::originalKeyChosen (int menuItem)
{
    const auto chosen = view::originalKeyFromMenu (menuItem);
    if (!chosen)
        return;
    processor.originalKey = *chosen;
    keyButton.setButtonText (editor::utf8 (view::keyButtonText (*chosen)));
    processor.applySettings();
    lastGeneration = -1;
    setStaticDirty();
    repaint();
}

//==============================================================================
void LyrEditor::chooseFile()
{
    // The chooser is kept as a member so it outlives the async launch. Opening another replaces
    // it.
    chooser =
        std::make_unique<juce::FileChooser> ("Choose an audio file to analyze", juce::File(), view::kAudioFilePatterns);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = SafeEditor (this)] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              // A cancelled chooser gives a result that is not an existing file,
                              // so nothing starts. The SafePointer guards a window closed while
                              // the dialog was open.
                              if (safe != nullptr && file.existsAsFile())
                                  safe->startFile (file.getFullPathName());
                          });
}

bool LyrEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // A drag is accepted only when at least one of its files passes firstAudioFile.
    return view::firstAudioFile (toPaths (files)) >= 0;
}

void LyrEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    dropHover = true;
    repaint();
}

void LyrEditor::fileDragExit (const juce::StringArray&)
{
    dropHover = false;
    repaint();
}

void LyrEditor::filesDropped (const juce::StringArray& files, int, int)
{
    dropHover = false;
    const int first = view::firstAudioFile (toPaths (files));
    // Only the first audio file is analysed; the other dropped files are ignored.
    if (first >= 0)
        startFile (files[first]);
    repaint();
}

void LyrEditor::startFile (const juce::String& path)
{
    errorText.clear();
    const auto name = juce::File (path).getFileName();
    // The completion runs on the file thread: it only posts, and the message finds the window only
    // if it still exists. The generation is the one the file's own publication created.
    processor.analyzer.analyzeFile (
        path.toStdString(),
        [safe = SafeEditor (this), name] (bool ok, const std::string& error, std::uint32_t generation)
        {
            // callAsync moves the completion onto the message thread. The error is copied into a
            // juce::String so the posted message owns its text after the callback returns.
            juce::MessageManager::callAsync (
                [safe, name, ok, error = juce::String::fromUTF8 (error.c_str()), generation]
                {
                    if (safe != nullptr)
                        safe->fileAnalysisEnded (ok, error, name, generation);
                });
        });
    setStaticDirty();
    repaint();
}

void LyrEditor::fileAnalysisEnded (bool ok, const juce::String& error, const juce::String& name,
                                   std::uint32_t generation)
{
    if (ok)
    {
        errorText.clear();
        processor.setLastFile (name);
        // The file's name and generation are recorded only on success.
        processor.fileGeneration = generation;
    }
    else
    {
        // An empty error gets a fallback message so a failure never shows blank.
        errorText = error.isNotEmpty() ? error : juce::String ("the file could not be read");
    }
    lastGeneration = -1;
    setStaticDirty();
    repaint();
}
