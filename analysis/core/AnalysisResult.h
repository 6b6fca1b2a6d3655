/*
 * Gathers every output of one analysis into one value type. It holds the key decision with its
 * ranked candidates, alternatives and timeline, plus tuning, tempo, mean profiles and chords. Two
 * nested records hold the confidence-model inputs and the optional diagnostic series. A
 * default-constructed result is invalid, with tonic and altTonic at -1, keyUnknown true, tuning at
 * 440 Hz with zero offset, and every list empty.
 */
#pragma once
#include "analysis/core/AnalysisTypes.h"
#include "analysis/core/Records.h"

#include <array>
#include <string>
#include <vector>

namespace lyr
{
/** Everything one analysis yields. Plain values: copying copies everything. */
struct AnalysisResult
{
    /** Inputs of the two confidence models. */
    struct ConfidenceFeatures
    {
        float topScore = 0.0f;
        float margin = 0.0f;
        float marginNonRelative = 0.0f;
        // The one feature that starts at 1 rather than 0 or false.
        float scale = 1.0f;
        float tuningConfidence = 0.0f;
        float relativeContrast = 0.0f;
        bool topTwoRelative = false;
        double duration = 0.0;
        float pTop = 0.0f;
        float pPair = 0.0f;
        float tieBreakContrast = 0.0f;
        bool keynetMixed = false;
    };

    /** Diagnostic series, filled only when the configuration's diag switch is on. */
    struct Diagnostics
    {
        double rowSeconds = 0.0;
        std::vector<float> chromaRows;
        std::vector<float> weightRows;
        std::vector<double> windowTimes;
        std::vector<float> windowScores;
        std::array<float, 24> chromaScores{};
        std::array<float, 24> bassScores{};
        std::array<float, 24> chordScores{};
        std::array<float, 24> combined{};
        bool chordsUsed = false;
        std::vector<float> pitchClassSeconds; // rows of 13 per second
        double frameSeconds = 0.0;
        std::vector<float> frameChroma;
        std::vector<float> frameBass;
        std::vector<float> frameWeight;
        double onsetRate = 0.0;
        std::vector<float> onset;
        std::vector<float> onsetLow;
        std::vector<float> onsetHigh;
        std::array<float, 12> roughnessMean{};
        std::array<float, 12> roughnessQuantile{};
        bool consonanceValid = false;
    };

    bool valid = false;
    double duration = 0.0;      // seconds fed to the engine
    double activeSeconds = 0.0; // voiced seconds of the chroma series
    AnalysisMode mode = AnalysisMode::FullMix;
    // -1 by default, outside the pitch-class range 0..11.
    int tonic = -1;
    bool minor = false;
    float confidence = 0.0f;
    float noteSetConfidence = 0.0f;
    int level = 0; // 2: confidence >= 0.85, 1: >= 0.6, else 0
    ConfidenceFeatures features;
    bool ambiguous = false;
    bool keyUnknown = true;
    bool keynetReady = false;
    // Zero-filled until set; keynetReady starts false alongside it.
    std::array<float, 24> keynetProbs{};
    bool keyReady = false;
    int altTonic = -1;
    bool altMinor = false;
    std::vector<KeyCandidate> candidates;
    std::vector<AlternativeSetting> alternatives;
    bool hasVocal = false;
    std::vector<AlternativeSetting> vocalAlternatives;
    std::array<float, 12> vocalPitchClasses{};
    std::vector<KeySegment> timeline;
    bool keyChanged = false;
    bool tuningValid = false;
    // Equal to kConcertA, so an untuned result reads as the A440 grid with offset 0.
    double tuningHz = 440.0;
    double tuningOffsetCents = 0.0; // [-50, 50)
    double tuningConfidence = 0.0;
    double tuningStability = 0.0; // cents
    double globalPitchOffsetCents = 0.0;
    bool pitchOffsetFromExpectedKey = false;
    // With fineTuneCents, this starts at zero, meaning no correction.
    int transposeSemitones = 0;
    double fineTuneCents = 0.0;
    AutoTuneSettings autoTune;
    bool hasTempo = false;
    double bpm = 0.0;
    double bpmConfidence = 0.0;
    double halfTime = 0.0;
    double doubleTime = 0.0;
    double tempoDrift = 0.0;
    std::vector<TempoSegment> tempoSegments;
    std::array<float, 12> chroma{}; // mean pitch-class profile, max 1
    std::array<float, 12> bass{};   // mean bass profile, max 1
    std::vector<ChordEvent> chords;
    // Held by value, so copying a result also copies every diagnostic vector, even when they are
    // large.
    Diagnostics diagnostics;
};
} // namespace lyr
