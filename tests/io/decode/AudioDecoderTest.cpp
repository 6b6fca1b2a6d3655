// Decoding whole files: the choice of decoder by content and name, paths that are not audio files,
// and real FLAC and MP3 fixtures, whole and cut short.
#include "io/decode/AudioDecoder.h"
#include "io/decode/AudioBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using test::Bytes;

// Compared whole, not as a prefix, so the decoder's wording and the list of formats must stay in
// step with this text.
constexpr const char* kUnrecognised = "unsupported or unrecognised audio format (supported: WAV, AIFF, MP3, FLAC)";

// The fixtures: 0.5 s of 440 Hz at 22050 Hz, stereo, left at 0.5 and right at 0.25, so the mono mix is 0.375.
constexpr double kFixtureRate = 22050.0;
// 0.5 s at 22050 Hz is 11025 frames. The decoder mixes to one value per frame, so the stereo
// fixtures also give 11025 samples.
constexpr std::size_t kFixtureFrames = 11025;
// The mono mix of 0.5 and 0.25 is (0.5 + 0.25) / 2 = 0.375. The RMS checks below divide it by √2
// (about 0.265), the RMS of a sine of that peak.
constexpr double kFixtureAmplitude = 0.375;
// MP3 encoder delay and padding together stay within two granules' worth of frames at this rate.
constexpr std::size_t kMp3FrameSlack = 1152;

// Reads from QUENDRIX_TEST_DATA. A missing fixture gives an empty vector rather than an error,
// which is why the callers assert the result is not empty.
Bytes readFixture (const char* name)
{
    std::ifstream in (std::string (QUENDRIX_TEST_DATA) + "/" + name, std::ios::binary);
    return Bytes (std::istreambuf_iterator<char> (in), {});
}

// Root mean square over the half-open range [from, to); to must exceed from, or the division is by
// zero.
double rms (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double (x[i]) * x[i];
    return std::sqrt (sum / double (to - from));
}

/** A fresh folder under the test temp folder, removed at the end of the test. */
class FileDecoding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep parallel runs and sibling tests apart. The
        // remove_all first clears what a crashed earlier run left behind.
        dir = fs::path (::testing::TempDir()) / ("decode-" + std::to_string (::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all (dir);
        fs::create_directories (dir);
    }
    void TearDown() override { fs::remove_all (dir); }

    // Creates any parent folders, so a name such as "take.two/song" becomes the file song inside a
    // folder take.two. Returns the full path to hand to the decoder.
    std::string write (const std::string& name, const Bytes& bytes) const
    {
        const fs::path p = dir / name;
        fs::create_directories (p.parent_path());
        std::ofstream (p, std::ios::binary)
            .write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
        return p.string();
    }

    fs::path dir;
};

struct Decoded
{
    bool ok;
    lyr::DecodedAudio audio;
    std::string error;
};

Decoded decodeFile (const std::string& path)
{
    Decoded d;
    d.ok = lyr::decodeAudioFile (path, d.audio, d.error);
    return d;
}

// Content wins over the name: WAV bytes named .flac still decode as WAV. Only when the content is
// unknown does a .flac or .mp3 ending, in any letter case, pick that codec, whose own error then
// shows. A .wav, .aiff or .txt ending never rescues garbage. The extension is taken from the last
// dot of the whole path, so "take.flac/song" matches nothing and fails as unrecognised.
TEST_F (FileDecoding, FormatIsChosenByContentThenNameThenMagic)
{
    const Bytes wav = test::simpleWav (1, 1, 44100, 16, Bytes (20, 0));
    const Bytes flac = readFixture ("tone440.flac");
    const Bytes mp3 = readFixture ("tone440.mp3");
    // A 10-byte ID3 tag header with a zero tag size, placed before the raw MP3 stream, so the
    // decoder must detect an MP3 behind it with no extension.
    const Bytes id3mp3 = test::join ({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}, mp3});
    const Bytes garbage (64, 0x2A);

    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* error; // nullptr: decodes
        int channels;
    };
    const Case cases[] = {
        {"riff-data.flac", wav, nullptr, 1},
        {"riff-data.mp3", wav, nullptr, 1},
        {"flac-data.mp3", flac, nullptr, 2},
        {"flac-data.wav", flac, nullptr, 2},
        {"flac-data-no-extension", flac, nullptr, 2},
        {"id3-no-extension", id3mp3, nullptr, 2},
        {"sync-no-extension", mp3, nullptr, 2},
        {"UPPER.MP3", mp3, nullptr, 2},
        {"take.two/song", wav, nullptr, 1}, // the extension is ".two/song", which matches nothing
        {"take.two/flac-inside", flac, nullptr, 2},
        {"take.flac/song", garbage, kUnrecognised, 0},
        {"two-bytes", {'I', 'D'}, kUnrecognised, 0},
        {"two-bytes.wav", {0xFF, 0xFB}, kUnrecognised, 0},
        {"garbage.wav", garbage, kUnrecognised, 0},
        {"garbage.aiff", garbage, kUnrecognised, 0},
        {"garbage.txt", garbage, kUnrecognised, 0},
        {"garbage", garbage, kUnrecognised, 0},
        {"garbage.flac", garbage, "could not decode FLAC", 0},
        {"garbage.FLAC", garbage, "could not decode FLAC", 0},
        {"garbage.mp3", garbage, "MP3: decode failed", 0},
        {"garbage.Mp3", garbage, "MP3: decode failed", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case is written under its own name, so the name and the bytes reach decodeAudioFile
        // together, as in real use.
        const auto d = decodeFile (write (c.name, c.bytes));
        if (c.error == nullptr)
        {
            ASSERT_TRUE (d.ok) << d.error;
            EXPECT_EQ (d.audio.channels, c.channels);
            EXPECT_FALSE (d.audio.samples.empty());
        }
        else
        {
            EXPECT_FALSE (d.ok);
            EXPECT_EQ (d.error, c.error);
        }
    }
}

// A missing file, a directory, a FIFO, /dev/null and the empty path all fail with the same "cannot
// open file" line, before anything is read.
TEST_F (FileDecoding, PathsThatAreNotRegularFilesFailAtOnce)
{
    const std::string missing = (dir / "no-such-file.wav").string();
    const std::string fifo = (dir / "pipe.wav").string();
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);

    for (const std::string& path : {missing, dir.string(), fifo, std::string ("/dev/null"), std::string ("")})
    {
        SCOPED_TRACE (path);
        lyr::DecodedAudio out;
        // A sentinel: if it survives, decodeAudioFile did not touch the output on this early
        // failure.
        out.channels = 7; // failing to open leaves the output untouched
        std::string error;
        EXPECT_FALSE (lyr::decodeAudioFile (path, out, error)); // a FIFO without a writer must not block here
        EXPECT_EQ (error, "cannot open file: " + path);
        EXPECT_EQ (out.channels, 7);
    }
}

TEST_F (FileDecoding, EmptyFileFails)
{
    const auto d = decodeFile (write ("empty.wav", {}));
    EXPECT_FALSE (d.ok);
    EXPECT_EQ (d.error, "file is empty");
}

TEST_F (FileDecoding, FileOverTwoGibibytesIsRefusedUnread)
{
    // Sparse, so the test costs no disk space and no time: the size alone must decide.
    const std::string path = write ("huge.wav", test::simpleWav (1, 1, 44100, 16, Bytes (20, 0)));
    // 2 << 30 is 2147483648 bytes (2 GiB). One more byte is the smallest size that must be
    // refused.
    fs::resize_file (path, (std::uintmax_t{2} << 30) + 1);
    lyr::DecodedAudio out;
    out.channels = 3;
    std::string error;
    EXPECT_FALSE (lyr::decodeAudioFile (path, out, error));
    EXPECT_EQ (error, "file is too large (more than 2 GiB)");
    EXPECT_EQ (out.channels, 3);
}

TEST_F (FileDecoding, SuccessLeavesErrorAsItWas)
{
    lyr::DecodedAudio out;
    std::string error = "previous";
    // 8 bytes of 8-bit stereo are 4 frames, so 4 mixed samples. Passing with the error string
    // still "previous" shows that success never writes to it.
    ASSERT_TRUE (lyr::decodeAudioFile (write ("ok.wav", test::simpleWav (1, 2, 8000, 8, Bytes (8, 0x80))), out, error));
    EXPECT_EQ (error, "previous");
    EXPECT_EQ (out.samples.size(), 4u);
    EXPECT_EQ (out.sampleRate, 8000.0);
}

TEST_F (FileDecoding, TinyFixturesDecode)
{
    const auto wav = decodeFile (std::string (QUENDRIX_TEST_DATA) + "/tiny.wav");
    ASSERT_TRUE (wav.ok) << wav.error;
    EXPECT_EQ (wav.audio.samples.size(), 32u);
    EXPECT_EQ (wav.audio.channels, 2);
    EXPECT_EQ (wav.audio.sampleRate, 8000.0);

    const auto aifc = decodeFile (std::string (QUENDRIX_TEST_DATA) + "/tiny.aifc");
    ASSERT_TRUE (aifc.ok) << aifc.error;
    EXPECT_EQ (aifc.audio.samples.size(), 16u);
    EXPECT_EQ (aifc.audio.channels, 1);
    EXPECT_EQ (aifc.audio.sampleRate, 8000.0);
    // Sample 1 of a 440 Hz tone at 8000 Hz with peak 0.5. The tolerance allows for the fixture's
    // quantisation.
    EXPECT_NEAR (aifc.audio.samples[1], std::sin (2.0 * M_PI * 440.0 / 8000.0) * 0.5, 1e-6);
}

TEST (RealCodecs, FlacFixtureDecodesExactly)
{
    const Bytes flac = readFixture ("tone440.flac");
    ASSERT_FALSE (flac.empty());
    lyr::DecodedAudio out;
    std::string error;
    ASSERT_TRUE (lyr::decodeAudioMemory (flac.data(), flac.size(), ".flac", out, error)) << error;
    EXPECT_EQ (out.sampleRate, kFixtureRate);
    EXPECT_EQ (out.channels, 2);
    ASSERT_EQ (out.samples.size(), kFixtureFrames);
    EXPECT_NEAR (rms (out.samples, 0, out.samples.size()), kFixtureAmplitude / std::sqrt (2.0), 1e-3);
    // Lossless: each sample is the mean of the two 16-bit values the fixture was made from.
    for (std::size_t i : {std::size_t (1), std::size_t (100), std::size_t (5000)})
    {
        const double phase = 2.0 * M_PI * 440.0 * double (i) / kFixtureRate;
        // Left was stored as round(16384·sin) and right as round(8192·sin), read back over 32768.
        // Their float mean must match bit for bit, which only a lossless decode gives.
        const double left = std::round (16384.0 * std::sin (phase)) / 32768.0;
        const double right = std::round (8192.0 * std::sin (phase)) / 32768.0;
        EXPECT_EQ (out.samples[i], float ((left + right) / 2.0)) << i;
    }
}

TEST (RealCodecs, Mp3FixtureDecodesWithinDecoderDelay)
{
    const Bytes mp3 = readFixture ("tone440.mp3");
    ASSERT_FALSE (mp3.empty());
    lyr::DecodedAudio out;
    std::string error;
    ASSERT_TRUE (lyr::decodeAudioMemory (mp3.data(), mp3.size(), ".mp3", out, error)) << error;
    EXPECT_EQ (out.sampleRate, kFixtureRate);
    EXPECT_EQ (out.channels, 2);
    // MP3 adds encoder delay and padding, so the count may differ from 11025 by up to 1152:
    // anything from 9873 to 12177 passes.
    EXPECT_GE (out.samples.size() + kMp3FrameSlack, kFixtureFrames);
    EXPECT_LE (out.samples.size(), kFixtureFrames + kMp3FrameSlack);
    // Away from the edges the lossy tone keeps its level.
    const std::size_t n = out.samples.size();
    // Only the middle half is measured, away from the fade-in and fade-out of the lossy edges. The
    // 0.02 tolerance covers coding loss.
    EXPECT_NEAR (rms (out.samples, n / 4, 3 * n / 4), kFixtureAmplitude / std::sqrt (2.0), 0.02);
}

TEST (RealCodecs, FixturesCutShortFailOrDecodePartially)
{
    for (const char* name : {"tone440.flac", "tone440.mp3"})
    {
        const Bytes whole = readFixture (name);
        ASSERT_FALSE (whole.empty());
        // Cuts to a half, a third, 100 bytes and 4 bytes. Either fewer frames decode, or the
        // codec's own error comes back with no samples left behind.
        for (std::size_t n : {whole.size() / 2, whole.size() / 3, std::size_t (100), std::size_t (4)})
        {
            SCOPED_TRACE (std::string (name) + " cut to " + std::to_string (n));
            const Bytes cut (whole.begin(), whole.begin() + std::ptrdiff_t (n));
            lyr::DecodedAudio out;
            std::string error;
            // The extension is everything from the last dot, ".flac" or ".mp3", and it must match
            // the one the error check below expects.
            const std::string ext = std::string (name).substr (std::string (name).rfind ('.'));
            if (lyr::decodeAudioMemory (cut.data(), cut.size(), ext, out, error))
            {
                EXPECT_LT (out.samples.size(), kFixtureFrames);
                EXPECT_EQ (out.channels, 2);
            }
            else
            {
                EXPECT_EQ (error, ext == ".flac" ? "could not decode FLAC" : "MP3: decode failed");
                EXPECT_TRUE (out.samples.empty());
            }
        }
    }
}

TEST (RealCodecs, DamagedFlacBodyDoesNotCrash)
{
    Bytes flac = readFixture ("tone440.flac");
    ASSERT_GT (flac.size(), 2000u);
    // Every 97th byte from offset 1000 is flipped. The header stays intact and the audio frames
    // are damaged. With an empty extension, only the content can send the bytes to the FLAC
    // decoder.
    for (std::size_t i = 1000; i < flac.size(); i += 97)
        flac[i] ^= 0x5A;
    lyr::DecodedAudio out;
    std::string error;
    if (lyr::decodeAudioMemory (flac.data(), flac.size(), "", out, error))
        EXPECT_LE (out.samples.size(), kFixtureFrames);
    else
        EXPECT_EQ (error, "could not decode FLAC");
}
} // namespace
