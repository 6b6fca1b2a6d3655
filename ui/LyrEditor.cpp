#include "ui/LyrEditor.h"
#include "plugin/LyrProcessor.h"

LyrEditor::LyrEditor (LyrProcessor& p) : AudioProcessorEditor (p), processor (p)
{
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
    g.fillAll (juce::Colour (0xff1e1f24));
}
