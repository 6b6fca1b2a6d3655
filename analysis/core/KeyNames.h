#pragma once
// The one source of pitch-class and key names, and the small music helpers built on them.
#include "analysis/core/Records.h"

#include <string>

namespace lyr
{
/** "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"; any int, taken modulo 12. */
const char* pitchClassName (int pitchClass) noexcept;

/** For example "A Minor", "Bb Major". */
std::string keyName (int pitchClass, bool minor);

/** Reads a typed key name such as "F# minor", "Bb", "bbm" or "Fs Maj". White space anywhere is
    ignored and case does not matter. A 'b' after the letter is a flat only when it ends the text or
    is followed by 'm', 'i' or 'a'; '#' and 's' are sharps. Returns true for a key name. Once the
    letter (and accidental) is read, tonic (0..11) is written even when the suffix is then refused;
    minor is written only on success. Nothing is written for an empty text or a bad first letter. */
bool parseKeyName (const std::string& text, int& tonic, bool& minor);

/** "mm:ss" of a time in seconds, rounded half away from zero; minutes are not limited to two digits
    (6000 s gives "100:00"). Negative times and NaN read as 0; times beyond 2^31 - 1 s are clamped there. */
std::string formatTime (double seconds);

/** A correction that undoes a pitch offset: 100 × semitones + fineCents = −offset. */
struct TransposeRecommendation
{
    int semitones = 0;      // whole semitones, rounded half away from zero
    double fineCents = 0.0; // the rest, in cents (within ±50 for a finite offset); exactly 0 below 1e-9
};

/** Splits the correction of an offset in cents into whole semitones and cents: +70 gives −1 and +30.
    A non-finite offset gives 0 and 0; the semitones saturate at the int range. */
TransposeRecommendation computeTransposeRecommendation (double cents) noexcept;
} // namespace lyr
