/*
 * Converts the plug-in's settings, an optional file name and an optional last result to one JSON
 * document and back. writeState writes every setting and adds the file and the result only when
 * given; readState accepts any parsed document, replacing each wrong-typed field with a default
 * and clamping numbers into range, and keeps a file name only alongside a valid restored result,
 * reduced by displayFileName to a short single-line name.
 */
#include "plugin/PluginState.h"

#include "plugin/Json.h"
#include "plugin/ResultState.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lyr
{
namespace
{
json::Value number (double x)
{
    json::Value v;
    v.type = json::Value::Number;
    v.numberValue = x;
    return v;
}

json::Value boolean (bool b)
{
    json::Value v;
    v.type = json::Value::Bool;
    v.boolValue = b;
    return v;
}

/** lround of a finite number, clamped to [lowest, highest]; fallback for anything else. */
int readInt (const json::Value& v, int fallback, int lowest, int highest)
{
    if (v.type != json::Value::Number || ! std::isfinite (v.numberValue))
        return fallback;
    // Example: 3.6 with range 0..4 gives 4, 9 gives 4, and a string or NaN gives the fallback.
    return static_cast<int> (std::lround (std::clamp (v.numberValue, double (lowest), double (highest))));
}

bool readBool (const json::Value& v, bool fallback)
{
    return v.type == json::Value::Bool ? v.boolValue : fallback;
}
} // namespace

std::string writeState (const PluginSettings& s, const std::string& fileName, const AnalysisResult* last)
{
    json::Value root;
    root.set ("version", number (1));
    root.set ("mode", number (s.mode));
    root.set ("originalKey", number (s.originalKey));
    root.set ("continuous", boolean (s.continuous));
    root.set ("alwaysRun", boolean (s.alwaysRun));
    root.set ("tempoShift", number (s.tempoShift));
    if (! fileName.empty())
    {
        json::Value file;
        file.type = json::Value::String;
        file.stringValue = fileName;
        root.set ("file", std::move (file));
    }
    if (last != nullptr)
        root.set ("last", resultToState (*last));
    return root.dump (-1, 0);
}

std::optional<RestoredState> readState (const std::string& text)
{
    json::Value root;
    try
    {
        root = json::parse (text);
    }
    catch (const std::exception&)
    {
        // Only a parse failure yields no state; a parsed document of any shape still gives one.
        return std::nullopt;
    }

    RestoredState state;
    auto& s = state.settings;
    s.mode = readInt (root["mode"], 0, 0, 4);
    s.originalKey = readInt (root["originalKey"], -1, -1, 23);
    s.continuous = readBool (root["continuous"], false);
    s.alwaysRun = readBool (root["alwaysRun"], false);
    const int shift = readInt (root["tempoShift"], 0, -1000, 1000);
    // Any shift collapses to its sign after rounding: 2 gives 1, -0.4 rounds to 0 and gives 0,
    // -0.6 rounds to -1.
    s.tempoShift = shift >= 1 ? 1 : shift < 0 ? -1 : 0;

    const auto& last = root["last"];
    if (last.type != json::Value::Null)
    {
        auto result = resultFromState (last);
        // An invalid result is dropped together with the file name, so a name never stands without
        // its result.
        if (result.valid)
        {
            state.last = std::move (result);
            const auto& file = root["file"];
            if (file.type == json::Value::String)
                state.fileName = displayFileName (file.stringValue);
        }
    }
    return state;
}

std::string displayFileName (const std::string& path)
{
    const auto slash = path.find_last_of ("/\\");
    std::string name = slash == std::string::npos ? path : path.substr (slash + 1);
    // Bytes below 0x20 are removed, so tabs and line breaks cannot reach a one-line display.
    name.erase (std::remove_if (name.begin(), name.end(), [] (char c) { return static_cast<unsigned char> (c) < 0x20; }),
                name.end());
    if (name.size() > kMaxFileNameBytes)
    {
        std::size_t cut = kMaxFileNameBytes;
        // Continuation bytes have the pattern 10xxxxxx; stepping back until name[cut] is not one
        // leaves cut on the first byte of a character, so that whole character is dropped.
        while (cut > 0 && (static_cast<unsigned char> (name[cut]) & 0xC0) == 0x80)
            --cut;  // never split a UTF-8 sequence
        name.resize (cut);
    }
    return name;
}
} // namespace lyr
