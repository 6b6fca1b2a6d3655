// quendrix-analyze end to end: a WAV written here, run through the built program, its report and
// JSON checked for the key the audio was made in; bad files and bad options fail with one line.
#include "io/decode/AudioBytes.h"
#include "plugin/state/Json.h"
#include "support/Music.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct ToolRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Single-quoted for the shell; the test's own arguments hold no single quote but stay safe anyway.
std::string quoted (const std::string& arg)
{
    std::string out = "'";
    for (const char c : arg)
        out += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return out + "'";
}

/** 8 s of I-IV-V-I in D major at 44.1 kHz, 16-bit mono: enough for a valid result. */
test::Bytes cadenceWav()
{
    const auto samples = test::renderProgression (test::majorCadence (2), 44100.0, 1.0, 0.0, 2);
    test::Bytes pcm;
    for (const float x : samples)
        test::putLe (pcm, static_cast<std::uint16_t> (std::lround (std::clamp (x, -1.0f, 1.0f) * 32767.0f)), 2);
    return test::simpleWav (1, 1, 44100, 16, pcm);
}

class AnalyzeTool : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = fs::temp_directory_path() / ("quendrix-analyze-test-" + std::to_string (::getpid()));
        fs::create_directories (dir);
        const auto wav = cadenceWav();
        std::ofstream (dir / "cadence.wav", std::ios::binary)
            .write (reinterpret_cast<const char*> (wav.data()), static_cast<std::streamsize> (wav.size()));
        std::ofstream (dir / "garbage.wav", std::ios::binary) << "this is not audio, only text in a .wav file";
        fs::create_directories (dir / "takes.wav");
    }

    static void TearDownTestSuite() { fs::remove_all (dir); }

    static ToolRun run (const std::vector<std::string>& args)
    {
        std::string command = quoted (QUENDRIX_ANALYZE_TOOL);
        for (const auto& a : args)
            command.append (" ").append (quoted (a));
        command.append (" >").append (quoted ((dir / "out.txt").string()));
        command.append (" 2>").append (quoted ((dir / "err.txt").string()));
        const int status = std::system (command.c_str());
        ToolRun r;
        r.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        r.out = readFile (dir / "out.txt");
        r.err = readFile (dir / "err.txt");
        return r;
    }

    static std::string path (const char* name) { return (dir / name).string(); }

    static inline fs::path dir;
};

TEST_F (AnalyzeTool, ReportNamesTheKeyAndAddsTheChosenSections)
{
    const ToolRun plain = run ({path ("cadence.wav")});
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    EXPECT_EQ (plain.err, "");
    EXPECT_EQ (plain.out.rfind ("KEY\nD Major\n", 0), 0u) << plain.out;
    EXPECT_NE (plain.out.find ("(modulo one semitone; supply --expect-key"), std::string::npos);
    for (const char* section : {"OTHER AUTO-TUNE SETTINGS", "\nCHROMA", "\nCHORDS"})
        EXPECT_EQ (plain.out.find (section), std::string::npos) << section;

    const ToolRun full = run ({"--alternatives", "--chroma", "--chords", path ("cadence.wav")});
    ASSERT_EQ (full.exitCode, 0) << full.err;
    EXPECT_EQ (full.out.rfind ("KEY\nD Major\n", 0), 0u);
    for (const char* section :
         {"OTHER AUTO-TUNE SETTINGS\nSong key: D Major", "\nCHROMA (tuned, max=1)\n", "\nCHORDS\n"})
        EXPECT_NE (full.out.find (section), std::string::npos) << section;
}

// The expected key and the mode reach the engine: C major expected, D major heard, so the pitch
// offset gains two semitones and the recommendation is to go down two.
TEST_F (AnalyzeTool, JsonCarriesTheKeyTheModeAndTheExpectedKey)
{
    const ToolRun r = run ({"--json", "--mode", "instrument", "--expect-key=C major", path ("cadence.wav")});
    ASSERT_EQ (r.exitCode, 0) << r.err;
    ASSERT_FALSE (r.out.empty());
    EXPECT_EQ (r.out.back(), '\n'); // one document, one line
    EXPECT_EQ (std::count (r.out.begin(), r.out.end(), '\n'), 1);
    const auto v = lyr::json::parse (r.out);
    EXPECT_TRUE (v["valid"].boolValue);
    EXPECT_EQ (v["key"].stringValue, "D Major");
    EXPECT_EQ (v["mode"].stringValue, "Instrument");
    EXPECT_EQ (v["transposeSemitones"].numberValue, -2);
    EXPECT_NEAR (v["globalPitchOffsetCents"].numberValue, 200.0, 50.0);
}

TEST_F (AnalyzeTool, HelpNamesEveryFormatItReads)
{
    const ToolRun r = run ({"--help"});
    ASSERT_EQ (r.exitCode, 0) << r.err;
    for (const char* format : {"WAV", "AIFF", "AIFC", "MP3", "FLAC"})
        EXPECT_NE (r.out.find (format), std::string::npos) << format;
}

struct FailureCase
{
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err; // the whole of standard error
};

class AnalyzeToolFailure : public AnalyzeTool, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P (AnalyzeToolFailure, PrintsOneLineAndExitsNonZero)
{
    const auto& c = GetParam();
    std::vector<std::string> args;
    std::string file;
    for (const auto& a : c.args)
    {
        const bool inFolder = a.rfind ("@", 0) == 0;
        args.push_back (inFolder ? path (a.c_str() + 1) : a);
        if (inFolder)
            file = args.back();
    }
    std::string expected = c.err;
    if (const auto at = expected.find ("@FILE"); at != std::string::npos)
        expected.replace (at, 5, file);

    const ToolRun r = run (args);
    EXPECT_EQ (r.exitCode, c.exitCode);
    EXPECT_EQ (r.out, "");
    EXPECT_EQ (r.err, expected);
}

// Arguments written "@name" are files of the test's folder, and "@FILE" in the expected line is that
// file's path. Decoding errors are the decoder's own lines.
const FailureCase kFailures[] = {
    {"MissingFile", {"@absent.wav"}, 1, "quendrix-analyze: cannot open file: @FILE\n"},
    {"Directory", {"@takes.wav"}, 1, "quendrix-analyze: @FILE is a directory, not an audio file\n"},
    {"GarbageFile",
     {"@garbage.wav"},
     1,
     "quendrix-analyze: unsupported or unrecognised audio format (supported: WAV, AIFF, MP3, FLAC)\n"},
    {"UnknownKeyName",
     {"--expect-key", "H minor", "@cadence.wav"},
     2,
     "quendrix-analyze: unknown key name 'H minor' (for example \"A minor\", \"F#\", \"Bbm\")\n"},
    {"KeyNameMissing",
     {"@cadence.wav", "--expect-key"},
     2,
     "quendrix-analyze: --expect-key needs a key name, e.g. \"A minor\"\n"},
    {"UnknownOption", {"--tempo", "@cadence.wav"}, 2, "quendrix-analyze: unknown option '--tempo' (see --help)\n"},
    {"UnknownMode",
     {"--mode", "drums", "@cadence.wav"},
     2,
     "quendrix-analyze: unknown mode 'drums' (automatic, full-mix, vocal, instrument or bass)\n"},
    {"NoFile", {"--json"}, 2, "quendrix-analyze: no audio file given (see --help)\n"},
};

INSTANTIATE_TEST_SUITE_P (Table, AnalyzeToolFailure, ::testing::ValuesIn (kFailures),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
