#include "ui/LyrEditor.h"
#include "plugin/LyrProcessor.h"

LyrEditor::LyrEditor (LyrProcessor& p) : AudioProcessorEditor (p)
{
    setSize (560, 420);
}

void LyrEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e1f24));
}
