#pragma once
// Pitch-class and key-index arithmetic. A pitch class is 0..11 with C as 0; a key index is 0..23,
// 0..11 a major key on that tonic and 12..23 a minor key on tonic (index - 12).

namespace lyr
{
/** Any integer reduced to a pitch class 0..11; negative values wrap upwards (-1 is 11). */
constexpr int pitchClass (int semitones) noexcept
{
    return ((semitones % 12) + 12) % 12;
}

/** Key index of a tonic (any integer, taken as its pitch class) and mode. */
constexpr int keyIndex (int tonic, bool minor) noexcept
{
    return pitchClass (tonic) + (minor ? 12 : 0);
}

/** Tonic pitch class of a key index 0..23. */
constexpr int keyTonic (int key) noexcept
{
    return key % 12;
}

/** True for the minor keys 12..23. */
constexpr bool keyIsMinor (int key) noexcept
{
    return key >= 12;
}

/** The relative key of a key index 0..23: C major (0) and A minor (21) are each other's relative,
    sharing one note set; the minor tonic lies 3 semitones below the major one. */
constexpr int relativeKey (int key) noexcept
{
    return keyIsMinor (key) ? pitchClass (key - 12 + 3) : pitchClass (key + 9) + 12;
}

/** True when one key is major, the other minor, and the minor tonic + 3 (mod 12) is the major tonic.
    Tonics are any integers, taken as their pitch classes. The one definition of relative keys. */
constexpr bool isRelativePair (int tonicA, bool minorA, int tonicB, bool minorB) noexcept
{
    return minorA != minorB && relativeKey (keyIndex (tonicA, minorA)) == keyIndex (tonicB, minorB);
}
} // namespace lyr
