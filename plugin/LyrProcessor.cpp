/*
 * Connects the host to the live analyser: audio blocks pass through untouched into analyzer, the
 * atomic settings are pushed into it by applySettings, and the saved state is built from those
 * settings plus the analyser's latest result and restored into them. A file name is saved only
 * while fileGeneration still matches the analyser's resultGeneration, so a result published after
 * the file's does not carry its name. A restore may run on a host thread, so it switches activity
 * on the message thread, reaching it through a weak reference that the destructor clears.
 */
#include "plugin/LyrProcessor.h"

#include "analysis/core/KeyIndex.h"
#include "plugin/state/PluginState.h"
#include "ui/LyrEditor.h"

#include <algorithm>

namespace
{
// The double-precision path converts this many frames at a time, on the stack.
constexpr int kChunkFrames = 512;
} // namespace

LyrProcessor::LyrProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

LyrProcessor::~LyrProcessor()
{
    // Pending state-restore messages must find no processor from here on.
    masterReference.clear();
}

void LyrProcessor::prepareToPlay (double sampleRate, int)
{
    analyzer.prepare (sampleRate);
}

bool LyrProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& in = layouts.getMainInputChannelSet();
    return in == layouts.getMainOutputChannelSet() &&
           (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void LyrProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    analyzer.processBlock (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void LyrProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    const int frames = buffer.getNumSamples();
    // Returning here skips the conversion while nothing listens; the float overload hands every
    // block over unchecked.
    if (!analyzer.active.load() || frames <= 0)
        return;

    // Only the first two channels are converted and any further ones are ignored; a block with no
    // channels still reaches the analyser, with a channel count of zero.
    const int channels = std::min (buffer.getNumChannels(), 2);
    float left[kChunkFrames], right[kChunkFrames];
    const float* chunk[2] = {left, right};
    // A 1200-frame block goes over as chunks of 512, 512 and 176 frames, so the stack buffers stay
    // at a fixed 2 × 512 floats whatever the block size.
    for (int start = 0; start < frames; start += kChunkFrames)
    {
        const int n = std::min (kChunkFrames, frames - start);
        if (channels > 0)
            std::transform (buffer.getReadPointer (0, start), buffer.getReadPointer (0, start) + n, left,
                            [] (double x) { return static_cast<float> (x); });
        if (channels > 1)
            std::transform (buffer.getReadPointer (1, start), buffer.getReadPointer (1, start) + n, right,
                            [] (double x) { return static_cast<float> (x); });
        analyzer.processBlock (chunk, channels, n);
    }
}

juce::AudioProcessorEditor* LyrProcessor::createEditor()
{
    return new LyrEditor (*this);
}

//==============================================================================
void LyrProcessor::updateActivity()
{
    // Listening runs while either flag is set, but the level meter only while the window is open.
    analyzer.setActive (editorOpen.load() || alwaysRun.load());
    analyzer.meterEnabled = editorOpen.load();
}

void LyrProcessor::applySettings()
{
    // Clamping keeps any stored integer within the enum's range before the cast: 7 becomes Bass
    // and -3 becomes Automatic.
    const int modeIndex = std::clamp (mode.load(), static_cast<int> (lyr::AnalysisMode::Automatic),
                                      static_cast<int> (lyr::AnalysisMode::Bass));
    analyzer.setMode (static_cast<lyr::AnalysisMode> (modeIndex));
    const int key = originalKey.load();
    // A negative index means no expected key; otherwise keyTonic and keyIsMinor split the index
    // into tonic and mode.
    if (key >= 0)
        analyzer.setExpectedKey (true, lyr::keyTonic (key), lyr::keyIsMinor (key));
    else
        analyzer.setExpectedKey (false, 0, false);
    analyzer.setContinuous (continuous.load());
}

juce::String LyrProcessor::getLastFile() const
{
    const std::lock_guard<std::mutex> lock (lastFileMutex);
    return lastFile;
}

void LyrProcessor::setLastFile (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (lastFileMutex);
    lastFile = name;
}

//==============================================================================
void LyrProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    try
    {
        lyr::PluginSettings s;
        s.mode = mode.load();
        s.originalKey = originalKey.load();
        s.continuous = continuous.load();
        s.alwaysRun = alwaysRun.load();
        s.tempoShift = tempoShift.load();

        // The file's name only while the newest result is still that file's.
        const auto file = getLastFile();
        // Once a result other than the file's is published the two generations differ, and the
        // state then gets an empty name, which writeState leaves out of the document.
        const bool fileIsCurrent = file.isNotEmpty() && analyzer.resultGeneration.load() == fileGeneration.load();
        const auto last = analyzer.latest();
        const auto text = lyr::writeState (s, fileIsCurrent ? file.toStdString() : std::string(), last.get());
        destData.append (text.data(), text.size());
    }
    catch (...)
    {
        // Out of memory while saving: the host gets no state rather than an exception.
    }
}

void LyrProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    try
    {
        restoreState (std::string (static_cast<const char*> (data), static_cast<std::size_t> (sizeInBytes)));
    }
    catch (...)
    {
        // A thread that cannot be created or memory exhaustion: what was restored so far stays.
    }
}

void LyrProcessor::restoreState (const std::string& text)
{
    // readState gives nothing only for text that does not parse; any parsed document overwrites
    // every setting below, with defaults for the fields it lacks.
    const auto restored = lyr::readState (text);
    if (!restored)
        return;

    const auto& s = restored->settings;
    mode = s.mode;
    originalKey = s.originalKey;
    continuous = s.continuous;
    alwaysRun = s.alwaysRun;
    // The atomics are stored first so that applySettings reads the restored values rather than the
    // old ones.
    applySettings();

    // Analysis is switched on and off on the message thread only.
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateActivity();
    else
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<LyrProcessor> (this)]
            {
                if (auto* processor = weak.get())
                    processor->updateActivity();
            });

    tempoShift = s.tempoShift;
    // The name is cleared before any result is published, so an earlier file name never pairs with
    // the restored result; it is set again only when the restored result came with a file.
    setLastFile ({});
    if (restored->last)
    {
        // The generation this publication created: a live snapshot published meanwhile must not
        // take the file's name.
        const auto generation = analyzer.setResult (*restored->last);
        if (!restored->fileName.empty())
        {
            setLastFile (juce::String::fromUTF8 (restored->fileName.c_str()));
            // Set after the name, so getStateInformation pairs this name with the generation of
            // the result it belongs to.
            fileGeneration = generation;
        }
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LyrProcessor();
}
