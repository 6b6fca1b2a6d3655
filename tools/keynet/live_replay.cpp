// Plays songs through the plug-in's live analyser as a host would and records what a user would
// have seen of the key.
//   live_replay KEYNET IN.wav...
// Each song (any file the plug-in opens, at any rate) goes in stereo blocks of 512 frames to its
// own lyr::LiveAnalyzer at the file's rate, faster than real time but never more than a quarter
// of a second ahead of the audio the worker has fed (well inside the ring, and shorter than the
// shortest snapshot step, so the snapshots fall where a real-time host would put them and every
// publication is seen). Eight songs play at a time (the worker mostly waits). One line per song:
//   NAME FIRST_READY_SECONDS FIRST_READY_KEY LAST_KEY LAST_READY HEARD_SECONDS PUBLISHED SETTLED
// keys as key indices (-1: none; FIRST_READY_SECONDS -1 when the key never showed ready), seconds
// as the published results' heard seconds.
#include "io/decode/AudioDecoder.h"
#include "plugin/live/LiveAnalyzer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using lyr::LiveAnalyzer;
using lyr::LiveStatus;

constexpr int kBlock = 512;
constexpr double kLeadSeconds = 0.25;
constexpr double kStallSeconds = 60.0;
constexpr std::size_t kParallelSongs = 8;

/** A song at the file's rate, the same signal on both channels: the analyser hears the mean of
    the channels, which is what the decoder gives. */
struct StereoWav
{
    std::vector<float> left, right;
    double rate = 0.0;
};

bool readStereoWav (const std::string& path, StereoWav& out)
{
    lyr::DecodedAudio audio;
    std::string error;
    if (!lyr::decodeAudioFile (path, audio, error))
        return false;
    out.rate = audio.sampleRate;
    out.left = audio.samples;
    out.right = std::move (audio.samples);
    return true;
}

struct Replay
{
    double firstReadySeconds = -1.0;
    int firstReadyKey = -1;
    int lastKey = -1;
    bool lastReady = false;
    double heard = 0.0;
    std::size_t published = 0;
    bool settled = false;
    bool ok = false;
};

int keyIndexOf (const lyr::AnalysisResult& r)
{
    return r.tonic < 0 ? -1 : r.tonic + (r.minor ? 12 : 0);
}

/** The fake host: plays one song once (or until the analysis settles) and watches every
    publication between blocks, as the editor's timer would. */
class Host
{
public:
    Host (LiveAnalyzer& a, const StereoWav& s) : analyzer (a), song (s) {}

    Replay play()
    {
        const std::size_t length = song.left.size();
        for (std::size_t pos = 0; pos < length && !settled(); pos += kBlock)
        {
            const auto n = std::min<std::size_t> (kBlock, length - pos);
            const float* channels[] = {song.left.data() + pos, song.right.data() + pos};
            analyzer.processBlock (channels, 2, static_cast<int> (n));
            played = static_cast<double> (pos + n) / song.rate;
            watch();
            // While the input is silent the worker feeds nothing, so heard seconds stand still.
            if (!waitUntil ([&] { return played - analyzer.heardSeconds.load() <= kLeadSeconds || silentOrDone(); }))
                return out;
        }
        out.ok = waitUntil ([&] { return analyzer.heardSeconds.load() >= played - 0.05 || silentOrDone(); }) &&
                 waitUntil ([&] { return out.published >= analyzer.resultGeneration.load(); });
        out.heard = analyzer.heardSeconds.load();
        out.settled = settled();
        return out;
    }

private:
    bool settled() const { return analyzer.status.load() == LiveStatus::Settled; }
    bool silentOrDone() const { return settled() || analyzer.status.load() == LiveStatus::Silent; }

    void watch()
    {
        auto r = analyzer.latest();
        if (r == nullptr || r == last)
            return;
        ++out.published;
        if (r->valid)
        {
            if (r->keyReady && out.firstReadyKey < 0)
            {
                out.firstReadySeconds = r->duration;
                out.firstReadyKey = keyIndexOf (*r);
            }
            out.lastKey = keyIndexOf (*r);
            out.lastReady = r->keyReady;
        }
        last = std::move (r);
    }

    template <class Done> bool waitUntil (Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (kStallSeconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
            watch();
        }
        watch();
        return true;
    }

    LiveAnalyzer& analyzer;
    const StereoWav& song;
    double played = 0.0;
    std::shared_ptr<const lyr::AnalysisResult> last;
    Replay out;
};

Replay replay (const std::string& path, int keynet)
{
    StereoWav song;
    if (!readStereoWav (path, song))
        return {};
    LiveAnalyzer analyzer;
    analyzer.prepare (song.rate);
    analyzer.setKeyNet (keynet);
    analyzer.setActive (true);
    return Host (analyzer, song).play();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: live_replay KEYNET IN.wav...\n");
        return 2;
    }
    const int keynet = std::atoi (argv[1]);
    const std::vector<std::string> files (argv + 2, argv + argc);
    std::vector<Replay> results (files.size());
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < kParallelSongs; ++t)
        pool.emplace_back (
            [&, t]
            {
                for (std::size_t i = t; i < files.size(); i += kParallelSongs)
                    results[i] = replay (files[i], keynet);
            });
    for (auto& th : pool)
        th.join();
    int failed = 0;
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        const auto& r = results[i];
        failed += !r.ok;
        std::printf ("%s %.2f %d %d %d %.2f %zu %d%s\n", files[i].c_str(), r.firstReadySeconds, r.firstReadyKey,
                     r.lastKey, r.lastReady ? 1 : 0, r.heard, r.published, r.settled ? 1 : 0, r.ok ? "" : " FAILED");
    }
    return failed == 0 ? 0 : 1;
}
