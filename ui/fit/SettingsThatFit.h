#pragma once
// Which keys the window lists as settings that fit, and the note that decides between the two
// leading keys. Plain functions of an analysis result: no JUCE, no state, any thread.
#include "analysis/core/AnalysisResult.h"

#include <string>
#include <vector>

/** One row of the box of settings that fit. */
struct FitRow
{
    int tonic = 0; // pitch class 0..11
    bool minor = false;
    float score = 0.0f; // the candidate's score, 0..1
};

/** The best candidate, then the next candidates scoring at least 0.02, at most three rows in all.
    Empty for a null or invalid result or one without candidates. */
std::vector<FitRow> fitRows (const lyr::AnalysisResult* result);

/** A key's note set as 12 bits (bit p for pitch class p): the major scale on the tonic, or for a
    minor key on its relative major (tonic + 3). A key and its relative share a set. Any tonic is
    taken as its pitch class. */
int noteSet (int tonic, bool minor);

/** Index into candidates of the best-ranked key after the first whose note set differs from the
    first's; -1 when there are fewer than two candidates or none differs (relatives never do). */
int otherNoteSet (const lyr::AnalysisResult& result);

/** Appends, in ascending order, the pitch classes only in key A's note set to onlyA and those only in
    key B's to onlyB. Callers pass empty vectors. */
void splitNotes (int tonicA, bool minorA, int tonicB, bool minorB, std::vector<int>& onlyA, std::vector<int>& onlyB);

/** "Deciding note: F or F#." and why Quendrix waits, when the best key and the runner-up with another
    note set differ by exactly one note each way; else empty. */
std::string decideLine (const lyr::AnalysisResult& result);
