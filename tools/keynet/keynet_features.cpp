// Key-network pipeline tool.
//   keynet_features features HOP OUT.f32 IN.wav...  network rows of each file (int32 rows, then 252 floats per row)
//   keynet_features eval FEATURES.f32 [shift]        built-in ensemble's forwardWhole per file, 24 probabilities a line
//   keynet_features golden OUT.txt                   probabilities of the fixed golden input (checks an export)
//   keynet_features ready KEYNET                     the engine on plain cadences over drums in all 24 keys, live hop
#include "FrontEnd.h"
#include "analysis/core/ClassicLocale.h"
#include "analysis/core/InternalRate.h"
#include "analysis/core/KeyNames.h"
#include "analysis/engine/AnalysisEngine.h"
#include "analysis/harmony/KeyNet.h"
#include "io/decode/AudioDecoder.h"
#include "support/StereoSong.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A rendered song at the internal rate, as mono (the mean of its channels). False on anything else.
bool readSongAtInternalRate (const std::string& path, std::vector<float>& mono)
{
    lyr::DecodedAudio audio;
    std::string error;
    if (!lyr::decodeAudioFile (path, audio, error) || audio.sampleRate != lyr::kInternalRate)
        return false;
    mono = std::move (audio.samples);
    return true;
}

// Network rows exactly as KeyNet::pushCqtFrames pools them.
std::vector<float> networkRows (const std::vector<float>& cqt, int hop)
{
    const int factor = std::max (1, 4096 / std::max (1, hop));
    const int frames = static_cast<int> (cqt.size() / 252);
    std::vector<float> rows;
    std::vector<float> sum (252);
    for (int f = 0; f + factor <= frames; f += factor)
    {
        std::fill (sum.begin(), sum.end(), 0.0f);
        for (int j = 0; j < factor; ++j)
            for (int b = 0; b < 252; ++b)
                sum[b] += cqt[static_cast<std::size_t> (f + j) * 252 + b];
        for (int b = 0; b < 252; ++b)
            rows.push_back (std::log1p (sum[b] * 100.0f / static_cast<float> (factor)));
    }
    return rows;
}

// The fixed golden input: integer hash values so that Python builds the same floats.
std::vector<float> goldenInput (int n)
{
    std::vector<float> rows (static_cast<std::size_t> (n) * 252);
    std::uint32_t x = 12345u;
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < 252; ++b)
        {
            x = x * 1664525u + 1013904223u;
            const int pc = (b / 3) % 12;
            const bool tone = b % 3 == 0 && (pc == 2 || pc == 6 || pc == 9); // D major triad
            const std::uint32_t q = (x >> 16) % 1000u;
            rows[static_cast<std::size_t> (i) * 252 + b] = static_cast<float> (q) / 1000.0f + (tone ? 2.0f : 0.0f);
        }
    return rows;
}

// Runs job(i) for i in 0..count-1 on four threads (the tool's jobs are independent files or keys).
template <class Job> void forEachInParallel (std::size_t count, Job job)
{
    constexpr std::size_t threads = 4;
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t)
        pool.emplace_back (
            [&, t]
            {
                for (std::size_t i = t; i < count; i += threads)
                    job (i);
            });
    for (auto& th : pool)
        th.join();
}

lyr::EngineConfig engineConfig (int keynet, int hop)
{
    lyr::EngineConfig config;
    config.keynet = keynet;
    config.chroma.hop = hop;
    return config;
}

int features (int hop, const char* outPath, const std::vector<std::string>& files)
{
    std::vector<std::vector<float>> rows (files.size());
    std::vector<int> ok (files.size(), 0);
    forEachInParallel (files.size(),
                       [&] (std::size_t i)
                       {
                           std::vector<float> mono;
                           if (!readSongAtInternalRate (files[i], mono))
                               return;
                           rows[i] = networkRows (keynet_tools::harmonicFrames (mono, hop), hop);
                           ok[i] = 1;
                       });
    std::FILE* out = std::fopen (outPath, "wb");
    if (out == nullptr)
        return 1;
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        if (!ok[i])
            std::fprintf (stderr, "cannot read %s\n", files[i].c_str());
        const std::int32_t n = static_cast<std::int32_t> (rows[i].size() / 252);
        std::fwrite (&n, 4, 1, out);
        std::fwrite (rows[i].data(), 4, rows[i].size(), out);
    }
    std::fclose (out);
    return 0;
}

int eval (const char* path, bool shift)
{
    std::FILE* in = std::fopen (path, "rb");
    if (in == nullptr)
        return 1;
    lyr::KeyNet net;
    if (!net.hasModel())
    {
        std::fprintf (stderr, "no built-in model\n");
        return 1;
    }
    std::int32_t n = 0;
    while (std::fread (&n, 4, 1, in) == 1)
    {
        std::vector<float> rows (static_cast<std::size_t> (n) * 252);
        if (std::fread (rows.data(), 4, rows.size(), in) != rows.size())
            return 1;
        std::array<float, 24> p{};
        if (!net.forwardWhole (rows.data(), n, p, shift))
            p.fill (0.0f);
        for (int k = 0; k < 24; ++k)
            std::printf ("%s%.6f", k ? " " : "", p[k]);
        std::printf ("\n");
    }
    std::fclose (in);
    return 0;
}

/** The whole engine's key on each file, one line each as 24 values (1 at the decided key, else
    0; all 0 when no key), for evaluate.py: how the network changes the product's answer. */
int engine (int keynet, int hop, const std::vector<std::string>& files)
{
    const auto config = engineConfig (keynet, hop);
    std::vector<int> keys (files.size(), -1);
    forEachInParallel (files.size(),
                       [&] (std::size_t i)
                       {
                           lyr::DecodedAudio audio;
                           std::string error;
                           if (!lyr::decodeAudioFile (files[i], audio, error))
                               return;
                           const auto r =
                               lyr::AnalysisEngine::analyzeBuffer (audio.samples, audio.sampleRate, config, {});
                           if (r.valid && r.tonic >= 0)
                               keys[i] = r.tonic + (r.minor ? 12 : 0);
                       });
    for (const int key : keys)
        for (int k = 0; k < 24; ++k)
            std::printf ("%s%d%s", k ? " " : "", k == key ? 1 : 0, k == 23 ? "\n" : "");
    return 0;
}

/** "KEY p, KEY p": the network's two most likely keys. */
std::string topTwo (const std::array<float, 24>& p)
{
    std::array<int, 24> order;
    std::iota (order.begin(), order.end(), 0);
    auto probability = [&p] (int key) { return p[static_cast<std::size_t> (key)]; };
    std::partial_sort (order.begin(), order.begin() + 2, order.end(),
                       [&] (int a, int b) { return probability (a) > probability (b); });
    std::string text;
    for (const int key : {order[0], order[1]})
    {
        text += lyr::formatClassic ("%s%s %.2f", text.empty() ? "" : ", ", lyr::keyName (key % 12, key >= 12).c_str(),
                                    probability (key));
    }
    return text;
}

struct Readiness
{
    bool right = false;  // the last snapshot names the key
    bool steady = false; // every snapshot from 20 s on was right, ready and at the highest level
    std::string line;
};

/** One key's cadence-over-drums song of the live end-to-end tests, heard in 5 s steps with a
    snapshot after each, as the live analyser takes them. */
Readiness readinessOf (const std::vector<test::Chord>& chords, int key, const lyr::EngineConfig& config)
{
    constexpr double rate = 48000.0, seconds = 60.0, stepSeconds = 5.0, steadyFrom = 20.0;
    const int tonic = key % 12;
    const bool minor = key >= 12;
    const auto song = test::makeStereoSong (chords, seconds, rate);
    std::vector<float> mono (song.left.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (song.left[i] + song.right[i]);

    lyr::AnalysisEngine engine (config);
    lyr::AnalysisResult r;
    Readiness out;
    out.steady = true;
    const auto step = static_cast<std::size_t> (stepSeconds * rate);
    for (std::size_t at = 0; at < mono.size(); at += step)
    {
        const auto n = std::min (step, mono.size() - at);
        engine.pushAudio (mono.data() + at, n, rate);
        r = engine.snapshot (false);
        const bool good =
            r.valid && r.keyReady && r.level == 2 && !r.keyChanged && r.tonic == tonic && r.minor == minor;
        if (static_cast<double> (at + n) >= steadyFrom * rate)
            out.steady = out.steady && good;
    }
    out.right = r.tonic == tonic && r.minor == minor;
    out.line = lyr::formatClassic (
        "%-9s -> %-9s conf %.2f set %.2f ready and high from 20 s %-3s net %.2f (top two: %s)",
        lyr::keyName (tonic, minor).c_str(), lyr::keyName (r.tonic, r.minor).c_str(), r.confidence, r.noteSetConfidence,
        out.steady ? "yes" : "NO", r.keynetProbs[static_cast<std::size_t> (key)], topTwo (r.keynetProbs).c_str());
    return out;
}

/** Readiness on plain material: the live end-to-end tests' songs through the engine at the live
    hop, cadences in all 24 keys and the I-vi-ii-V7 turnaround in the 12 major keys. Weights that
    lose readiness here cost users the key of simple songs, whatever their held-out score. One line
    per song, then per kind the counts of right and steady keys (steady: right, ready, at the
    highest level and in one section from 20 s on, as the live analysis needs to settle). */
int ready (int keynet)
{
    const auto config = engineConfig (keynet, 2048);
    constexpr int cadences = 24, turnarounds = 12;
    std::array<Readiness, cadences + turnarounds> results;
    forEachInParallel (results.size(),
                       [&] (std::size_t i)
                       {
                           const int key = static_cast<int> (i % cadences);
                           const int tonic = key % 12;
                           const auto chords = i >= cadences ? test::majorTurnaround (tonic)
                                               : key >= 12   ? test::minorCadence (tonic)
                                                             : test::majorCadence (tonic);
                           results[i] = readinessOf (chords, key, config);
                       });
    auto summary = [&] (const char* kind, std::size_t from, int count)
    {
        int right = 0, steady = 0;
        for (std::size_t i = from; i < from + static_cast<std::size_t> (count); ++i)
        {
            std::printf ("%s %s\n", kind, results[i].line.c_str());
            right += results[i].right;
            steady += results[i].steady;
        }
        return std::to_string (right) + " of " + std::to_string (count) + " right, " + std::to_string (steady) +
               " right, ready and high from 20 s on";
    };
    const auto cadenceCounts = summary ("cadence", 0, cadences);
    const auto turnaroundCounts = summary ("turnaround", cadences, turnarounds);
    std::printf ("cadences: %s; turnarounds: %s\n", cadenceCounts.c_str(), turnaroundCounts.c_str());
    return 0;
}

int golden (const char* outPath)
{
    const int n = 48;
    const auto rows = goldenInput (n);
    lyr::KeyNet net;
    std::FILE* out = std::fopen (outPath, "w");
    if (out == nullptr || !net.hasModel())
        return 1;
    for (bool shift : {false, true})
    {
        std::array<float, 24> p{};
        net.forwardWhole (rows.data(), n, p, shift);
        for (int k = 0; k < 24; ++k)
            std::fprintf (out, "%s%.7f", k ? " " : "", p[k]);
        std::fprintf (out, "\n");
    }
    std::fclose (out);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "features" && argc >= 4)
        return features (std::atoi (argv[2]), argv[3], std::vector<std::string> (argv + 4, argv + argc));
    if (mode == "eval" && argc >= 3)
        return eval (argv[2], argc > 3 && std::string (argv[3]) == "shift");
    if (mode == "engine" && argc >= 4)
        return engine (std::atoi (argv[2]), std::atoi (argv[3]), std::vector<std::string> (argv + 4, argv + argc));
    if (mode == "golden" && argc >= 3)
        return golden (argv[2]);
    if (mode == "ready" && argc >= 3)
        return ready (std::atoi (argv[2]));
    std::fprintf (stderr, "usage: keynet_features features HOP OUT.f32 IN.wav... | eval FEATURES.f32 [shift] | engine "
                          "KEYNET HOP IN.wav... | golden OUT.txt | ready KEYNET\n");
    return 2;
}
