// tempo_stress: whether produced-sounding songs with a beat keep their tempo, and whether material
// without a beat still gets none.
//
// The songs: the test support's song synthesizer (every drum style, pads, stabs or arpeggios, a
// melody in half) rendered at the internal rate, 20 to 30 s, then one production each, 48 songs a
// production:
//   quiet drums   drums at gain 0.1 to 0.3 under comping and melody, compressed
//   drumless      bass, chords and melody only
//   guitars       distorted power chords (held a bar or chugged in eighths), drums, compressed 4-10:1
//   reverb        RT60 1 to 3 s, 30 to 60 % wet
//   noise bed     white or pink noise 12 to 30 dB under the music
//   band-limited  low-passed at 800 to 3000 Hz or high-passed at 150 to 500 Hz
//   everything    power chords, reverb, compression, noise and a band limit at once
// Tempo classes: 4/4 ballads 60-75 BPM, mid 90-140, fast 170-190, 3/4 80-160, 6/8 55-80 (a dotted
// quarter). Reported per production: songs without a tempo, Accuracy1 (within 4 % of the label)
// and Accuracy2 (within 4 % of 1, 2, 1/2, 3 or 1/3 times the label).
//
// Drumless music: the test support's piano preludes (running sixteenths, Alberti bass), strings
// changing chord on every beat, a choir, a soft orchestra, a waltz and a rubato nocturne, with
// their room sound, at 60 to 140 BPM, two seeds each, 30 s. Reported per piece as above.
//
// The beatless set: silence, sines (full-scale ones from 30 to 49 Hz among them), 192 held chords
// (major, minor, dominant and major sevenths on 12 roots in 4 octaves), chords with slow tremolo,
// white and pink noise, 16-bit dither, lone attacks, two chords each struck once, and the same
// held chords under reverb, noise and distortion. Reported: how many get a tempo.
//
// usage: tempo_stress [threads] [seed]     (TEMPO_STRESS_LIST=1 lists every song)
#include "analysis/tempo/TempoAnalyzer.h"
#include "support/Drumless.h"
#include "support/Music.h"
#include "support/Production.h"
#include "support/SongSynth.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace
{
using test::Degree;
using test::DrumStyle;
using test::Quality;

// Every render, effect and filter in this file uses this one rate, and tempoOf hands samples to
// the analyser without one.
constexpr double kRate = test::kInternalRate;
// Songs come in eight-slot cycles, so 48 gives each production 12 ballads, 12 mid-tempo and 12
// fast songs in 4/4, 6 waltzes and 6 in 6/8: 336 songs over the seven productions.
constexpr int kSongsPerProduction = 48;
// A second command-line argument replaces it; one seed always draws the same set.
constexpr std::uint32_t kDefaultSeed = 4242;

// stressSet casts an index into kProductionNames to this enum, so the two must stay in the same
// order.
enum class Production
{
    QuietDrums,
    Drumless,
    Guitars,
    Reverb,
    NoiseBed,
    BandLimited,
    Everything,
};
constexpr std::array<const char*, 7> kProductionNames{"quiet drums", "drumless",     "guitars",   "reverb",
                                                      "noise bed",   "band-limited", "everything"};

struct Song
{
    test::SongSpec spec;
    Production production = Production::QuietDrums;
    std::string description;
    std::function<void (std::vector<float>&)> chain;
};

const std::vector<std::vector<Degree>> kProgressions{
    {{0, Quality::Major}, {7, Quality::Major}, {9, Quality::Minor}, {5, Quality::Major}},
    {{9, Quality::Minor}, {5, Quality::Major}, {0, Quality::Major}, {7, Quality::Dominant7}},
    {{2, Quality::Minor7}, {7, Quality::Dominant7}, {0, Quality::Major7}, {0, Quality::Major}},
};

// Draws one song from the shared generator. Every parameter of every production is drawn whether
// it is used or not, so each song takes the same draws whatever its production, except that
// QuietDrums takes one more after all the others.
Song drawSong (Production production, int index, std::mt19937& gen)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const auto pick = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (gen); };
    // Rounds to a tenth: between (60, 75) with a draw of 0.123 gives 61.845, stored as 61.8.
    const auto between = [&] (double lo, double hi)
    { return std::round ((lo + (hi - lo) * unit (gen)) * 10.0) / 10.0; };

    Song s;
    s.production = production;
    auto& p = s.spec;
    p.tonic = pick (12);
    p.progression = kProgressions[static_cast<std::size_t> (pick (3))];
    // Six songs in every eight are in 4/4 (ballad, mid, fast), then one waltz and one 6/8.
    const int slot = index % 8;
    // Index 13 is slot 5, a fast 4/4 song at 170 to 190 BPM; slots 0-1 are ballads and 2-3
    // mid-tempo.
    if (slot < 6)
    {
        constexpr std::array<DrumStyle, 5> fourFour{DrumStyle::Rock, DrumStyle::FourOnFloor, DrumStyle::HalfTime,
                                                    DrumStyle::Funk, DrumStyle::Shuffle};
        p.style = fourFour[static_cast<std::size_t> (pick (5))];
        p.bpm = slot < 2 ? between (60.0, 75.0) : (slot < 4 ? between (90.0, 140.0) : between (170.0, 190.0));
    }
    else
    {
        p.style = slot == 6 ? DrumStyle::Waltz : DrumStyle::SixEight;
        p.bpm = slot == 6 ? between (80.0, 160.0) : between (55.0, 80.0);
    }
    // Every song is drawn with drums; only Drumless switches them off afterwards.
    p.drums = true;
    // Drum gain is 0.3 to 0.8 here; QuietDrums replaces it with 0.1 to 0.3.
    p.drumGain = static_cast<float> (0.3 + 0.5 * unit (gen));
    p.comping = static_cast<test::Comping> (pick (3));
    p.melody = unit (gen) < 0.5;
    p.partials = 3 + pick (6);
    p.seconds = between (20.0, 30.0);
    p.seed = static_cast<std::uint32_t> (gen());

    // Guitar timing: one chord per bar of beatsPerBar beats, each beatSec long.
    const double beatSec = 60.0 / p.bpm;
    const int beatsPerBar = test::barPattern (p.style).beats;
    std::vector<double> roots;
    for (const auto& d : p.progression)
        roots.push_back (test::midiToHz (40 + (p.tonic + d.root) % 12));
    // Drawn for every song, though only the guitar productions use it.
    const bool chugged = unit (gen) < 0.5;
    // Scales the guitar track so its RMS sits belowDb under the music's, then mixes it in: belowDb
    // 3 gives 10^(−0.15) ≈ 0.71 of the music's RMS, and a negative value puts the guitars above
    // the music.
    const auto guitars = [=] (std::vector<float>& x, double belowDb)
    {
        auto g = production::powerChords (roots, beatsPerBar * beatSec, beatsPerBar, beatSec, chugged, kRate, x.size());
        production::scale (g, production::rms (x) * std::pow (10.0, -belowDb / 20.0) / production::rms (g));
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += g[i];
    };
    // Drawn as −6 to 3 dB under the music; the description prints its negation, so −3 reads as +3
    // dB.
    const double guitarDb = between (-6.0, 3.0);
    const double threshold = between (10.0, 24.0), ratio = between (4.0, 10.0);
    const double rt60 = between (1.0, 3.0), wet = between (0.3, 0.6);
    const double noiseDb = between (12.0, 30.0);
    const bool pink = unit (gen) < 0.5, highPass = unit (gen) < 0.5;
    const double cutoff = highPass ? between (150.0, 500.0) : between (800.0, 3000.0);
    const auto noiseSeed = static_cast<std::uint32_t> (gen());
    // snprintf stops at 159 characters, so a longer description is cut short rather than
    // overrunning.
    char text[160];
    switch (production)
    {
        case Production::QuietDrums:
            // Quieter drums than the other productions draw, with a melody always on top.
            p.drumGain = static_cast<float> (0.1 + 0.2 * unit (gen));
            p.melody = true;
            std::snprintf (text, sizeof text, "drums %.2f, compressed %.0f dB %.1f:1", p.drumGain, threshold, ratio);
            s.chain = [=] (std::vector<float>& x) { production::compress (x, kRate, threshold, ratio); };
            break;
        case Production::Drumless:
            p.drums = false;
            std::snprintf (text, sizeof text, "no drums");
            // No processing: the dry render is the whole production.
            s.chain = [] (std::vector<float>&) {};
            break;
        case Production::Guitars:
            std::snprintf (text, sizeof text, "%s guitars %+.0f dB, compressed %.0f dB %.1f:1",
                           chugged ? "chugged" : "held", -guitarDb, threshold, ratio);
            s.chain = [=] (std::vector<float>& x)
            {
                guitars (x, guitarDb);
                production::compress (x, kRate, threshold, ratio);
            };
            break;
        case Production::Reverb:
            std::snprintf (text, sizeof text, "reverb %.1f s %.0f %%", rt60, 100.0 * wet);
            s.chain = [=] (std::vector<float>& x) { production::reverb (x, kRate, rt60, wet); };
            break;
        case Production::NoiseBed:
            std::snprintf (text, sizeof text, "%s noise -%.0f dB", pink ? "pink" : "white", noiseDb);
            s.chain = [=] (std::vector<float>& x) { production::addNoiseBed (x, noiseDb, pink, noiseSeed); };
            break;
        case Production::BandLimited:
            std::snprintf (text, sizeof text, "%s %.0f Hz", highPass ? "high-pass" : "low-pass", cutoff);
            s.chain = [=] (std::vector<float>& x) { production::bandLimit (x, kRate, cutoff, highPass); };
            break;
        case Production::Everything:
            std::snprintf (text, sizeof text,
                           "%s guitars, reverb %.1f s %.0f %%, %.1f:1, %s noise -%.0f dB, %s %.0f Hz",
                           chugged ? "chugged" : "held", rt60, 100.0 * wet, ratio, pink ? "pink" : "white", noiseDb,
                           highPass ? "high-pass" : "low-pass", cutoff);
            // Order matters: guitars go in before the reverb so they share the room, the noise bed
            // comes after compression so it is not compressed, and the band limit comes last so it
            // filters the noise too.
            s.chain = [=] (std::vector<float>& x)
            {
                guitars (x, guitarDb);
                production::reverb (x, kRate, rt60, wet);
                production::compress (x, kRate, threshold, ratio);
                production::addNoiseBed (x, noiseDb, pink, noiseSeed);
                production::bandLimit (x, kRate, cutoff, highPass);
            };
            break;
    }
    s.description = text;
    return s;
}

// One generator serves all songs, so each song's values depend on the seed and on every draw
// before it; adding a draw anywhere changes all later songs.
std::vector<Song> stressSet (std::uint32_t seed)
{
    std::mt19937 gen (seed);
    std::vector<Song> songs;
    for (std::size_t production = 0; production < kProductionNames.size(); ++production)
        for (int i = 0; i < kSongsPerProduction; ++i)
            songs.push_back (drawSong (static_cast<Production> (production), i, gen));
    return songs;
}

/** A drumless piece at a tempo, by name. */
struct Piece
{
    std::string name;
    double bpm = 0.0;
    std::function<std::vector<float>()> render;
};

// Seven pieces at six tempos with two seeds each give 84 renders, made only when a worker calls
// render. Each piece's twelve entries are adjacent, which main relies on to collect group names.
std::vector<Piece> drumlessSet()
{
    using Render = std::vector<float> (*) (double, double, double, std::uint32_t);
    const std::vector<std::pair<std::string, Render>> pieces{
        {"running piano", test::runningPiano},         {"Alberti piano", test::albertiPiano},
        {"chord each beat", test::chordPadOnEachBeat}, {"choir", test::choirLine},
        {"soft orchestra", test::softOrchestra},       {"waltz", test::waltz},
        {"rubato piano", test::rubatoPassage}};
    std::vector<Piece> set;
    for (const auto& [name, render] : pieces)
        for (double bpm : {60.0, 72.0, 90.0, 100.0, 120.0, 140.0})
            for (std::uint32_t seed : {1u, 2u})
                set.push_back ({name, bpm, [render, bpm, seed] { return render (bpm, kRate, 30.0, seed); }});
    return set;
}

// A fresh analyser per item, fed the whole buffer at once; a bpm of 0 is read as no tempo.
double tempoOf (const std::vector<float>& x)
{
    lyr::TempoAnalyzer analyser;
    analyser.push (x.data(), x.size());
    return analyser.analyze().bpm;
}

bool within (double estimate, double target)
{
    // Within 4% of the target: for 120 BPM, 115.2 to 124.8.
    return std::abs (estimate - target) <= 0.04 * target;
}

/** One line per group, then one for all: items, items without a tempo, Accuracy1 (within 4 % of
    the label) and Accuracy2 (within 4 % of 1, 2, 1/2, 3 or 1/3 times the label). */
void printAccuracy (const char* heading, const std::vector<std::string>& groups,
                    const std::vector<std::string>& groupOf, const std::vector<double>& label,
                    const std::vector<double>& bpm)
{
    std::printf ("%-16s items  no tempo  Accuracy1  Accuracy2\n", heading);
    // g runs one past the last group; that pass skips no item and prints the line for all.
    for (std::size_t g = 0; g <= groups.size(); ++g)
    {
        int count = 0, none = 0, hits1 = 0, hits2 = 0;
        for (std::size_t i = 0; i < bpm.size(); ++i)
        {
            if (g < groups.size() && groupOf[i] != groups[g])
                continue;
            // Accuracy2 also accepts the label times 2, 1/2, 3 or 1/3: label 60 with an estimate
            // of 121 counts for Accuracy2 only, since 121 lies within 4% of 120.
            bool two = within (bpm[i], label[i]);
            for (double f : {2.0, 0.5, 3.0, 1.0 / 3.0})
                two = two || within (bpm[i], f * label[i]);
            ++count;
            // Only an exact 0 counts as no tempo.
            none += bpm[i] == 0.0;
            hits1 += within (bpm[i], label[i]);
            hits2 += two;
        }
        std::printf ("%-16s %5d  %8d  %9.3f  %9.3f\n", g < groups.size() ? groups[g].c_str() : "all", count, none,
                     static_cast<double> (hits1) / count, static_cast<double> (hits2) / count);
    }
}

/** Material without a beat, by name. */
struct Beatless
{
    std::string name;
    std::function<std::vector<float>()> render;
};

// 430 items: silence, 4 sines, 20 full-scale sines, dither, the two struck chords, 384 held or
// struck chords, 3 tremolos, 2 noises, 2 lone attacks and 12 processed held chords.
std::vector<Beatless> beatlessSet()
{
    constexpr double seconds = 20.0;
    std::vector<Beatless> set;
    set.push_back ({"silence", [] { return test::silence (kRate, seconds); }});
    for (double hz : {45.0, 110.0, 440.0, 3000.0})
        set.push_back ({"sine " + std::to_string (static_cast<int> (hz)) + " Hz",
                        [hz] { return test::sine (hz, kRate, seconds, 0.9); }});
    // Every whole hertz from 30 to 49, near full scale.
    for (int hz = 30; hz < 50; ++hz)
        set.push_back (
            {"full-scale sine " + std::to_string (hz) + " Hz", [hz] { return test::sine (hz, kRate, seconds, 0.99); }});
    set.push_back (
        {"16-bit dither", [] { return test::noise (static_cast<std::size_t> (seconds * kRate), 3.05e-5f, 4); }});
    set.push_back ({"two chords, each struck once", []
                    {
                        // The fourth argument is the silent lead, as the lone attacks below use
                        // it: 8 s after a 1 s lead, then 11 s more, 20 s in all.
                        auto x = test::heldChord ({60, 64, 67}, kRate, 8.0, 1.0);
                        const auto y = test::heldChord ({62, 65, 69}, kRate, seconds - 9.0);
                        x.insert (x.end(), y.begin(), y.end());
                        return x;
                    }});
    const std::array<Quality, 4> qualities{Quality::Major, Quality::Minor, Quality::Dominant7, Quality::Major7};
    // Builds a chord from a root and the quality's intervals.
    const auto chordAt = [] (int root, Quality q)
    {
        test::Chord c;
        for (int t : test::chordTones (q))
            c.push_back (root + t);
        return c;
    };
    for (int octave = 0; octave < 4; ++octave)
        for (int q = 0; q < 4; ++q)
            for (int pc = 0; pc < 12; ++pc)
            {
                // Roots run from MIDI 36 to 83: 4 octaves of 12 pitch classes, in each of the 4
                // qualities.
                const auto chord = chordAt (36 + 12 * octave + pc, qualities[static_cast<std::size_t> (q)]);
                set.push_back ({"held chord " + std::to_string (chord[0]) + " q" + std::to_string (q),
                                [chord] { return test::heldChord (chord, kRate, seconds); }});
                // Same chord after a 0.5 s lead, so it starts with one attack out of silence and
                // still lasts 20 s.
                set.push_back ({"struck chord " + std::to_string (chord[0]) + " q" + std::to_string (q),
                                [chord] { return test::heldChord (chord, kRate, seconds - 0.5, 0.5); }});
            }
    for (double hz : {0.5, 1.0, 2.0})
        set.push_back ({"chord, tremolo " + std::to_string (hz).substr (0, 3) + " Hz", [hz]
                        {
                            auto x = test::heldChord ({60, 64, 67}, kRate, seconds);
                            for (std::size_t i = 0; i < x.size(); ++i)
                                x[i] *= static_cast<float> (0.75 + 0.25 * std::cos (2.0 * M_PI * hz * i / kRate));
                            return x;
                        }});
    for (bool pink : {false, true})
        set.push_back ({pink ? "pink noise" : "white noise", [pink]
                        {
                            // A faint sine carries the noise; as in the noise-bed production, the
                            // level is in dB under the signal, so −60 puts the noise 60 dB above
                            // it.
                            auto x = test::sine (440.0, kRate, seconds, 1e-4);
                            production::addNoiseBed (x, -60.0, pink, 3);
                            return x;
                        }});
    for (double lead : {0.5, 4.0})
        set.push_back ({"lone attack after " + std::to_string (lead).substr (0, 3) + " s", [lead] {
                            return test::heldChord ({48, 52, 55, 60}, kRate, seconds - lead, lead);
                        }});
    // Roots 48, 51, 54 and 57, with three variants each.
    for (int pc = 0; pc < 12; pc += 3)
    {
        const test::Chord chord{48 + pc, 52 + pc, 55 + pc, 60 + pc};
        const auto held = [chord] { return test::heldChord (chord, kRate, seconds); };
        set.push_back ({"held chord, reverb " + std::to_string (chord[0]), [held]
                        {
                            auto x = held();
                            production::reverb (x, kRate, 2.5, 0.5);
                            return x;
                        }});
        set.push_back ({"held chord, noise -15 dB " + std::to_string (chord[0]), [held]
                        {
                            auto x = held();
                            production::addNoiseBed (x, 15.0, false, 9);
                            return x;
                        }});
        const double root = test::midiToHz (40 + pc);
        set.push_back ({"held power chord " + std::to_string (40 + pc), [root]
                        {
                            // One root held for the whole clip, not chugged, then compressed at 12
                            // dB and 6:1.
                            auto x = production::powerChords ({root}, seconds, 4, seconds / 4.0, false, kRate,
                                                              static_cast<std::size_t> (seconds * kRate));
                            production::compress (x, kRate, 12.0, 6.0);
                            return x;
                        }});
    }
    return set;
}

/** Runs job(i) for i in [0, count) on `threads` threads. */
void parallelFor (std::size_t count, int threads, const std::function<void (std::size_t)>& job)
{
    // Each worker takes the next index from one atomic counter until it passes count, so each
    // index runs exactly once; a job may write only its own slot.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [&]
            {
                for (std::size_t i = next++; i < count; i = next++)
                    job (i);
            });
    for (auto& w : workers)
        w.join();
}
} // namespace

// Runs three sets in turn, the stress songs, the drumless pieces and the beatless material,
// analysing each in parallel before reporting it.
int main (int argc, char** argv)
{
    // At least one thread; a non-numeric argument reads as 0 and becomes 1.
    const int threads = argc > 1 ? std::max (1, std::atoi (argv[1])) : 1;
    const auto seed = argc > 2 ? static_cast<std::uint32_t> (std::strtoul (argv[2], nullptr, 10)) : kDefaultSeed;
    const bool list = std::getenv ("TEMPO_STRESS_LIST") != nullptr;

    const auto songs = stressSet (seed);
    std::vector<double> bpm (songs.size());
    parallelFor (songs.size(), threads,
                 [&] (std::size_t i)
                 {
                     // Render dry, apply the production in place, then estimate; only bpm[i] is
                     // written, so workers never share a slot.
                     auto x = test::renderSong (songs[i].spec, kRate);
                     songs[i].chain (x);
                     bpm[i] = tempoOf (x);
                 });

    if (list)
        for (std::size_t i = 0; i < songs.size(); ++i)
            std::printf ("%3zu style %d %5.1f BPM %4.1f s %-60s | %6.1f BPM\n", i,
                         static_cast<int> (songs[i].spec.style), songs[i].spec.bpm, songs[i].spec.seconds,
                         songs[i].description.c_str(), bpm[i]);
    std::printf ("stress set: seed %u, %zu songs\n\n", seed, songs.size());
    // Group label and tempo label per song, as printAccuracy takes them.
    std::vector<std::string> production (songs.size());
    std::vector<double> label (songs.size());
    for (std::size_t i = 0; i < songs.size(); ++i)
    {
        production[i] = kProductionNames[static_cast<std::size_t> (songs[i].production)];
        label[i] = songs[i].spec.bpm;
    }
    printAccuracy ("production", {kProductionNames.begin(), kProductionNames.end()}, production, label, bpm);

    const auto pieces = drumlessSet();
    std::vector<double> pieceBpm (pieces.size());
    parallelFor (pieces.size(), threads, [&] (std::size_t i) { pieceBpm[i] = tempoOf (pieces[i].render()); });
    std::vector<std::string> pieceNames, pieceName (pieces.size());
    std::vector<double> pieceLabel (pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        pieceName[i] = pieces[i].name;
        pieceLabel[i] = pieces[i].bpm;
        // A name is added only when it changes, which lists each piece once because drumlessSet
        // keeps pieces of one name together.
        if (pieceNames.empty() || pieceNames.back() != pieces[i].name)
            pieceNames.push_back (pieces[i].name);
        if (list)
            std::printf ("%-16s %5.1f BPM | %6.1f BPM\n", pieces[i].name.c_str(), pieces[i].bpm, pieceBpm[i]);
    }
    std::printf ("\ndrumless music: %zu pieces of 30 s\n\n", pieces.size());
    printAccuracy ("piece", pieceNames, pieceName, pieceLabel, pieceBpm);

    const auto beatless = beatlessSet();
    std::vector<double> beatlessBpm (beatless.size());
    parallelFor (beatless.size(), threads, [&] (std::size_t i) { beatlessBpm[i] = tempoOf (beatless[i].render()); });
    int withTempo = 0;
    for (std::size_t i = 0; i < beatless.size(); ++i)
    {
        withTempo += beatlessBpm[i] > 0.0;
        // Without the listing, only beatless items that get a tempo are printed.
        if (list || beatlessBpm[i] > 0.0)
            std::printf ("%-32s %6.1f BPM\n", beatless[i].name.c_str(), beatlessBpm[i]);
    }
    std::printf ("\nbeatless set: %d of %zu get a tempo\n", withTempo, beatless.size());
    return 0;
}
