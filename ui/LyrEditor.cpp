#include "ui/LyrEditor.h"
#include "plugin/LyrProcessor.h"
#include "ui/look/Preferences.h"
#include "ui/look/Theme.h"

LyrEditor::LyrEditor (LyrProcessor& p) : AudioProcessorEditor (p), processor (p)
{
    setOpaque (true);
    theme::lightFlag() = prefs::resolveAppearance();
    lookAndFeel.refresh();

    setSize (560, 420);
    processor.editorOpen = true;
    processor.applySettings();
    processor.updateActivity();
}

LyrEditor::~LyrEditor()
{
    processor.editorOpen = false;
    processor.updateActivity();
}

void LyrEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme::background());
}
