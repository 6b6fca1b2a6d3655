#pragma once
// The small records that analysers hand to the engine and that the analysis result is made of.
// Kept apart from the result so an analyser includes only what it returns.
#include "analysis/core/AnalysisTypes.h"

#include <string>

namespace lyr
{
/** One of the 24 ranked keys. */
struct KeyCandidate
{
    int tonic = 0; // pitch class 0..11
    bool minor = false;
    float score = 0.0f;  // softmax probability when network probabilities were mixed in, else clamped score
    float chroma = 0.0f; // profile-correlation score from the evidence
};

/** An alternative key setting for a pitch-correction plug-in. */
struct AlternativeSetting
{
    int tonic = 0;
    bool minor = false;
    KeyRelation relation = KeyRelation::Other;
    float score = 0.0f; // the key's candidate score
    Support support = Support::Possible;
    float vocalFit = -1.0f; // 0..1; -1 not measured
    bool hasVocalFit = false;
    int transpose = 0;        // always 0
    double detuneCents = 0.0; // the tuning offset when tuning is valid, else 0

    /** Display text; defined with the key helpers. */
    std::string text() const;
};

/** One section of the key timeline. */
struct KeySegment
{
    double start = 0.0; // seconds
    double end = 0.0;   // seconds, exclusive
    int tonic = 0;
    bool minor = false;
    float confidence = 0.0f;
};

/** One recognised chord span. */
struct ChordEvent
{
    double start = 0.0; // seconds
    double end = 0.0;   // seconds, exclusive
    int root = 0;       // pitch class
    int quality = 0;    // 0 maj, 1 min, 2 dom7, 3 maj7, 4 min7, 5 dim
    int bass = -1;      // never set by the recogniser
    float score = 0.0f; // mean template match over the span, 0..1

    /** Chord name such as "Am" or "Gmaj7"; defined with the chord recogniser. */
    std::string name() const;
};

/** One stretch of local tempo. */
struct TempoSegment
{
    double start = 0.0; // seconds
    double end = 0.0;   // seconds
    double bpm = 0.0;
};

/** The Auto-Tune settings block. */
struct AutoTuneSettings
{
    int tonic = 0;
    bool minor = false;
    bool valid = false; // a key and a valid tuning exist
    int transpose = 0;
    double detuneCents = 0.0;

    /** Text form; defined with the key helpers. */
    std::string text() const;
};

/** The song's original key as the user names it. */
struct ExpectedKey
{
    bool set = false;
    int tonic = 0;
    bool minor = false;
};
} // namespace lyr
