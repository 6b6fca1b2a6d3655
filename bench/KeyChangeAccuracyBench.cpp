// Key-change accuracy on a labelled set of generated songs: chord progressions with a bass (and, in
// two songs of three, a rock beat) that modulate once, at a known time, up 1, 2, 5 or 7 semitones,
// in major and in minor. Rendered at 44.1 kHz from fixed settings (no audio is stored) and analysed
// as a file analysis would be: the engine decides the key, and the same audio goes through the
// resampler and the chroma analyser at hop 1024 before the key-change analysis with the engine's
// default settings runs on it with the decided key.
// SectionsRight counts timelines of exactly two sections, KeysRight those whose two sections are in
// the labelled keys, KeysRightOrRelative those whose sections are in the labelled keys or their
// relatives; the boundary error is taken over the two-section timelines.
// Set KEYCHANGE_BENCH_LIST=1 to list every song.
#include "analysis/core/InternalRate.h"
#include "analysis/core/KeyIndex.h"
#include "analysis/core/KeyNames.h"
#include "analysis/engine/AnalysisEngine.h"
#include "analysis/harmony/KeyAnalyzer.h"
#include "analysis/harmony/KeyChangeAnalyzer.h"
#include "analysis/signal/ChromaAnalyzer.h"
#include "analysis/signal/Resampler.h"
#include "support/Drums.h"
#include "support/Music.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;
constexpr int kChordsPerKey = 24; // six rounds of a four-chord progression before and after the change
constexpr std::array<int, 4> kIntervals{1, 2, 5, 7};
constexpr int kVariants = 3;

/** A chord by its root in semitones above the key's tonic, and whether the triad is minor. */
struct Degree
{
    int root;
    bool minor;
};

// Three progressions per mode, one per variant.
constexpr std::array<std::array<Degree, 4>, kVariants> kMajorProgressions{{
    {{{0, false}, {7, false}, {9, true}, {5, false}}},  // I-V-vi-IV
    {{{0, false}, {5, false}, {7, false}, {0, false}}}, // I-IV-V-I
    {{{2, true}, {7, false}, {0, false}, {9, true}}},   // ii-V-I-vi
}};
constexpr std::array<std::array<Degree, 4>, kVariants> kMinorProgressions{{
    {{{0, true}, {5, true}, {7, false}, {0, true}}},    // i-iv-V-i
    {{{0, true}, {8, false}, {3, false}, {10, false}}}, // i-VI-III-VII
    {{{0, true}, {10, false}, {8, false}, {7, false}}}, // i-VII-VI-V
}};
constexpr std::array<double, kVariants> kChordSeconds{2.0, 1.6, 2.4}; // one 4/4 bar at 120, 150 and 100 BPM

struct Song
{
    int tonic = 0;
    bool minor = false;
    int interval = 0;
    int variant = 0;
    double chordSeconds = 2.0;
    bool drums = false;

    int secondKey() const { return lyr::keyIndex (tonic + interval, minor); }
    double changeAt() const { return kChordsPerKey * chordSeconds; }
};

std::vector<Song> songs()
{
    std::vector<Song> list;
    int index = 0;
    for (int interval : kIntervals)
        for (bool minor : {false, true})
            for (int variant = 0; variant < kVariants; ++variant, ++index)
            {
                Song s;
                s.tonic = lyr::pitchClass (5 * index + 2 * variant); // walks round every tonic
                s.minor = minor;
                s.interval = interval;
                s.variant = variant;
                s.chordSeconds = kChordSeconds[static_cast<std::size_t> (variant)];
                s.drums = variant != 1;
                list.push_back (s);
            }
    return list;
}

/** The triads of one key, root in A3..G#4, as MIDI notes. */
std::vector<test::Chord> chordsIn (int tonic, bool minor, int variant)
{
    const auto& progression = (minor ? kMinorProgressions : kMajorProgressions)[static_cast<std::size_t> (variant)];
    std::vector<test::Chord> chords;
    for (int i = 0; i < kChordsPerKey; ++i)
    {
        const Degree& d = progression[static_cast<std::size_t> (i % 4)];
        const int root = 57 + lyr::pitchClass (tonic + d.root - 9);
        chords.push_back ({root, root + (d.minor ? 3 : 4), root + 7});
    }
    return chords;
}

std::vector<float> render (const Song& s)
{
    auto audio = test::renderProgression (chordsIn (s.tonic, s.minor, s.variant), kRate, s.chordSeconds);
    const auto after =
        test::renderProgression (chordsIn (s.tonic + s.interval, s.minor, s.variant), kRate, s.chordSeconds);
    audio.insert (audio.end(), after.begin(), after.end());
    if (s.drums)
    {
        const double bpm = 4.0 * 60.0 / s.chordSeconds;
        const auto beat =
            test::drumPattern (test::DrumStyle::Rock, bpm, kRate, static_cast<double> (audio.size()) / kRate);
        for (std::size_t i = 0; i < audio.size() && i < beat.size(); ++i)
            audio[i] += 0.3f * beat[i];
    }
    return audio;
}

/** The chroma series the engine's final snapshot computes for the audio: resampled to the internal
    rate, padded at the end, tuned and band-weighted as the result says. */
lyr::ChromaSeries engineChroma (const std::vector<float>& audio, const lyr::EngineConfig& config,
                                const lyr::AnalysisResult& result, double& duration)
{
    const auto resampled = lyr::resampleBuffer (audio, kRate, lyr::kInternalRate);
    duration = static_cast<double> (resampled.size()) / lyr::kInternalRate;
    lyr::ChromaAnalyzer chroma (config.chroma);
    chroma.push (resampled.data(), resampled.size());
    const std::vector<float> padding (8192, 0.0f);
    chroma.push (padding.data(), padding.size());
    chroma.flush (true);
    const bool tuned = config.tuning && result.tuningValid && result.tuningConfidence >= 0.2;
    return chroma.computeChroma (tuned ? result.tuningOffsetCents : 0.0, result.mode);
}

struct Outcome
{
    std::string keys; // the decided key and the timeline, as text
    bool twoSections = false;
    bool rightKeys = false;
    bool rightOrRelative = false;
    double boundaryError = 0.0;
};

Outcome analyse (const Song& s, const std::vector<float>& audio)
{
    lyr::EngineConfig config;
    config.chroma.hop = 1024;
    const auto result = lyr::AnalysisEngine::analyzeBuffer (audio, kRate, config, nullptr);
    double duration = 0.0;
    const auto series = engineChroma (audio, config, result, duration);
    lyr::KeyChangeConfig settings = config.keyChange;
    settings.profile = config.weights.profile;
    const auto timeline = lyr::KeyChangeAnalyzer::analyze (series, result.tonic, result.minor, duration, settings);

    Outcome o;
    o.keys = "key " + lyr::keyName (result.tonic, result.minor) + ": ";
    for (const auto& segment : timeline.segments)
        o.keys += lyr::keyName (segment.tonic, segment.minor) + " to " +
                  std::to_string (static_cast<int> (segment.end)) + " s; ";
    o.twoSections = timeline.segments.size() == 2;
    if (o.twoSections)
    {
        const auto& first = timeline.segments[0];
        const auto& second = timeline.segments[1];
        const int firstKey = lyr::keyIndex (first.tonic, first.minor);
        const int secondKey = lyr::keyIndex (second.tonic, second.minor);
        const int labelledFirst = lyr::keyIndex (s.tonic, s.minor);
        o.rightKeys = firstKey == labelledFirst && secondKey == s.secondKey();
        o.rightOrRelative = (firstKey == labelledFirst || firstKey == lyr::relativeKey (labelledFirst)) &&
                            (secondKey == s.secondKey() || secondKey == lyr::relativeKey (s.secondKey()));
        o.boundaryError = std::abs (first.end - s.changeAt());
    }
    return o;
}

void BM_KeyChangeAccuracy (benchmark::State& state)
{
    const auto list = songs();
    std::vector<std::vector<float>> audio;
    for (const auto& s : list)
        audio.push_back (render (s));

    int twoSections = 0, rightKeys = 0, rightOrRelative = 0;
    std::vector<double> errors;
    for (auto _ : state)
    {
        twoSections = rightKeys = rightOrRelative = 0;
        errors.clear();
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            const Song& s = list[i];
            const auto o = analyse (s, audio[i]);
            twoSections += o.twoSections;
            rightKeys += o.rightKeys;
            rightOrRelative += o.rightOrRelative;
            if (o.twoSections)
                errors.push_back (o.boundaryError);
            if (std::getenv ("KEYCHANGE_BENCH_LIST") != nullptr)
                std::fprintf (
                    stderr, "%-9s +%d (v%d, %.1f s chords%s) change at %5.1f s -> %s%s\n",
                    lyr::keyName (s.tonic, s.minor).c_str(), s.interval, s.variant, s.chordSeconds,
                    s.drums ? ", drums" : "", s.changeAt(), o.keys.c_str(),
                    o.rightKeys ? "ok"
                                : (o.rightOrRelative ? "relative" : (o.twoSections ? "wrong keys" : "wrong sections")));
        }
    }
    std::sort (errors.begin(), errors.end());
    state.counters["songs"] = static_cast<double> (list.size());
    state.counters["SectionsRight"] = twoSections;
    state.counters["KeysRight"] = rightKeys;
    state.counters["KeysRightOrRelative"] = rightOrRelative;
    const std::size_t n = errors.size();
    state.counters["BoundaryMedianSec"] = n == 0 ? 0.0 : 0.5 * (errors[(n - 1) / 2] + errors[n / 2]);
    state.counters["BoundaryWorstSec"] = errors.empty() ? 0.0 : errors.back();
}
} // namespace

BENCHMARK (BM_KeyChangeAccuracy)->Iterations (1)->Unit (benchmark::kSecond);

BENCHMARK_MAIN();
