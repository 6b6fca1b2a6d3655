// quendrix-analyze: the library's command-line front end. Decodes one audio file, analyses it the
// way the plug-in's file analysis does, and prints the text report or, with --json, the JSON export.
#include "analysis/core/KeyNames.h"
#include "analysis/engine/AnalysisEngine.h"
#include "io/decode/AudioDecoder.h"
#include "io/report/JsonExport.h"
#include "io/report/Report.h"
#include "io/report/ReportText.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

namespace
{
// Prefix of every line that fail writes to standard error, as in "quendrix-analyze: no audio file
// given (see --help)".
constexpr const char* kProgram = "quendrix-analyze";

// Shown when -h or --help was read before parsing stopped. It then overrides any usage error, and
// run returns 0.
constexpr const char* kHelp =
    "usage: quendrix-analyze [options] FILE\n"
    "Analyses a WAV, AIFF/AIFC, FLAC or MP3 file and prints its key, tuning, tempo and settings.\n"
    "  --json             print the result as one JSON document instead of the report\n"
    "  --alternatives     add the other Auto-Tune settings to the report\n"
    "  --chroma           add the pitch-class profile to the report\n"
    "  --chords           add the chords to the report\n"
    "  --mode MODE        automatic (default), full-mix, vocal, instrument or bass\n"
    "  --expect-key KEY   the song's original key, e.g. \"A minor\", to resolve whole semitones\n"
    "  -h, --help         show this help\n";

// Exit codes: a usage error differs from a file that cannot be read, for scripts that care.
constexpr int kExitFileError = 1;
// Success is 0, so both failure codes are non-zero and distinct.
constexpr int kExitUsage = 2;

// Everything the command line decides. parseArguments fills it, and run hands report to
// formatReport and config to the engine.
struct Invocation
{
    bool help = false;
    bool json = false;
    lyr::ReportOptions report;
    lyr::EngineConfig config;
    std::string path;
};

// Returns exitCode unchanged, so callers can end with a single "return fail (...)".
int fail (const std::string& message, int exitCode)
{
    std::cerr << kProgram << ": " << message << "\n";
    return exitCode;
}

// "Full Mix", "full-mix" and "fullmix" all name the same mode.
std::string normalisedModeName (const std::string& text)
{
    // Drops spaces, hyphens and underscores and lowercases ASCII letters, so "Full Mix" becomes
    // "fullmix".
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '-' && c != '_')
            out += (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
    return out;
}

bool parseMode (const std::string& text, lyr::AnalysisMode& mode)
{
    // Tries each code from 0 through Bass and compares normalised names, so modeText's spellings
    // decide which words are accepted. When nothing matches, mode is left as it was and false is
    // returned.
    for (int code = 0; code <= static_cast<int> (lyr::AnalysisMode::Bass); ++code)
    {
        const auto candidate = static_cast<lyr::AnalysisMode> (code);
        if (normalisedModeName (text) == normalisedModeName (lyr::modeText (candidate)))
        {
            mode = candidate;
            return true;
        }
    }
    return false;
}

/** Reads the arguments into inv; returns the error line, or empty when they are usable. */
std::string parseArguments (int argc, char** argv, Invocation& inv)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // Only options beginning with "--" are split at the first '=': "--mode=vocal" becomes arg
        // "--mode" and value "vocal", while "-h=1" stays whole and is rejected as unknown.
        if (arg.rfind ("--", 0) == 0 && arg.find ('=') != std::string::npos)
        {
            value = arg.substr (arg.find ('=') + 1);
            arg = arg.substr (0, arg.find ('='));
            hasValue = true;
        }
        // Prefers an inline value. Otherwise it consumes the next argument by advancing i, so in
        // "--mode vocal" the word "vocal" is never read as the path. It returns false only when
        // nothing follows.
        const auto takeValue = [&]() -> bool
        {
            if (!hasValue && i + 1 < argc)
            {
                value = argv[++i];
                hasValue = true;
            }
            return hasValue;
        };

        const bool isFlag = arg == "-h" || arg == "--help" || arg == "--json" || arg == "--alternatives" ||
                            arg == "--chroma" || arg == "--chords";
        // A flag given as "--json=1" is an error rather than being silently accepted.
        if (hasValue && isFlag)
            return "option '" + arg + "' takes no value (see --help)";

        // Later options overwrite earlier ones, and parsing stops at the first error. A lone "-"
        // is not treated as an option, because of the size check, so it becomes the file path.
        if (arg == "-h" || arg == "--help")
            inv.help = true;
        else if (arg == "--json")
            inv.json = true;
        else if (arg == "--alternatives")
            inv.report.showAlternatives = true;
        else if (arg == "--chroma")
            inv.report.showChroma = true;
        else if (arg == "--chords")
            inv.report.showChords = true;
        else if (arg == "--mode")
        {
            if (!takeValue())
                return "--mode needs a value (automatic, full-mix, vocal, instrument or bass)";
            // The next argument is taken even if it starts with '-': "--mode --json" reports
            // unknown mode '--json'.
            if (!parseMode (value, inv.config.mode))
                return "unknown mode '" + value + "' (automatic, full-mix, vocal, instrument or bass)";
        }
        else if (arg == "--expect-key")
        {
            if (!takeValue())
                return "--expect-key needs a key name, e.g. \"A minor\"";
            auto& expected = inv.config.expectedKey;
            if (!lyr::parseKeyName (value, expected.tonic, expected.minor))
                return "unknown key name '" + value + "' (for example \"A minor\", \"F#\", \"Bbm\")";
            // Marked as set only after the name parsed, so a bad key leaves expectedKey untouched.
            expected.set = true;
        }
        else if (arg.size() > 1 && arg[0] == '-')
            return "unknown option '" + arg + "' (see --help)";
        else if (!inv.path.empty())
            return "more than one file given: '" + inv.path + "' and '" + arg + "'";
        else
            inv.path = arg;
    }
    // Help alone needs no file, so "quendrix-analyze -h" is not a usage error.
    if (inv.path.empty() && !inv.help)
        return "no audio file given (see --help)";
    return {};
}

int run (int argc, char** argv)
{
    Invocation inv;
    const std::string usageError = parseArguments (argc, argv, inv);
    // Help is checked before the usage error, so "-h --bogus" prints the help and exits 0.
    if (inv.help)
    {
        std::cout << kHelp;
        return 0;
    }
    if (!usageError.empty())
        return fail (usageError, kExitUsage);

    // The decoder only says it cannot open a folder; on the command line one is easily given by mistake.
    std::error_code ignored;
    // The error_code overload makes a missing or unreadable path yield false instead of throwing,
    // and the decoder then reports it.
    if (std::filesystem::is_directory (inv.path, ignored))
        return fail (inv.path + " is a directory, not an audio file", kExitFileError);

    lyr::DecodedAudio decoded;
    std::string decodeError;
    if (!lyr::decodeAudioFile (inv.path, decoded, decodeError))
        return fail (decodeError, kExitFileError);

    // File analysis always uses the file hop, whatever the config's default hop is.
    inv.config.chroma.hop = lyr::kFileChromaHop;
    const auto result = lyr::AnalysisEngine::analyzeBuffer (decoded.samples, decoded.sampleRate, inv.config, {});

    // A result without a key is still reported: the report and the JSON say why.
    if (inv.json)
        std::cout << lyr::toJson (result) << "\n";
    else
        std::cout << lyr::formatReport (result, inv.report);
    // Flushing first makes a failed write, such as to a closed pipe, show in the stream state
    // before the exit code is chosen.
    std::cout.flush();
    if (!std::cout)
        return fail ("cannot write the output", kExitFileError);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        // Exceptions from decoding or analysis become an error line and exit code 1 rather than
        // ending the program uncaught.
        return run (argc, argv);
    }
    catch (const std::exception& e)
    {
        return fail (e.what(), kExitFileError);
    }
}
