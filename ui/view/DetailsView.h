#pragma once
// What the details view shows, as plain code (no JUCE): the key timeline's pills, the key the pitch
// profile is drawn against and the notes that decide between the two leading keys.
#include "analysis/core/AnalysisResult.h"

#include <optional>
#include <string>
#include <vector>

namespace view
{
/** One section of the key timeline as a pill on a strip. */
struct Pill
{
    int x = 0;             // from the strip's left edge
    int width = 0;         // the pill's drawn width: its share of the strip, at least 5, less a 2-pixel gap
    bool labelled = false; // wide enough (73 pixels or more) to carry the key's name
    int tonic = 0;
    bool minor = false;
};

/** The pills of a timeline on a strip stripWidth pixels wide; the strip spans the timeline's end
    (at least 1 s). */
std::vector<Pill> timelinePills (const std::vector<lyr::KeySegment>& timeline, int stripWidth);

/** "No key change detected" for one section, else "3 sections". */
std::string sectionsText (std::size_t sections);

/** A key: tonic pitch class and mode. */
struct Key
{
    int tonic = 0;
    bool minor = false;
};

/** The key the pitch profile is drawn against: the result's key when it is ready, else the best
    candidate; none without a result or candidates. */
std::optional<Key> profileKey (const lyr::AnalysisResult* result);

/** The two notes that decide between the profile key and the runner-up with another note set: a in
    the profile key's set only, b in the runner-up's only. */
struct DecidingNotes
{
    int a = -1, b = -1;
    Key other; // the runner-up
};

/** The deciding notes, when the two sets differ by exactly one note each way. */
std::optional<DecidingNotes> decidingNotes (const lyr::AnalysisResult& result, Key profile);

/** "deciding note: F means C major, F# means G major". */
std::string decidingNotesText (const DecidingNotes& notes, Key profile);

/** The pitch classes that are black keys on a piano. */
bool isBlackKey (int pitchClass);
} // namespace view
