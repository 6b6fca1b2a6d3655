// WAV and AIFF/AIFC chunk walking and header checks, sane and hostile, as a table of byte images built here.
#include "io/decode/AudioBytes.h"
#include "io/decode/AudioDecoder.h"

#include <gtest/gtest.h>

namespace
{
using test::aiffChunk;
using test::Bytes;
using test::join;
using test::wavChunk;

// Compared whole. Most WAV header defects that do not concern compression, depth or rate, such as
// zero channels, a short fmt or a runaway chunk size, end up as this same "missing" line.
constexpr const char* kWavMissing = "WAV: missing fmt/data chunk";
constexpr const char* kWavCompression = "WAV: unsupported compression (only PCM/float)";
constexpr const char* kWavDepth = "WAV: unsupported bit depth";
constexpr const char* kWavRate = "WAV: unsupported sample rate";
constexpr const char* kAiffMissing = "AIFF: missing COMM/SSND";
constexpr const char* kAiffDepth = "AIFF: unsupported bit depth";
constexpr const char* kAiffRate = "AIFF: unsupported sample rate";
// Four hours is 14400 seconds. The WAV case at 1 Hz with 14401 one-byte frames is the first length
// over it.
constexpr const char* kTooLong = "file is too long (more than 4 hours of audio)";
constexpr const char* kUnrecognised = "unsupported or unrecognised audio format (supported: WAV, AIFF, MP3, FLAC)";

// One table row. frames is the expected samples.size(): one mixed value per frame. On failure only
// name, file and error are used.
struct ParseCase
{
    const char* name;
    Bytes file;
    const char* error = nullptr; // nullptr: decodes
    std::size_t frames = 0;
    int channels = 0;
    double rate = 0.0;
};

// Most rows are mono 16-bit at 44100 Hz, so those are the defaults.
ParseCase ok (const char* name, Bytes file, std::size_t frames, int channels = 1, double rate = 44100.0)
{
    return {name, std::move (file), nullptr, frames, channels, rate};
}

ParseCase fails (const char* name, Bytes file, const char* error)
{
    return {name, std::move (file), error};
}

// The count is in samples, not frames: pcm16(7) is 14 bytes, which in stereo is 3 whole frames
// plus a stray 2 bytes.
Bytes pcm16 (std::size_t samples)
{
    return Bytes (samples * 2, 0x10);
}

Bytes fmt16 (int channels = 1)
{
    return test::fmtBody (1, channels, 44100, 16);
}
// A frame count of 0 in COMM. The AIFF rows show that 0 means "take what SSND holds", not "empty".
Bytes comm16 (int channels = 1, std::uint32_t frames = 0)
{
    return test::commBody (channels, frames, 16, test::extended (44100.0));
}

/** An AIFF whose "COMM" body carries the given raw 10-byte rate. */
Bytes aiffWithRate (const Bytes& rate80)
{
    return test::form (false, {aiffChunk ("COMM", test::commBody (1, 0, 16, rate80)),
                               aiffChunk ("SSND", test::ssndBody (0, pcm16 (4)))});
}

Bytes truncate (Bytes b, std::size_t n)
{
    b.resize (n);
    return b;
}

std::vector<ParseCase> wavCases()
{
    const Bytes fmt = wavChunk ("fmt ", fmt16());
    // Worked counts. Stereo 24-bit has 6-byte frames, so 5 bytes make 0 frames. Float 32-bit mono:
    // 8 bytes make 2 frames. When two fmt chunks appear, the second (stereo 16-bit) applies, so 4
    // samples are 2 frames. A declared data size past the file keeps only the frames present.
    // "truncated fmt" keeps the 12-byte RIFF header, the 8-byte chunk header and 10 of 16 body
    // bytes. Extensible with a short fmt keeps tag 0xFFFE and fails as compression.
    return {
        ok ("plain 16-bit mono", test::simpleWav (1, 1, 44100, 16, pcm16 (10)), 10),
        ok ("partial last frame is dropped", test::simpleWav (1, 2, 44100, 16, pcm16 (7)), 3, 2),
        ok ("no whole frame decodes to nothing", test::simpleWav (1, 2, 44100, 24, Bytes (5, 0)), 0, 2),
        ok ("data larger than declared file keeps present frames",
            test::riff ({fmt, wavChunk ("data", pcm16 (6), 1000)}), 6),
        ok ("data size 0xFFFFFFFF keeps present frames", test::riff ({fmt, wavChunk ("data", pcm16 (5), 0xFFFFFFFF)}),
            5),
        ok ("odd LIST chunk and its pad byte are walked past",
            test::riff ({wavChunk ("LIST", Bytes (7, 'x')), fmt, wavChunk ("data", pcm16 (4))}), 4),
        ok ("later fmt overrides earlier",
            test::riff ({wavChunk ("fmt ", test::fmtBody (1, 1, 8000, 8)), wavChunk ("fmt ", fmt16 (2)),
                         wavChunk ("data", pcm16 (4))}),
            2, 2),
        ok ("extensible with PCM sub-format",
            test::riff ({wavChunk ("fmt ", test::fmtBody (0xFFFE, 1, 44100, 16, 1)), wavChunk ("data", pcm16 (3))}), 3),
        ok ("extensible with float sub-format",
            test::riff ({wavChunk ("fmt ", test::fmtBody (0xFFFE, 1, 44100, 32, 3)), wavChunk ("data", Bytes (8, 0))}),
            2),
        ok (
            "RIFF size field is ignored",
            [&]
            {
                auto b = test::simpleWav (1, 1, 44100, 16, pcm16 (2));
                // Bytes 4 and 5 are the low half of the little-endian RIFF size. Writing 0xFF
                // there makes the size wrong, yet the file still decodes 2 frames.
                b[4] = 0xFF;
                b[5] = 0xFF;
                return b;
            }(),
            2),
        fails ("RIFF without WAVE", test::riff ({fmt, wavChunk ("data", pcm16 (2))}, "AVI "), "not a RIFF/WAVE file"),
        fails ("RIFF WAVE under 20 bytes", truncate (test::simpleWav (1, 1, 44100, 16, pcm16 (2)), 19), kWavMissing),
        fails ("no data chunk", test::riff ({fmt, wavChunk ("LIST", Bytes (8, 0))}), kWavMissing),
        fails ("data before fmt", test::riff ({wavChunk ("data", pcm16 (2)), fmt}), kWavMissing),
        fails ("truncated fmt chunk", truncate (test::riff ({fmt}), 12 + 8 + 10), kWavMissing),
        fails ("fmt declaring fewer than 16 bytes",
               test::riff ({wavChunk ("fmt ", truncate (fmt16(), 14)), wavChunk ("data", pcm16 (2))}), kWavMissing),
        fails ("fmt size 0xFFFFFFFF",
               test::riff ({wavChunk ("fmt ", fmt16(), 0xFFFFFFFF), wavChunk ("data", pcm16 (2))}), kWavMissing),
        fails ("chunk size 0xFFFFFFFE before data",
               test::riff ({fmt, wavChunk ("junk", Bytes (4, 0), 0xFFFFFFFE), wavChunk ("data", pcm16 (2))}),
               kWavMissing),
        fails ("odd chunk whose pad byte is missing ends the walk",
               test::riff ({fmt, wavChunk ("junk", Bytes (3, 0), -1, false)}), kWavMissing),
        fails ("zero channels", test::simpleWav (1, 0, 44100, 16, pcm16 (2)), kWavMissing),
        fails ("zero bits", test::simpleWav (1, 1, 44100, 0, pcm16 (2)), kWavMissing),
        fails ("ADPCM tag", test::simpleWav (2, 1, 44100, 16, pcm16 (2)), kWavCompression),
        fails ("extensible with a short fmt keeps tag 0xFFFE",
               test::riff ({wavChunk ("fmt ", truncate (test::fmtBody (0xFFFE, 1, 44100, 16, 1), 18)),
                            wavChunk ("data", pcm16 (2))}),
               kWavCompression),
        fails ("extensible with a non-PCM sub-format",
               test::riff ({wavChunk ("fmt ", test::fmtBody (0xFFFE, 1, 44100, 16, 2)), wavChunk ("data", pcm16 (2))}),
               kWavCompression),
        fails ("4-bit", test::simpleWav (1, 1, 44100, 4, pcm16 (2)), kWavDepth),
        fails ("40-bit integers", test::simpleWav (1, 1, 44100, 40, Bytes (10, 0)), kWavDepth),
        fails ("64-bit integers", test::simpleWav (1, 1, 44100, 64, Bytes (16, 0)), kWavDepth),
        fails ("72-bit", test::simpleWav (1, 1, 44100, 72, Bytes (18, 0)), kWavDepth),
        fails ("16-bit float", test::simpleWav (3, 1, 44100, 16, pcm16 (2)), kWavDepth),
        fails ("24-bit float", test::simpleWav (3, 1, 44100, 24, Bytes (6, 0)), kWavDepth),
        fails ("rate 0", test::simpleWav (1, 1, 0, 16, pcm16 (2)), kWavRate),
        fails ("rate above 1 MHz", test::simpleWav (1, 1, 1000001, 16, pcm16 (2)), kWavRate),
        fails ("rate 0xFFFFFFFF", test::simpleWav (1, 1, 0xFFFFFFFF, 16, pcm16 (2)), kWavRate),
        fails ("over 4 hours at 1 Hz", test::simpleWav (1, 1, 1, 8, Bytes (14401, 0x80)), kTooLong),
    };
}

std::vector<ParseCase> aiffCases()
{
    // Unlike WAV, the AIFF rows accept COMM and SSND in either order.
    const Bytes comm = aiffChunk ("COMM", comm16());
    const Bytes ssnd = aiffChunk ("SSND", test::ssndBody (0, pcm16 (6)));
    // Hand-written bytes rather than extended(44100.0), so the parser is checked against an
    // encoding that this file's own encoder did not make.
    const Bytes rate44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    // Worked counts. A COMM count of 4 caps the 6 present frames, while 0 or 0xFFFFFFFF leaves all
    // 6. An SSND offset of 6 inserts 6 bytes, leaving 2 samples. Offset 4 on a 4-byte body leaves
    // 0. Offset 200 or 0xFFFFFFFF past the chunk fails. Stereo 8-bit: 9 bytes make 4 frames.
    // comm16(-2) stores 0xFFFE. "COMM cut" keeps 10 of its 18 bytes, and the AIFC cut stops 2
    // bytes into the 4-byte compression type.
    return {
        ok ("plain AIFF", test::form (false, { comm, ssnd }), 6),
        ok ("SSND before COMM", test::form (false, { ssnd, comm }), 6),
        ok ("rate 44100 from its 80-bit bytes", aiffWithRate (rate44100), 4),
        ok ("fractional rate", aiffWithRate (test::extended (22050.5)), 4, 1, 22050.5),
        ok ("COMM states fewer frames", test::form (false, { aiffChunk ("COMM", comm16 (1, 4)), ssnd }), 4),
        ok ("COMM states 0 frames", test::form (false, { aiffChunk ("COMM", comm16 (1, 0)), ssnd }), 6),
        ok ("COMM states more frames than present", test::form (false, { aiffChunk ("COMM", comm16 (1, 0xFFFFFFFF)), ssnd }), 6),
        ok ("SSND offset skips leading bytes", test::form (false, { comm, aiffChunk ("SSND", test::ssndBody (6, pcm16 (2))) }), 2),
        ok ("SSND offset exactly at its end", [&] { Bytes b = test::ssndBody (0, pcm16 (2)); b[3] = 4; return test::form (false, { comm, aiffChunk ("SSND", b) }); }(), 0),
        ok ("SSND larger than the file keeps present frames", test::form (false, { comm, aiffChunk ("SSND", test::ssndBody (0, pcm16 (3)), 5000) }), 3),
        ok ("SSND size 0xFFFFFFFF keeps present frames", test::form (false, { comm, aiffChunk ("SSND", test::ssndBody (0, pcm16 (3)), 0xFFFFFFFF) }), 3),
        ok ("SSND start past the data but inside its declared size", test::form (false, { comm, aiffChunk ("SSND", test::ssndBody (0, {}), 100000) }), 0),
        ok ("odd chunk before COMM with pad byte", test::form (false, { aiffChunk ("NAME", Bytes (5, 'n')), comm, ssnd }), 6),
        ok ("AIFC COMM without compression field is big-endian", test::form (true, { comm, ssnd }), 6),
        ok ("stereo 8-bit", test::simpleAiff (2, 8, 8000.0, Bytes (9, 0)), 4, 2, 8000.0),
        fails ("FORM without AIFF", [] { auto b = test::form (false, {}); std::memcpy (b.data() + 8, "8SVX", 4); b.resize (24, 0); return b; }(), "not an AIFF file"),
        fails ("FORM AIFF under 20 bytes", truncate (test::form (false, { comm }), 19), kAiffMissing),
        fails ("no SSND", test::form (false, { comm }), kAiffMissing),
        fails ("no COMM", test::form (false, { ssnd }), kAiffMissing),
        fails ("COMM body under 18", test::form (false, { aiffChunk ("COMM", truncate (comm16(), 16)), ssnd }), kAiffMissing),
        fails ("COMM cut by the end of the data", truncate (test::form (false, { ssnd, comm }), 12 + ssnd.size() + 8 + 10), kAiffMissing),
        fails ("AIFC COMM cut inside its compression field", truncate (test::form (true, { ssnd, aiffChunk ("COMM", test::commBody (1, 0, 16, test::extended (44100.0), "NONE")) }), 12 + ssnd.size() + 8 + 20), kAiffMissing),
        fails ("SSND cut inside its header", truncate (test::form (false, { comm, ssnd }), 12 + comm.size() + 8 + 6), kAiffMissing),
        fails ("SSND offset past its chunk", test::form (false, { comm, [] { Bytes c = aiffChunk ("SSND", test::ssndBody (0, pcm16 (2))); c[8 + 3] = 200; return c; }() }), kAiffMissing),
        fails ("SSND offset 0xFFFFFFFF", test::form (false, { comm, [] { Bytes c = aiffChunk ("SSND", test::ssndBody (0, pcm16 (2))); for (int i = 8; i < 12; ++i) c[i] = 0xFF; return c; }() }), kAiffMissing),
        ok ("COMM size 0xFFFFFFFF with its fields present", test::form (false, { ssnd, aiffChunk ("COMM", comm16(), 0xFFFFFFFF) }), 6),
        fails ("COMM size 0xFFFFFFFF ends the walk before SSND", test::form (false, { aiffChunk ("COMM", comm16(), 0xFFFFFFFF), ssnd }), kAiffMissing),
        fails ("zero channels", test::form (false, { aiffChunk ("COMM", comm16 (0)), ssnd }), kAiffMissing),
        fails ("negative channels", test::form (false, { aiffChunk ("COMM", comm16 (-2)), ssnd }), kAiffMissing),
        fails ("zero sample size", test::form (false, { aiffChunk ("COMM", test::commBody (1, 0, 0, test::extended (44100.0))), ssnd }), kAiffMissing),
        fails ("negative sample size", test::form (false, { aiffChunk ("COMM", test::commBody (1, 0, -16, test::extended (44100.0))), ssnd }), kAiffMissing),
        fails ("40-bit integers", test::form (false, { aiffChunk ("COMM", test::commBody (1, 0, 40, test::extended (44100.0))), ssnd }), kAiffDepth),
        fails ("AIFC ulaw", test::simpleAiff (1, 16, 44100.0, pcm16 (2), "ulaw"), "AIFC: unsupported compression"),
        fails ("AIFC unknown type even before SSND", test::form (true, { aiffChunk ("COMM", test::commBody (1, 0, 16, test::extended (44100.0), "ima4")) }), "AIFC: unsupported compression"),
        fails ("rate 0", aiffWithRate (Bytes (10, 0)), kAiffRate),
        fails ("negative rate", aiffWithRate (test::extended (-44100.0)), kAiffRate),
        fails ("infinite rate", aiffWithRate ({ 0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0 }), kAiffRate),
        fails ("NaN rate", aiffWithRate ({ 0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 1 }), kAiffRate),
        fails ("rate under 1 Hz", aiffWithRate (test::extended (0.5)), kAiffRate),
        fails ("rate above 1 MHz", aiffWithRate (test::extended (2.0e6)), kAiffRate),
        fails ("zero mantissa with an exponent", aiffWithRate ({ 0x40, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0 }), kAiffRate),
    };
}

std::vector<ParseCase> otherCases()
{
    // Rows too short to hold a RIFF or FORM header fall through as unrecognised. A codec signature
    // alone ("fLaC", "ID3", a frame sync) sends the bytes to that codec even when nothing valid
    // follows, so the failure is the codec's error, not the generic one.
    return {
        fails ("empty buffer", {}, kUnrecognised),
        fails ("two bytes", {'a', 'b'}, kUnrecognised),
        fails ("RIFF under 12 bytes is not taken as WAV", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, kUnrecognised),
        fails ("FORM under 12 bytes is not taken as AIFF", {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F'},
               kUnrecognised),
        fails ("text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, kUnrecognised),
        fails ("fLaC and nothing more", {'f', 'L', 'a', 'C'}, "could not decode FLAC"),
        fails ("fLaC then garbage", join ({{'f', 'L', 'a', 'C'}, Bytes (300, 0x5A)}), "could not decode FLAC"),
        fails ("ID3 then garbage", join ({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10}, Bytes (300, 0x5A)}),
               "MP3: decode failed"),
        fails ("frame sync then zeros", join ({{0xFF, 0xFB}, Bytes (300, 0)}), "MP3: decode failed"),
        fails ("lone frame sync", {0xFF, 0xE0, 0x00}, "MP3: decode failed"),
    };
}

// The extension is always empty, so every row's outcome rests on content alone, never on a name.
void runCases (const std::vector<ParseCase>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        lyr::DecodedAudio out;
        // Pre-filled so that a failure which only cleared some fields, or a success which appended
        // rather than replaced, would show.
        out.samples.assign (3, 1.0f); // a stale value must never survive
        std::string error = "untouched";
        const bool decoded = lyr::decodeAudioMemory (c.file.data(), c.file.size(), "", out, error);
        if (c.error == nullptr)
        {
            ASSERT_TRUE (decoded) << error;
            EXPECT_EQ (error, "untouched");
            EXPECT_EQ (out.samples.size(), c.frames);
            EXPECT_EQ (out.channels, c.channels);
            EXPECT_EQ (out.sampleRate, c.rate);
        }
        else
        {
            EXPECT_FALSE (decoded);
            EXPECT_EQ (error, c.error);
            EXPECT_TRUE (out.samples.empty());
            // Capacity 0, not merely empty: a failed decode must release the sample buffer, not
            // just clear it.
            EXPECT_EQ (out.samples.capacity(), 0u);
            EXPECT_EQ (out.channels, 0);
            EXPECT_EQ (out.sampleRate, 0.0);
        }
    }
}

TEST (ContainerParsing, WavCases)
{
    runCases (wavCases());
}
TEST (ContainerParsing, AiffCases)
{
    runCases (aiffCases());
}
TEST (ContainerParsing, UnrecognisedAndMagicOnlyCases)
{
    runCases (otherCases());
}

// Both files hold 60 bytes of stereo 24-bit audio, 6 bytes a frame, so 10 frames at most. Every
// prefix from 0 bytes to the whole file is tried.
TEST (ContainerParsing, EveryTruncationOfAValidFileIsSafe)
{
    // Each prefix either decodes fewer frames or fails with a line; under ASan this proves no read past the end.
    const Bytes files[] = {
        test::riff ({wavChunk ("LIST", Bytes (3, 'x')), wavChunk ("fmt ", test::fmtBody (0xFFFE, 2, 44100, 24, 1)),
                     wavChunk ("data", Bytes (60, 0x33))}),
        test::form (true, {aiffChunk ("COMM", test::commBody (2, 0, 24, test::extended (48000.0), "sowt")),
                           aiffChunk ("SSND", test::ssndBody (3, Bytes (60, 0x33)))}),
    };
    for (const auto& file : files)
        for (std::size_t n = 0; n <= file.size(); ++n)
        {
            // A copy of exactly n bytes, so that reading past the prefix touches memory outside
            // the allocation, where ASan can catch it.
            const Bytes cut (file.begin(), file.begin() + std::ptrdiff_t (n));
            lyr::DecodedAudio out;
            std::string error;
            if (lyr::decodeAudioMemory (cut.data(), cut.size(), "", out, error))
                EXPECT_LE (out.samples.size(), 10u);
            else
                EXPECT_FALSE (error.empty());
        }
}

TEST (ContainerParsing, NullDataIsAnEmptyBuffer)
{
    lyr::DecodedAudio out;
    std::string error;
    // The length of 100 is ignored when the pointer is null, and the buffer is treated as empty,
    // hence the unrecognised line.
    EXPECT_FALSE (lyr::decodeAudioMemory (nullptr, 100, "", out, error));
    EXPECT_EQ (error, kUnrecognised);
}
} // namespace
