#pragma once
// Restoring a saved document into a plug-in loaded by JUCE's VST3 host, as a DAW reopening a project.
#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace hosttest
{
/** JUCE's VST3 host keeps a plug-in's state as XML holding the component's bytes in base64; the
    plug-in's own document is what the component wrote before JUCE's private data. */
inline void setState (juce::AudioPluginInstance& plugin, const std::string& json)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (json.data(), json.size()).toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    plugin.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace hosttest
