/*
 * Checks the key-index arithmetic: pitchClass wraps any int into 0..11, indices 0 to 11 are the
 * majors and 12 to 23 the minors on the same tonics, relativeKey pairs each key with its relative
 * of the other mode, and isRelativePair accepts tonics outside an octave.
 */
#include "analysis/core/KeyIndex.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// The arithmetic is constexpr: callers may use it in constant tables.
static_assert (lyr::keyIndex (9, true) == 21 && lyr::relativeKey (21) == 0);

TEST (KeyIndex, PitchClassWrapsEveryInteger)
{
    struct Case
    {
        int semitones;
        int pitchClass;
    };
    // -1 must give 11, not the -1 that C++'s % leaves for a negative operand; the int extremes
    // check the wrap holds at both ends of the range.
    const Case cases[] = {{0, 0},
                          {11, 11},
                          {12, 0},
                          {25, 1},
                          {-1, 11},
                          {-12, 0},
                          {-13, 11},
                          {std::numeric_limits<int>::min(), 4},  // -2^31 = 4 mod 12
                          {std::numeric_limits<int>::max(), 7}}; // 2^31-1 = 7 mod 12
    for (const auto& c : cases)
        EXPECT_EQ (lyr::pitchClass (c.semitones), c.pitchClass) << c.semitones;
}

TEST (KeyIndex, KeysTheirTonicModeAndRelative)
{
    struct Case
    {
        const char* name;
        int key;
        int tonic;
        bool minor;
        int relative;
    };
    // A major's relative minor lies 9 semitones up and a minor's relative major 3 up: B major 11
    // goes to G# minor 8 + 12 = 20, C minor 12 to Eb major 3.
    const Case cases[] = {{"C major", 0, 0, false, 21},  {"A major", 9, 9, false, 18}, {"B major", 11, 11, false, 20},
                          {"Eb major", 3, 3, false, 12}, {"C minor", 12, 0, true, 3},  {"D minor", 14, 2, true, 5},
                          {"A minor", 21, 9, true, 0},   {"B minor", 23, 11, true, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (lyr::keyIndex (c.tonic, c.minor), c.key);
        EXPECT_EQ (lyr::keyTonic (c.key), c.tonic);
        EXPECT_EQ (lyr::keyIsMinor (c.key), c.minor);
        EXPECT_EQ (lyr::relativeKey (c.key), c.relative);
    }
}

TEST (KeyIndex, TonicsOutsideAnOctaveAreTakenAsTheirPitchClass)
{
    EXPECT_EQ (lyr::keyIndex (14, false), 2);
    // -3 wraps to pitch class 9, so minor gives A minor, 9 + 12 = 21.
    EXPECT_EQ (lyr::keyIndex (-3, true), 21);
    EXPECT_EQ (lyr::keyIndex (-12, false), 0);
}

TEST (KeyIndex, EveryKeyRoundTripsAndPairsWithItsRelative)
{
    // Every index must survive the trip to tonic and mode and back, and relativeKey must swap the
    // mode and be its own inverse.
    for (int key = 0; key < 24; ++key)
    {
        SCOPED_TRACE (key);
        EXPECT_EQ (lyr::keyIndex (lyr::keyTonic (key), lyr::keyIsMinor (key)), key);
        const int relative = lyr::relativeKey (key);
        ASSERT_TRUE (relative >= 0 && relative < 24);
        EXPECT_NE (lyr::keyIsMinor (relative), lyr::keyIsMinor (key));
        EXPECT_EQ (lyr::relativeKey (relative), key);
        EXPECT_TRUE (lyr::isRelativePair (lyr::keyTonic (key), lyr::keyIsMinor (key), lyr::keyTonic (relative),
                                          lyr::keyIsMinor (relative)));
    }
}

TEST (KeyIndex, RelativePairsAreMajorMinorAThirdApart)
{
    struct Case
    {
        int a;
        bool aMinor;
        int b;
        bool bMinor;
        bool relative;
    };
    // E minor and G major are relatives, but C major and E minor are not, though a third apart; -3
    // and 12 wrap to 9 and 0, A minor and C major.
    const Case cases[] = {{9, true, 0, false, true},   {0, false, 9, true, true}, {9, true, 9, false, false},
                          {0, false, 9, false, false}, {9, true, 0, true, false}, {4, true, 7, false, true},
                          {11, false, 8, true, true},  {2, true, 5, false, true}, {0, false, 4, true, false},
                          {-3, true, 12, false, true}};
    for (const auto& c : cases)
        EXPECT_EQ (lyr::isRelativePair (c.a, c.aMinor, c.b, c.bMinor), c.relative) << c.a << " " << c.b;
}
} // namespace
