#pragma once
// What the window's tests show the window: a song's result as the engine would publish it, music
// played through a processor in host-sized blocks, and a file to drop on it.
#include "analysis/core/AnalysisResult.h"

#include "support/Music.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace uitest
{
/** A valid result of a song in A minor at 128 BPM, 12 cents sharp, with three key sections; its key
    ready or still open. */
inline lyr::AnalysisResult songResult (bool ready)
{
    lyr::AnalysisResult r;
    r.valid = true;
    r.duration = r.activeSeconds = 95.0;
    r.tonic = 9;
    r.minor = true;
    r.confidence = 0.91f;
    r.noteSetConfidence = ready ? 0.95f : 0.7f;
    r.keyReady = ready;
    r.keyUnknown = false;
    r.level = 2;
    r.candidates = {{9, true, 0.82f, 0.0f}, {0, false, 0.11f, 0.0f}, {4, true, 0.04f, 0.0f}};
    for (int k = 3; k < 24; ++k)
        r.candidates.push_back ({k % 12, k >= 12, 0.001f, 0.0f});
    r.timeline = {{0.0, 40.0, 9, true, 0.9f}, {40.0, 70.0, 0, false, 0.7f}, {70.0, 95.0, 9, true, 0.8f}};
    r.keyChanged = true;
    r.tuningValid = true;
    r.tuningOffsetCents = 12.0;
    r.tuningHz = 443.1;
    r.transposeSemitones = -2;
    r.hasTempo = true;
    r.bpm = 128.0;
    r.halfTime = 64.0;
    r.doubleTime = 256.0;
    r.chroma = {0.9f, 0.1f, 0.5f, 0.05f, 0.8f, 0.4f, 0.1f, 0.6f, 0.1f, 1.0f, 0.1f, 0.45f};
    return r;
}

/** A 16-bit mono WAV file of the samples; false when it cannot be written. */
inline bool writeWav (const juce::File& file, const std::vector<float>& samples, int rate)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (int)samples.size() * 2;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort (1); // mono
    out.writeInt (rate);
    out.writeInt (rate * 2);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (const float s : samples)
        out.writeShort ((short)juce::jlimit (-32767.0f, 32767.0f, s * 32767.0f));
    return file.replaceWithData (out.getData(), out.getDataSize());
}

/** Music played through a processor in stereo blocks of 512, looping, as fast as it takes it. */
class Player
{
public:
    explicit Player (double rate)
        : rate (rate), music (test::renderProgression (test::minorCadence (9), rate, 1.0, 0.0, 4))
    {
    }

    /** Plays seconds of music through processor, calling pause after every 0.2 s of it. */
    void play (juce::AudioProcessor& processor, double seconds, const std::function<void()>& pause)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const int pauseEvery = (int)(rate / 5.0);
        for (int played = 0; played < (int)(seconds * rate); played += 512)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, music[(at + (std::size_t)i) % music.size()]);
            at += 512;
            processor.processBlock (buffer, midi);
            if ((played + 512) / pauseEvery != played / pauseEvery)
                pause();
        }
    }

private:
    double rate;
    std::vector<float> music;
    std::size_t at = 0;
};
} // namespace uitest
