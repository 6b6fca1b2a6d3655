/*
 * Checks how popup menu item ids map to the values they choose, and the button captions built from
 * those values. It also covers the bounded tempo steps and the audio file filter used for drops.
 * Each helper is called directly with ids, keys or paths.
 */
#include "ui/view/Commands.h"

#include <gtest/gtest.h>

namespace
{
TEST (ModeMenu, ItemsTenToFourteenChooseTheModes)
{
    // Items 10 to 14 map to modes 0 to 4 by subtracting 10. Any other id, including 0 for a
    // dismissed menu, gives no value.
    EXPECT_EQ (view::modeFromMenu (10), 0);
    EXPECT_EQ (view::modeFromMenu (12), 2);
    EXPECT_EQ (view::modeFromMenu (14), 4);
    for (int dismissedOrUnknown : {0, 9, 15, -1})
        EXPECT_FALSE (view::modeFromMenu (dismissedOrUnknown).has_value()) << dismissedOrUnknown;
    EXPECT_EQ (view::modeButtonText (2), "Mode: Vocal");
    EXPECT_EQ (view::modeButtonText (9), "Mode: Bass"); // a restored mode out of range is clamped
    // -1 is clamped up to the first mode, just as 9 is clamped down to the last.
    EXPECT_EQ (view::modeButtonText (-1), "Mode: Auto");
}

TEST (OriginalKeyMenu, ItemIdsAndKeysMapBothWays)
{
    // Item 1 means no key (-1). Major keys k from 0 to 11 are items 100 + k, and minor keys k from
    // 12 to 23 are items 200 + k - 12, so F# minor, key 18, is item 206.
    const struct
    {
        int item;
        int key;
        const char* button;
    } rows[] = {
        {1, -1, "Original key: none"},      {100, 0, "Original key: C Major"},   {103, 3, "Original key: Eb Major"},
        {102, 2, "Original key: D Major"},  {206, 18, "Original key: F# Minor"}, {211, 23, "Original key: B Minor"},
        {209, 21, "Original key: A Minor"},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (view::originalKeyFromMenu (r.item), r.key) << r.item;
        EXPECT_EQ (view::keyMenuItem (r.key), r.item) << r.key;
        EXPECT_EQ (view::keyButtonText (r.key), r.button) << r.key;
    }
    // Ids just outside each band, such as 112 and 212, and small ids other than 1, give no key.
    for (int dismissedOrUnknown : {0, 2, 99, 112, 199, 212})
        EXPECT_FALSE (view::originalKeyFromMenu (dismissedOrUnknown).has_value()) << dismissedOrUnknown;
}

TEST (TempoSteps, HalfAndDoubleMoveOneStepAndStopAtTheEnds)
{
    // Each step moves the shift by one and clamps it to the range -1 to 1. Halving from 1 gives 0,
    // then -1, then stays at -1.
    int shift = 1;
    int seen[3];
    for (int& s : seen)
        s = shift = view::halfTempoStep (shift);
    EXPECT_EQ (seen[0], 0);
    EXPECT_EQ (seen[1], -1);
    EXPECT_EQ (seen[2], -1);

    shift = -1;
    for (int& s : seen)
        s = shift = view::doubleTempoStep (shift);
    EXPECT_EQ (seen[0], 0);
    EXPECT_EQ (seen[1], 1);
    EXPECT_EQ (seen[2], 1);
}

TEST (KeepListening, ButtonText)
{
    EXPECT_EQ (view::keepButtonText (true), "Keep listening: on");
    EXPECT_EQ (view::keepButtonText (false), "Keep listening");
}

TEST (AudioFiles, TheDecodersFormatsInAnyCase)
{
    // Matching uses the last extension only, ignores case, and is not confused by dots or spaces
    // in folder and file names.
    for (const char* yes :
         {"/a/song.wav", "/a/SONG.WAV", "x.aif", "x.aiff", "x.AIFC", "x.aifc", "x.mp3", "x.flac", "/dir.d/take 2.Flac"})
        EXPECT_TRUE (view::isAudioFileName (yes)) << yes;
    // x.wav.txt and /a.wav/readme show that an extension earlier in the path does not count, and
    // .mp3x shows that the extension must match whole.
    for (const char* no : {"/a/notes.txt", "x.wav.txt", "wav", "/a.wav/readme", "x.ogg", "", "/a/.mp3x"})
        EXPECT_FALSE (view::isAudioFileName (no)) << no;
}

TEST (AudioFiles, ADropAnalysesTheFirstFileTheWindowTakes)
{
    // The result is the index of the first file that passes the audio filter, or -1 when none does
    // or the list is empty.
    EXPECT_EQ (view::firstAudioFile ({"/a/notes.txt", "/a/song.wav", "/a/b.mp3"}), 1);
    EXPECT_EQ (view::firstAudioFile ({"/a/song.aifc"}), 0);
    EXPECT_EQ (view::firstAudioFile ({"/a/notes.txt"}), -1);
    EXPECT_EQ (view::firstAudioFile ({}), -1);
}
} // namespace
