// Tempo accuracy on a labelled set of generated songs: drums, bass and chords in several
// styles at tempi from 60 to 180 BPM, rendered from a fixed seed (no audio is stored).
// Accuracy1 counts readings within 4 % of the label; Accuracy2 also counts readings within
// 4 % of 2, 1/2, 3 or 1/3 times the label. Set TEMPO_BENCH_LIST=1 to list every song.
#include "analysis/tempo/TempoAnalyzer.h"
#include "support/Drums.h"
#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{
constexpr double kRate = test::kInternalRate;
constexpr double kSongSeconds = 30.0;
constexpr int kSongs = 48;
constexpr double kTolerance = 0.04;

enum class Comping
{
    Pads,    // one sustained chord per bar
    Stabs,   // short chords on beats 1 and 3
    Offbeat, // short chords on every off-beat
    Arpeggio // one chord note per eighth
};

const char* styleName (test::DrumStyle s)
{
    // Indexed by the enum value, so the order here must match DrumStyle; the six names match the i
    // % 6 cycle in songs().
    constexpr std::array names{"rock", "four-on-floor", "half-time", "funk", "shuffle", "waltz"};
    return names[static_cast<std::size_t> (s)];
}

const char* compingName (Comping c)
{
    // Same indexing for Comping: four names, in the enum's declared order.
    constexpr std::array names{"pads", "stabs", "offbeat", "arpeggio"};
    return names[static_cast<std::size_t> (c)];
}

double midiHz (double note)
{
    // MIDI note to Hz: note 69 gives 440 Hz and note 57 gives 220 Hz.
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

/** A note of a few harmonics with a linear attack and an exponential decay, added into x. */
void addNote (std::vector<float>& x, double startSample, double seconds, double hz, double gain, double attackSec,
              double decaySec, int partials = 4)
{
    // A negative start is clamped to 0, and the loop below drops samples past the end of x, so
    // notes near either edge are cut short.
    const auto start = static_cast<std::size_t> (std::max (0.0, startSample));
    const auto length = static_cast<std::size_t> (seconds * kRate);
    for (int k = 1; k <= partials; ++k)
    {
        // Partials rise with k, so the first one at or above 0.45 of the rate ends the loop for
        // all higher ones.
        if (hz * k >= 0.45 * kRate)
            break;
        // Rotating phasor: one complex multiply per sample instead of a sine.
        const std::complex<double> step = std::polar (1.0, 2.0 * M_PI * hz * k / kRate);
        std::complex<double> phasor (1.0, 0.0);
        const double amp = gain / k;
        for (std::size_t i = 0; i < length && start + i < x.size(); ++i)
        {
            const double t = static_cast<double> (i) / kRate;
            // Linear ramp to 1 over attackSec, multiplied by an exponential decay that already
            // runs during the attack.
            const double env = std::min (1.0, t / attackSec) * std::exp (-t / decaySec);
            x[start + i] += static_cast<float> (amp * env * phasor.imag());
            phasor *= step;
        }
    }
}

struct Song
{
    test::DrumStyle style;
    Comping comping;
    double bpm;
    double drumGain;
    double jitterMs;
    std::uint32_t seed;
};

std::vector<float> render (const Song& s)
{
    auto x = test::drumPattern (s.style, s.bpm, kRate, kSongSeconds, s.jitterMs, s.seed);
    for (auto& v : x)
        v *= static_cast<float> (s.drumGain);

    std::mt19937 gen (s.seed);
    // The key and the progression come from the song's own seed, which also seeds the drum
    // pattern, so each song renders the same way every time.
    const int key = std::uniform_int_distribution<int> (0, 11) (gen);
    // I–V–vi–IV, vi–IV–I–V or I–vi–IV–V, as semitones above the key's root.
    constexpr std::array<std::array<int, 4>, 3> progressions{{{0, 7, 9, 5}, {9, 5, 0, 7}, {0, 9, 5, 7}}};
    const auto& progression = progressions[static_cast<std::size_t> (std::uniform_int_distribution<int> (0, 2) (gen))];

    const test::BarPattern bar = test::barPattern (s.style);
    // Beat length in samples; at 120 BPM it is half a second of samples.
    const double beat = 60.0 / s.bpm * kRate;
    const double barLength = bar.beats * beat;
    const double beatSec = 60.0 / s.bpm;
    int barIndex = 0;
    // Bars are laid until the end of the drum track; the notes of the last, partial bar are
    // truncated by addNote.
    for (double at = 0.0; at < static_cast<double> (x.size()); at += barLength, ++barIndex)
    {
        const int degree = progression[static_cast<std::size_t> (barIndex % 4)];
        const bool minor = degree == 9;
        // The root wraps into the octave starting at note 48: key 10 with degree 7 gives 48 + 5 =
        // 53.
        const double root = 48 + (key + degree) % 12; // C3 to B3
        const std::array<double, 3> chord{root, root + (minor ? 3 : 4), root + 7};

        // Bass on the kick positions, one octave below the chord root.
        for (double b : bar.kick)
            addNote (x, at + b * beat, 0.6 * beatSec + 0.2, midiHz (root - 12), 0.25, 0.005, 0.25);

        switch (s.comping)
        {
            case Comping::Pads:
                for (double n : chord)
                    addNote (x, at, bar.beats * beatSec, midiHz (n + 12), 0.06, 0.08, 2.0);
                break;
            case Comping::Stabs:
                for (double b : {0.0, 2.0})
                    if (b < bar.beats)
                        for (double n : chord)
                            addNote (x, at + b * beat, 0.4, midiHz (n + 12), 0.08, 0.004, 0.12);
                break;
            case Comping::Offbeat:
                for (int b = 0; b < bar.beats; ++b)
                    for (double n : chord)
                        addNote (x, at + (b + 0.5) * beat, 0.25, midiHz (n + 12), 0.07, 0.004, 0.08);
                break;
            case Comping::Arpeggio:
                // Eighths cycle through root, third and fifth two octaves up, so a four-beat bar
                // plays root, third, fifth, root, third, fifth, root, third.
                for (int e = 0; e < 2 * bar.beats; ++e)
                    addNote (x, at + e * 0.5 * beat, 0.5 * beatSec,
                             midiHz (chord[static_cast<std::size_t> (e % 3)] + 24), 0.07, 0.003, 0.2);
                break;
        }
    }
    return x;
}

std::vector<Song> songs()
{
    std::mt19937 gen (2026);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<Song> list;
    for (int i = 0; i < kSongs; ++i)
    {
        Song s;
        // Style changes with every song and comping every six songs, so the 48 songs cover each of
        // the 24 pairs exactly twice.
        s.style = static_cast<test::DrumStyle> (i % 6);
        s.comping = static_cast<Comping> ((i / 6) % 4);
        // 60 times 3 to a uniform power spans 60 to 180 on a log scale, rounded to 0.1; a draw of
        // 0.5 gives 103.9 BPM.
        s.bpm = std::round (60.0 * std::pow (3.0, unit (gen)) * 10.0) / 10.0; // log-uniform 60..180
        s.drumGain = 0.3 + 0.7 * unit (gen);
        s.jitterMs = 8.0 * unit (gen);
        s.seed = static_cast<std::uint32_t> (1000 + i);
        list.push_back (s);
    }
    return list;
}

bool within (double estimate, double target)
{
    // The tolerance is relative: at a 120 BPM target, readings from 115.2 to 124.8 pass.
    return std::abs (estimate - target) <= kTolerance * target;
}

void BM_TempoAccuracy (benchmark::State& state)
{
    const auto list = songs();
    // Every song is rendered before the loop, so the run measures analysis only.
    std::vector<std::vector<float>> audio;
    for (const auto& s : list)
        audio.push_back (render (s));

    int hits1 = 0, hits2 = 0;
    for (auto _ : state)
    {
        // Counts reset on each iteration, so the counters report the last pass over the set.
        hits1 = hits2 = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            lyr::TempoAnalyzer a;
            a.push (audio[i].data(), audio[i].size());
            const auto e = a.analyze();
            const double t = list[i].bpm;
            const bool one = within (e.bpm, t);
            // Accuracy2 starts from the Accuracy1 hit, so it can never be lower than Accuracy1.
            bool two = one;
            for (double f : {2.0, 0.5, 3.0, 1.0 / 3.0})
                two = two || within (e.bpm, f * t);
            hits1 += one;
            hits2 += two;
            // The listing switch is only tested for being set; any value turns it on.
            if (std::getenv ("TEMPO_BENCH_LIST") != nullptr)
                std::fprintf (stderr, "%-14s %-9s %6.1f BPM -> %6.1f  conf %.2f  %s\n", styleName (list[i].style),
                              compingName (list[i].comping), t, e.bpm, e.confidence,
                              one ? "ok" : (two ? "octave" : "wrong"));
        }
    }
    state.counters["songs"] = static_cast<double> (list.size());
    // Both accuracies are fractions from 0 to 1 of the 48 songs.
    state.counters["Accuracy1"] = static_cast<double> (hits1) / static_cast<double> (list.size());
    state.counters["Accuracy2"] = static_cast<double> (hits2) / static_cast<double> (list.size());
}
} // namespace

BENCHMARK (BM_TempoAccuracy)->Iterations (1)->Unit (benchmark::kSecond);

BENCHMARK_MAIN();
