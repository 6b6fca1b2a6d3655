// Decoding a 4-minute 16-bit stereo file: WAV, FLAC and MP3, from memory and (WAV) from disk.
// The inputs are generated once at start into a temp folder: WAV by hand, FLAC with libFLAC's
// encoder, MP3 with the `lame` command when it is installed (otherwise that case is skipped).
#include "io/decode/AudioDecoder.h"

#include <FLAC/stream_encoder.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Every rate field of the WAV header and the FLAC encoder takes this value, so all three formats
// carry the same 44.1 kHz audio.
constexpr unsigned kRate = 44100;
// 240 s gives 10,584,000 stereo frames: 21,168,000 int16 samples, or 42,336,000 bytes of WAV data,
// which still fits the header's 32-bit size fields.
constexpr double kSeconds = 240.0;

// Built once and shared by every benchmark. An empty byte vector means that format could not be
// made, and decodeMemory then skips its case.
struct Inputs
{
    fs::path dir;
    std::vector<std::uint8_t> wav, flac, mp3;
    std::vector<std::int16_t> interleaved;
};

// Appends the low n bytes of v, lowest first; for example v = 0x12345678 and n = 2 append 0x78,
// 0x56.
void putLe (std::vector<std::uint8_t>& b, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back (std::uint8_t (v >> (8 * i)));
}

// An unreadable or missing file gives an empty vector, which the decode benchmarks treat as an
// unavailable input.
std::vector<std::uint8_t> readAll (const fs::path& p)
{
    std::ifstream in (p, std::ios::binary);
    return std::vector<std::uint8_t> (std::istreambuf_iterator<char> (in), {});
}

/** Music-like material: a chord of harmonic tones that changes every 2 s, plus a little noise. */
std::vector<std::int16_t> makeAudio()
{
    const auto frames = std::size_t (kSeconds * kRate);
    std::vector<std::int16_t> x (frames * 2);
    // A fixed seed makes every run decode the same samples.
    std::mt19937 rng (7);
    std::normal_distribution<double> noise (0.0, 0.01);
    const double roots[] = {220.0, 246.94, 261.63, 293.66, 329.63};
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = double (i) / kRate;
        // The chord root steps every 2 * kRate frames (2 s) through the five roots; frame 88200
        // starts the second root.
        const double root = roots[(i / (2 * kRate)) % 5];
        double l = 0.0, r = 0.0;
        // Ratios 1, 1.25 and 1.5 make a major triad. Each tone has four harmonics at amplitude
        // 1/(8k), so the peaks sum to about 0.78. The right channel halves the middle tone so the
        // channels differ.
        for (double ratio : {1.0, 1.25, 1.5})
            for (int k = 1; k <= 4; ++k)
            {
                const double s = std::sin (2.0 * M_PI * root * ratio * k * t) / (k * 8.0);
                l += s;
                r += s * (ratio == 1.25 ? 0.5 : 1.0);
            }
        // tanh keeps the value inside (-1, 1), so scaling by 32767 and rounding always fits an
        // int16.
        x[2 * i] = std::int16_t (std::lround (32767.0 * std::tanh (l + noise (rng))));
        x[2 * i + 1] = std::int16_t (std::lround (32767.0 * std::tanh (r + noise (rng))));
    }
    return x;
}

// Writes the 44-byte PCM header. The RIFF size is 36 plus the data bytes, and the fmt chunk gives
// format 1, two channels, a byte rate of kRate * 4 and a block align of 4 for 16-bit stereo.
std::vector<std::uint8_t> makeWav (const std::vector<std::int16_t>& x)
{
    std::vector<std::uint8_t> b;
    const auto dataBytes = std::uint32_t (x.size() * 2);
    b.insert (b.end(), {'R', 'I', 'F', 'F'});
    putLe (b, 36 + dataBytes, 4);
    b.insert (b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe (b, 16, 4);
    putLe (b, 1, 2);
    putLe (b, 2, 2);
    putLe (b, kRate, 4);
    putLe (b, kRate * 4, 4);
    putLe (b, 4, 2);
    putLe (b, 16, 2);
    b.insert (b.end(), {'d', 'a', 't', 'a'});
    putLe (b, dataBytes, 4);
    // The cast to uint16 keeps the two's-complement bit pattern, so putLe writes negative samples
    // correctly.
    for (std::int16_t s : x)
        putLe (b, std::uint16_t (s), 2);
    return b;
}

/** Encodes with libFLAC at its default level 5; empty on failure. */
std::vector<std::uint8_t> makeFlac (const std::vector<std::int16_t>& x, const fs::path& path)
{
    FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
    if (enc == nullptr)
        return {};
    FLAC__stream_encoder_set_channels (enc, 2);
    FLAC__stream_encoder_set_bits_per_sample (enc, 16);
    FLAC__stream_encoder_set_sample_rate (enc, kRate);
    FLAC__stream_encoder_set_compression_level (enc, 5);
    bool ok =
        FLAC__stream_encoder_init_file (enc, path.c_str(), nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    std::vector<FLAC__int32> block;
    const std::size_t framesPerCall = 4096;
    // libFLAC's interleaved call takes 32-bit samples, so each chunk is widened into block.
    // 10,584,000 frames make 2584 calls, the last one of 4032 frames.
    for (std::size_t f = 0; ok && f < x.size() / 2; f += framesPerCall)
    {
        const std::size_t n = std::min (framesPerCall, x.size() / 2 - f);
        block.assign (x.begin() + std::ptrdiff_t (2 * f), x.begin() + std::ptrdiff_t (2 * (f + n)));
        ok = FLAC__stream_encoder_process_interleaved (enc, block.data(), unsigned (n));
    }
    // finish runs even after a failed chunk, because it is evaluated before ok, so the encoder
    // always closes its file.
    ok = FLAC__stream_encoder_finish (enc) && ok;
    FLAC__stream_encoder_delete (enc);
    return ok ? readAll (path) : std::vector<std::uint8_t>{};
}

const Inputs& inputs()
{
    // The PID in the folder name keeps concurrent runs apart; main removes the same path
    // afterwards.
    static const Inputs in = []
    {
        Inputs i;
        i.dir = fs::temp_directory_path() / ("decode-bench-" + std::to_string (::getpid()));
        fs::create_directories (i.dir);
        i.interleaved = makeAudio();
        i.wav = makeWav (i.interleaved);
        // The file on disk feeds BM_DecodeWavFile and serves as lame's input.
        std::ofstream (i.dir / "song.wav", std::ios::binary)
            .write (reinterpret_cast<const char*> (i.wav.data()), std::streamsize (i.wav.size()));
        i.flac = makeFlac (i.interleaved, i.dir / "song.flac");
        const std::string lame = "lame --quiet -b 192 '" + (i.dir / "song.wav").string() + "' '" +
                                 (i.dir / "song.mp3").string() + "' 2>/dev/null";
        // lame runs only when the shell finds it; otherwise, or if encoding fails, mp3 stays
        // empty.
        if (std::system ("command -v lame >/dev/null 2>&1") == 0 && std::system (lame.c_str()) == 0)
            i.mp3 = readAll (i.dir / "song.mp3");
        return i;
    }();
    return in;
}

void decodeMemory (benchmark::State& state, const std::vector<std::uint8_t>& bytes, const char* ext)
{
    if (bytes.empty())
    {
        state.SkipWithError ("input not available (encoder missing)");
        return;
    }
    lyr::DecodedAudio out;
    std::string error;
    // out and error are reused across iterations, so the decoder can keep the sample buffer's
    // capacity.
    for (auto _ : state)
    {
        // A failed decode reports the decoder's own message in place of the timing.
        if (!lyr::decodeAudioMemory (bytes.data(), bytes.size(), ext, out, error))
            state.SkipWithError (error.c_str());
        benchmark::DoNotOptimize (out.samples.data());
    }
    // kIsIterationInvariantRate multiplies 240 s by the iteration count and divides by elapsed
    // time, giving audio seconds decoded per second.
    state.counters["audio_s_per_s"] = benchmark::Counter (kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    // The compressed input size shows, beside the decode rate, how much data each format reads.
    state.counters["input_MB"] = double (bytes.size()) / 1e6;
}

void BM_DecodeWavMemory (benchmark::State& state)
{
    decodeMemory (state, inputs().wav, ".wav");
}
void BM_DecodeFlacMemory (benchmark::State& state)
{
    decodeMemory (state, inputs().flac, ".flac");
}
void BM_DecodeMp3Memory (benchmark::State& state)
{
    decodeMemory (state, inputs().mp3, ".mp3");
}

void BM_DecodeWavFile (benchmark::State& state)
{
    const std::string path = (inputs().dir / "song.wav").string();
    lyr::DecodedAudio out;
    std::string error;
    for (auto _ : state)
    {
        if (!lyr::decodeAudioFile (path, out, error))
            state.SkipWithError (error.c_str());
        benchmark::DoNotOptimize (out.samples.data());
    }
    state.counters["audio_s_per_s"] = benchmark::Counter (kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK (BM_DecodeWavMemory)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DecodeWavFile)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DecodeFlacMemory)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DecodeMp3Memory)->Unit (benchmark::kMillisecond);
} // namespace

// A hand-written main replaces BENCHMARK_MAIN so the temp folder can be removed after the runs.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The error_code overload keeps a failed or pointless removal, such as when no input was ever
    // built, from throwing.
    fs::remove_all (fs::temp_directory_path() / ("decode-bench-" + std::to_string (::getpid())), ignored);
    return 0;
}
