#pragma once
// Hand-built analysis results for the report and JSON tests: the engine does not yet fill every
// section, and a hand-built result states exactly what each line of a golden text comes from.
#include "analysis/core/AnalysisResult.h"
#include "analysis/core/KeyIndex.h"

#include <limits>
#include <string>
#include <vector>

namespace test
{
/** A valid result with every section present: A minor with a key change to C major, 24 candidates
    from the key network blend, song and vocal alternatives (one with an out-of-range relation and
    support), two tempo segments, twelve chroma and bass values and six chords. Values are chosen
    to print without rounding ties, and several above 1000 so that a locale's digit grouping
    would show. */
inline lyr::AnalysisResult fullResult()
{
    using lyr::KeyRelation;
    using lyr::Support;
    lyr::AnalysisResult r;
    r.valid = true;
    r.duration = 1234.56;
    r.activeSeconds = 1201.2;
    r.mode = lyr::AnalysisMode::Vocal;
    r.tonic = 9;
    r.minor = true;
    r.confidence = 0.72f;
    r.noteSetConfidence = 0.91f;
    r.level = 1;
    r.features.keynetMixed = true;
    r.keyUnknown = false;
    r.keyReady = true;
    r.altTonic = 0;
    r.altMinor = false;

    // The six shown, then the other 18 keys far behind.
    const std::vector<lyr::KeyCandidate> top = {{9, true, 0.61f, 0.83f},  {0, false, 0.22f, 0.79f},
                                                {4, true, 0.08f, 0.52f},  {2, true, 0.04f, 0.47f},
                                                {7, false, 0.02f, 0.41f}, {5, false, 0.013f, 0.38f}};
    r.candidates = top;
    for (int key = 0; key < 24; ++key)
    {
        bool shown = false;
        for (const auto& c : top)
            shown = shown || lyr::keyIndex (c.tonic, c.minor) == key;
        if (!shown)
            r.candidates.push_back ({lyr::keyTonic (key), lyr::keyIsMinor (key), 0.0005f, 0.1f});
    }

    r.alternatives = {{0, false, KeyRelation::RelativeMajor, 0.22f, Support::Strong},
                      {4, true, KeyRelation::Dominant, 0.08f, Support::Plausible},
                      {5, false, static_cast<KeyRelation> (12), 0.013f, static_cast<Support> (7)}};
    r.hasVocal = true;
    r.vocalAlternatives = {{9, true, KeyRelation::Primary, 0.61f, Support::Strong, 0.94f, true},
                           {2, true, KeyRelation::Subdominant, 0.04f, Support::Plausible, 0.88f, true}};

    r.timeline = {{0.0, 610.2, 9, true, 0.8f}, {610.2, 1234.56, 0, false, 0.7f}};
    r.keyChanged = true;

    r.tuningValid = true;
    r.tuningHz = 443.19;
    r.tuningOffsetCents = 12.5;
    r.tuningConfidence = 0.64;
    r.tuningStability = 2.84;
    r.globalPitchOffsetCents = 112.5;
    r.pitchOffsetFromExpectedKey = true;
    r.transposeSemitones = -1;
    r.fineTuneCents = -12.5;
    r.autoTune = {9, true, true, 0, 12.5};

    r.hasTempo = true;
    r.bpm = 121.96;
    r.bpmConfidence = 0.83;
    r.halfTime = 60.98;
    r.doubleTime = 243.92;
    r.tempoDrift = 1.4;
    r.tempoSegments = {{0.0, 610.2, 120.0}, {610.2, 1234.56, 124.5}};

    r.chroma = {1.0f, 0.12f, 0.55f, 0.08f, 0.61f, 0.47f, 0.05f, 0.52f, 0.09f, 0.97f, 0.06f, 0.33f};
    r.bass = {0.9f, 0.02f, 0.31f, 0.01f, 0.44f, 0.38f, 0.0f, 0.27f, 0.03f, 1.0f, 0.02f, 0.11f};
    r.chords = {{0.0, 2.0, 9, 1},   {2.0, 4.0, 5, 0},     {4.0, 6.0, 7, 2},
                {65.4, 67.0, 0, 3}, {611.0, 613.0, 4, 4}, {1230.0, 1234.0, 11, 5}};
    return r;
}

/** The full result with every exported number replaced by NaN or an infinity. */
inline lyr::AnalysisResult nonFiniteResult()
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr float nanf = std::numeric_limits<float>::quiet_NaN();
    constexpr float inff = std::numeric_limits<float>::infinity();
    auto r = fullResult();
    r.duration = nan;
    r.activeSeconds = inf;
    r.confidence = nanf;
    r.noteSetConfidence = -inff;
    r.tuningOffsetCents = -inf;
    r.tuningHz = nan;
    r.tuningConfidence = inf;
    r.tuningStability = nan;
    r.globalPitchOffsetCents = inf;
    r.fineTuneCents = nan;
    r.bpm = inf;
    r.bpmConfidence = nan;
    r.halfTime = -inf;
    r.doubleTime = nan;
    r.tempoDrift = inf;
    for (auto& c : r.candidates)
    {
        c.score = nanf;
        c.chroma = inff;
    }
    for (auto& a : r.alternatives)
        a.score = -inff;
    for (auto& a : r.vocalAlternatives)
        a.vocalFit = nanf;
    for (auto& s : r.timeline)
    {
        s.start = nan;
        s.end = inf;
    }
    for (auto& s : r.tempoSegments)
    {
        s.start = -inf;
        s.end = nan;
        s.bpm = inf;
    }
    r.chroma.fill (nanf);
    for (auto& c : r.chords)
        c.start = nan;
    return r;
}

/** Texts that break a JSON string written without escaping: quotes, backslashes, every control
    byte, and multi-byte UTF-8 that must pass unchanged. */
inline std::vector<std::string> hostileTexts()
{
    std::string controls;
    for (int b = 1; b < 0x20; ++b)
        controls += static_cast<char> (b);
    return {"say \"hi\"",
            "C:\\path\\to\\file.wav",
            "\\\"",
            "line one\nline two\r\n\ttabbed",
            controls,
            std::string ("nul\0inside", 10),
            "end with a backslash \\",
            "caf\xC3\xA9 \xE2\x99\xAF \xF0\x9D\x84\x9E",
            "\x7F delete stays"};
}
} // namespace test
