// engine_accuracy: key, tempo and tuning accuracy of whole-file analyses on a held-out set of
// generated songs.
//
// The set: 10 songs in each of the 24 keys (240), drawn from a fixed seed by the test support's song
// synthesizer (tests/support/SongSynth.h) and rendered at 44.1 kHz: one of 14 diatonic progressions
// (8 major, 6 minor), pads, stabs or arpeggios, a melody in half of them, 3 to 8 harmonics, drums in
// most (rock, four on the floor, half time, funk, shuffle in 4/4; waltz in 3/4; 6/8), tuned up to
// ±40 cents off A = 440 Hz, 30 to 60 s long. Songs 0 to 5 of a key are in 4/4: two ballads
// (60-90 BPM), two mid-tempo (90-140) and two fast (160-180); songs 6 and 7 in 3/4 (80-160 BPM a
// quarter) and 8 and 9 in 6/8 (55-80 BPM a dotted quarter). No constant of the library was tuned on
// these songs.
//
// Every song is analysed as a file is (hop 1024) with the key network off (keynet 0) and mixed in
// (keynet 2), each with key changes on and off. Reported: the MIREX weighted key score (1 right,
// 0.5 a fifth away in the same mode, 0.3 relative, 0.2 parallel) and the exact accuracy per
// configuration; tempo Accuracy1 (within 4 % of the label) and Accuracy2 (within 4 % of 1, 2, 1/2,
// 3 or 1/3 times the label) per tempo class; the mean absolute tuning error in cents.
//
// usage: engine_accuracy [threads] [seed]     (ENGINE_ACCURACY_LIST=1 lists every song)
#include "analysis/core/KeyIndex.h"
#include "analysis/core/KeyNames.h"
#include "analysis/engine/AnalysisEngine.h"
#include "support/SongSynth.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using test::Degree;
using test::Quality;

constexpr double kRate = 44100.0;
constexpr int kSongsPerKey = 10;
constexpr std::uint32_t kDefaultSeed = 20251;

Degree maj (int root)
{
    return {root, Quality::Major};
}
Degree min (int root)
{
    return {root, Quality::Minor};
}
Degree dom7 (int root)
{
    return {root, Quality::Dominant7};
}

const std::vector<std::vector<Degree>> kMajor{
    {maj (0), maj (7), min (9), maj (5)},               // I-V-vi-IV
    {maj (0), maj (5), maj (7), maj (0)},               // I-IV-V-I
    {maj (0), min (9), maj (5), maj (7)},               // I-vi-IV-V
    {min (9), maj (5), maj (0), maj (7)},               // vi-IV-I-V
    {maj (0), min (4), maj (5), dom7 (7)},              // I-iii-IV-V7
    {{2, Quality::Minor7}, dom7 (7), maj (0), maj (0)}, // ii7-V7-I-I
    {maj (0), {5, Quality::Major7}, min (2), maj (7)},  // I-IVmaj7-ii-V
    {maj (5), maj (0), maj (7), min (9)},               // IV-I-V-vi
};
const std::vector<std::vector<Degree>> kMinor{
    {min (0), min (5), maj (7), min (0)},                   // i-iv-V-i
    {min (0), maj (8), maj (3), maj (10)},                  // i-VI-III-VII
    {min (0), maj (10), maj (8), maj (7)},                  // i-VII-VI-V
    {min (0), min (5), maj (10), maj (3)},                  // i-iv-VII-III
    {{0, Quality::Minor7}, min (5), min (7), min (0)},      // i7-iv-v-i
    {min (0), {2, Quality::Diminished}, dom7 (7), min (0)}, // i-ii°-V7-i
};

enum class TempoClass
{
    Ballad,
    Mid,
    Fast,
    Waltz,
    SixEight
};
constexpr std::array<const char*, 5> kTempoClassNames{"4/4 ballad 60-90", "4/4 mid 90-140", "4/4 fast 160-180",
                                                      "3/4 80-160", "6/8 55-80"};

struct Song
{
    test::SongSpec spec;
    TempoClass tempoClass = TempoClass::Mid;
};

Song drawSong (int key, int index, std::mt19937& gen)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const auto pick = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (gen); };
    const auto between = [&] (double lo, double hi)
    { return std::round ((lo + (hi - lo) * unit (gen)) * 10.0) / 10.0; };

    Song s;
    auto& p = s.spec;
    p.tonic = lyr::keyTonic (key);
    p.minor = lyr::keyIsMinor (key);
    const auto& table = p.minor ? kMinor : kMajor;
    p.progression = table[static_cast<std::size_t> (pick (static_cast<int> (table.size())))];
    constexpr std::array<test::DrumStyle, 5> fourFour{test::DrumStyle::Rock, test::DrumStyle::FourOnFloor,
                                                      test::DrumStyle::HalfTime, test::DrumStyle::Funk,
                                                      test::DrumStyle::Shuffle};
    if (index < 6)
    {
        p.style = fourFour[static_cast<std::size_t> (pick (5))];
        s.tempoClass = static_cast<TempoClass> (index / 2);
        p.bpm = index < 2 ? between (60.0, 90.0) : (index < 4 ? between (90.0, 140.0) : between (160.0, 180.0));
    }
    else if (index < 8)
    {
        p.style = test::DrumStyle::Waltz;
        s.tempoClass = TempoClass::Waltz;
        p.bpm = between (80.0, 160.0);
    }
    else
    {
        p.style = test::DrumStyle::SixEight;
        s.tempoClass = TempoClass::SixEight;
        p.bpm = between (55.0, 80.0);
    }
    p.drums = unit (gen) < 0.85;
    p.drumGain = static_cast<float> (0.2 + 0.6 * unit (gen));
    p.comping = static_cast<test::Comping> (pick (3));
    p.melody = unit (gen) < 0.5;
    p.partials = 3 + pick (6);
    p.tuningCents = unit (gen) < 0.2 ? 0.0 : between (-40.0, 40.0);
    p.seconds = between (30.0, 60.0);
    p.seed = static_cast<std::uint32_t> (gen());
    return s;
}

std::vector<Song> heldOutSet (std::uint32_t seed)
{
    std::mt19937 gen (seed);
    std::vector<Song> songs;
    for (int key = 0; key < 24; ++key)
        for (int j = 0; j < kSongsPerKey; ++j)
            songs.push_back (drawSong (key, j, gen));
    return songs;
}

/** MIREX key score of an estimate against the label. */
double mirexScore (int estimate, int label)
{
    if (estimate < 0)
        return 0.0;
    if (estimate == label)
        return 1.0;
    const bool sameMode = lyr::keyIsMinor (estimate) == lyr::keyIsMinor (label);
    const int up = lyr::pitchClass (lyr::keyTonic (estimate) - lyr::keyTonic (label));
    if (sameMode && (up == 7 || up == 5))
        return 0.5;
    if (estimate == lyr::relativeKey (label))
        return 0.3;
    if (!sameMode && up == 0)
        return 0.2;
    return 0.0;
}

bool within (double estimate, double target)
{
    return std::abs (estimate - target) <= 0.04 * target;
}

struct Configuration
{
    const char* name;
    int keynet;
    bool keychanges;
};
constexpr std::array<Configuration, 4> kConfigurations{{{"keynet 0, key changes on", 0, true},
                                                        {"keynet 0, key changes off", 0, false},
                                                        {"keynet 2, key changes on", 2, true},
                                                        {"keynet 2, key changes off", 2, false}}};

struct Outcome
{
    std::array<int, kConfigurations.size()> key{}; // decided key index per configuration, -1 none
    double bpm = 0.0;
    bool tuningValid = false;
    double tuningCents = 0.0;
};

Outcome analyse (const Song& song)
{
    const auto audio = test::renderSong (song.spec, kRate);
    Outcome o;
    for (std::size_t c = 0; c < kConfigurations.size(); ++c)
    {
        lyr::EngineConfig config;
        config.chroma.hop = 1024;
        config.keynet = kConfigurations[c].keynet;
        config.keychanges = kConfigurations[c].keychanges;
        const auto r = lyr::AnalysisEngine::analyzeBuffer (audio, kRate, config, {});
        o.key[c] = r.valid && r.tonic >= 0 ? lyr::keyIndex (r.tonic, r.minor) : -1;
        if (c == 0)
        {
            o.bpm = r.bpm;
            o.tuningValid = r.tuningValid;
            o.tuningCents = r.tuningOffsetCents;
        }
    }
    return o;
}

/** Tuning error in cents, taken round the 100-cent circle the estimate lives on. */
double tuningError (double estimate, double label)
{
    const double d = std::fmod (std::abs (estimate - label), 100.0);
    return std::min (d, 100.0 - d);
}

void report (const std::vector<Song>& songs, const std::vector<Outcome>& outcomes)
{
    const auto n = static_cast<double> (songs.size());
    std::printf ("%zu songs\n\nkey                          MIREX  exact  (major / minor exact)\n", songs.size());
    for (std::size_t c = 0; c < kConfigurations.size(); ++c)
    {
        double mirex = 0.0;
        int exact = 0, exactMajor = 0, exactMinor = 0, majors = 0;
        for (std::size_t s = 0; s < songs.size(); ++s)
        {
            const int label = lyr::keyIndex (songs[s].spec.tonic, songs[s].spec.minor);
            mirex += mirexScore (outcomes[s].key[c], label);
            const bool right = outcomes[s].key[c] == label;
            exact += right;
            (songs[s].spec.minor ? exactMinor : exactMajor) += right;
            majors += !songs[s].spec.minor;
        }
        std::printf ("%-28s %.3f  %.3f  (%.3f / %.3f)\n", kConfigurations[c].name, mirex / n, exact / n,
                     static_cast<double> (exactMajor) / majors, static_cast<double> (exactMinor) / (n - majors));
    }

    std::printf ("\ntempo                  songs  Accuracy1  Accuracy2\n");
    int all = 0, all1 = 0, all2 = 0;
    for (std::size_t t = 0; t < kTempoClassNames.size(); ++t)
    {
        int count = 0, hits1 = 0, hits2 = 0;
        for (std::size_t s = 0; s < songs.size(); ++s)
        {
            if (static_cast<std::size_t> (songs[s].tempoClass) != t)
                continue;
            const double label = songs[s].spec.bpm, bpm = outcomes[s].bpm;
            const bool one = within (bpm, label);
            bool two = one;
            for (double f : {2.0, 0.5, 3.0, 1.0 / 3.0})
                two = two || within (bpm, f * label);
            ++count;
            hits1 += one;
            hits2 += two;
        }
        std::printf ("%-22s %5d  %9.3f  %9.3f\n", kTempoClassNames[t], count, static_cast<double> (hits1) / count,
                     static_cast<double> (hits2) / count);
        all += count;
        all1 += hits1;
        all2 += hits2;
    }
    std::printf ("%-22s %5d  %9.3f  %9.3f\n", "all", all, static_cast<double> (all1) / all,
                 static_cast<double> (all2) / all);

    double error = 0.0;
    int valid = 0;
    for (std::size_t s = 0; s < songs.size(); ++s)
        if (outcomes[s].tuningValid)
        {
            error += tuningError (outcomes[s].tuningCents, songs[s].spec.tuningCents);
            ++valid;
        }
    std::printf ("\ntuning: mean absolute error %.2f cents over %d songs with a valid estimate (of %zu)\n",
                 valid > 0 ? error / valid : 0.0, valid, songs.size());
}
} // namespace

int main (int argc, char** argv)
{
    const int threads = argc > 1 ? std::max (1, std::atoi (argv[1])) : 1;
    const auto seed = argc > 2 ? static_cast<std::uint32_t> (std::strtoul (argv[2], nullptr, 10)) : kDefaultSeed;
    const auto songs = heldOutSet (seed);
    std::vector<Outcome> outcomes (songs.size());

    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [&]
            {
                for (std::size_t s = next++; s < songs.size(); s = next++)
                    outcomes[s] = analyse (songs[s]);
            });
    for (auto& w : workers)
        w.join();

    if (std::getenv ("ENGINE_ACCURACY_LIST") != nullptr)
        for (std::size_t s = 0; s < songs.size(); ++s)
        {
            const auto& p = songs[s].spec;
            std::printf ("%3zu %-9s style %d %5.1f BPM %+5.1f ct %4.1f s |", s, lyr::keyName (p.tonic, p.minor).c_str(),
                         static_cast<int> (p.style), p.bpm, p.tuningCents, p.seconds);
            for (int k : outcomes[s].key)
                std::printf (" %-9s", k < 0 ? "none" : lyr::keyName (lyr::keyTonic (k), lyr::keyIsMinor (k)).c_str());
            std::printf ("| %6.1f BPM %+5.1f ct\n", outcomes[s].bpm, outcomes[s].tuningCents);
        }
    std::printf ("held-out set: seed %u\n", seed);
    report (songs, outcomes);
    return 0;
}
