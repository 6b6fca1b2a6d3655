// The snapshot's stages beyond the key path: tempo, chords, key changes with the second decision,
// the one-note tie-break, song and vocal alternatives.
#include "analysis/engine/AnalysisEngineStages.h"
#include "analysis/engine/AnalysisEngine.h"

#include "analysis/core/KeyIndex.h"
#include "analysis/harmony/AlternativeSettings.h"
#include "analysis/harmony/ChordAnalyzer.h"

#include <array>
#include <cstddef>

namespace lyr
{
namespace
{
constexpr int kKeys = 24;

// Chords are recognised on half-second blocks: shorter than any chord a song holds for long,
// long enough to average out a strum.
constexpr double kChordBlockSeconds = 0.5;
// The recogniser's third argument has no effect.
constexpr double kChordUnused = -1.0;

// The key-change pass's longest key earns a second decision only when it holds this share of
// the audio: below it the whole song's evidence speaks for more of the song.
constexpr double kDominantShare = 0.4;

/** Seconds of the sections in each key index. */
std::array<double, kKeys> secondsPerKey (const std::vector<KeySegment>& sections)
{
    std::array<double, kKeys> seconds{};
    for (const auto& s : sections)
        if (s.tonic >= 0 && s.tonic < 12)
            seconds[static_cast<std::size_t> (keyIndex (s.tonic, s.minor))] += s.end - s.start;
    return seconds;
}

/** The key index with the most seconds; the lower index wins a tie. */
int longestKey (const std::array<double, kKeys>& seconds)
{
    int best = 0;
    for (int k = 1; k < kKeys; ++k)
        if (seconds[static_cast<std::size_t> (k)] > seconds[static_cast<std::size_t> (best)])
            best = k;
    return best;
}

bool inKeySections (double t, const std::vector<KeySegment>& sections, int key)
{
    for (const auto& s : sections)
        if (keyIndex (s.tonic, s.minor) == key && s.start <= t && t < s.end)
            return true;
    return false;
}
} // namespace

int keyToRedecide (const std::vector<KeySegment>& sections, int decidedKey, double duration)
{
    if (sections.size() < 2 || decidedKey < 0 || decidedKey >= kKeys)
        return -1;
    const auto seconds = secondsPerKey (sections);
    const int longest = longestKey (seconds);
    const auto longestSeconds = seconds[static_cast<std::size_t> (longest)];
    if (longest == decidedKey ||
        isRelativePair (keyTonic (longest), keyIsMinor (longest), keyTonic (decidedKey), keyIsMinor (decidedKey)) ||
        longestSeconds < kDominantShare * duration || longestSeconds <= seconds[static_cast<std::size_t> (decidedKey)])
        return -1;
    return longest;
}

ChromaSeries onlyInKey (const ChromaSeries& series, const std::vector<KeySegment>& sections, int key)
{
    ChromaSeries copy = series;
    for (std::size_t i = 0; i < copy.weight.size(); ++i)
        if (!inKeySections (static_cast<double> (i) * series.frameSec, sections, key))
            copy.weight[i] = 0.0f;
    return copy;
}

std::vector<ChordEvent> chordsInKey (const std::vector<ChordEvent>& chords, const std::vector<KeySegment>& sections,
                                     int key)
{
    // A new list: the result keeps the whole song's chords.
    std::vector<ChordEvent> kept;
    for (const auto& c : chords)
        if (inKeySections ((c.start + c.end) / 2.0, sections, key))
            kept.push_back (c);
    return kept;
}

void AnalysisEngine::runTempoStage (AnalysisResult& result) const
{
    auto estimate = tempoAnalyzer.analyze();
    result.bpm = estimate.bpm;
    result.bpmConfidence = estimate.confidence;
    result.hasTempo = estimate.bpm > 0.0;
    result.halfTime = estimate.halfTime;
    result.doubleTime = estimate.doubleTime;
    result.tempoDrift = estimate.drift;
    result.tempoSegments = std::move (estimate.segments);
}

std::vector<ChordEvent> AnalysisEngine::runChordStage (const ChromaSeries& series) const
{
    return ChordAnalyzer::analyze (series, kChordBlockSeconds, kChordUnused);
}

KeyTimelineResult AnalysisEngine::runKeyChangeStage (const ChromaSeries& series, const std::vector<ChordEvent>& chords,
                                                     KeyEvidence& evidence, double correction, bool mixed,
                                                     AnalysisResult& result) const
{
    // The key changes always score windows with the key decision's profile.
    auto settings = config.keyChange;
    settings.profile = config.weights.profile;

    // A first pass with no key imposed finds the key that holds the longest part of the song.
    const auto globalPass = KeyChangeAnalyzer::analyze (series, -1, false, result.duration, settings);
    if (!mixed)
        redecideOnDominantKey (series, chords, globalPass, evidence, result);

    // With the network mixed in, this path leaves the key to it: no second decision, no tie-break.
    const float contrast = mixed ? 0.0f : runTieBreak (evidence, correction, result);

    auto finalPass = KeyChangeAnalyzer::analyze (series, result.tonic, result.minor, result.duration, settings);
    result.timeline = finalPass.segments;
    result.features.tieBreakContrast = contrast;
    KeyAnalyzer::decide (evidence, config.weights, finalPass.agreement, result);
    return finalPass;
}

void AnalysisEngine::redecideOnDominantKey (const ChromaSeries& series, const std::vector<ChordEvent>& chords,
                                            const KeyTimelineResult& globalPass, KeyEvidence& evidence,
                                            AnalysisResult& result) const
{
    const auto& sections = globalPass.segments;
    const int dominant = keyToRedecide (sections, keyIndex (result.tonic, result.minor), result.duration);
    if (dominant < 0)
        return;

    // The song's own key is the one it spends longest in: decide again on those sections alone.
    evidence = KeyAnalyzer::gatherEvidence (onlyInKey (series, sections, dominant),
                                            chordsInKey (chords, sections, dominant), config.weights);
    KeyAnalyzer::decide (evidence, config.weights, 1.0, result);
}

float AnalysisEngine::runTieBreak (KeyEvidence& evidence, double correction, AnalysisResult& result) const
{
    if (!config.weights.tiebreak)
        return 0.0f;
    bool changed = false;
    const float contrast =
        KeyAnalyzer::oneNoteTieBreak (evidence, result, pitchAnalyzer.peakFrames(), correction, changed);
    if (changed)
        KeyAnalyzer::decide (evidence, config.weights, 1.0, result);
    return contrast;
}

void AnalysisEngine::runAlternativeStages (double correction, AnalysisResult& result) const
{
    result.alternatives = AlternativeSettings::buildSongAlternatives (result);
    if (config.mode != AnalysisMode::Vocal)
        return;
    std::array<float, 12> pitchClasses{};
    if (!AlternativeSettings::vocalPitchClasses (pitchAnalyzer.peakFrames(), correction, pitchClasses))
        return;
    result.hasVocal = true;
    result.vocalPitchClasses = pitchClasses;
    result.vocalAlternatives = AlternativeSettings::buildVocalAlternatives (pitchClasses, result);
}
} // namespace lyr
