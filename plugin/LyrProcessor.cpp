#include "plugin/LyrProcessor.h"
#include "ui/LyrEditor.h"

LyrProcessor::LyrProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

void LyrProcessor::prepareToPlay (double, int) {}

bool LyrProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void LyrProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

void LyrProcessor::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

juce::AudioProcessorEditor* LyrProcessor::createEditor()
{
    return new LyrEditor (*this);
}

void LyrProcessor::getStateInformation (juce::MemoryBlock&) {}

void LyrProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LyrProcessor();
}
