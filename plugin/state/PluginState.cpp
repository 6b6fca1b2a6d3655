/*
 * Turns the plug-in settings and the last result into the saved JSON document and back again.
 * writeState sets the fields on one object in a fixed order, hands the result to resultToState and
 * dumps the object compactly. readState parses the text, then reads each field through the readers
 * of StateFields, so a damaged or partial document still yields settings. The file name is
 * restored only together with a valid result, and displayFileName reduces any stored path to a
 * short display name.
 */
#include "plugin/state/PluginState.h"

#include "plugin/state/Json.h"
#include "plugin/state/ResultState.h"
#include "plugin/state/StateFields.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lyr
{
namespace
{
using json::makeBool;
using json::makeNumber;
using state::readBool;
using state::readInt;
} // namespace

std::string writeState (const PluginSettings& s, const std::string& fileName, const AnalysisResult* last)
{
    json::Value root;
    // version is always written as 1, and readState never reads it back.
    root.set ("version", makeNumber (1));
    root.set ("mode", makeNumber (s.mode));
    root.set ("originalKey", makeNumber (s.originalKey));
    root.set ("continuous", makeBool (s.continuous));
    root.set ("alwaysRun", makeBool (s.alwaysRun));
    root.set ("tempoShift", makeNumber (s.tempoShift));
    if (!fileName.empty())
    {
        root.set ("file", json::makeString (fileName));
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
        return std::nullopt;
    }

    RestoredState state;
    auto& s = state.settings;
    s.mode = readInt (root["mode"], 0, 0, 4);
    s.originalKey = readInt (root["originalKey"], -1, -1, 23);
    s.continuous = readBool (root["continuous"], false);
    s.alwaysRun = readBool (root["alwaysRun"], false);
    const int shift = readInt (root["tempoShift"], 0, -1000, 1000);
    // Any stored shift collapses to its sign: 5 reads as 1, -3 as -1, and 0 stays 0.
    s.tempoShift = shift >= 1 ? 1 : shift < 0 ? -1 : 0;

    const auto& last = root["last"];
    if (last.type != json::Type::Null)
    {
        auto result = resultFromState (last);
        // An invalid result is dropped together with the file name, which leaves last empty.
        if (result.valid)
        {
            state.last = std::move (result);
            const auto& file = root["file"];
            if (file.type == json::Type::String)
                state.fileName = displayFileName (file.stringValue);
        }
    }
    return state;
}

std::string displayFileName (const std::string& path)
{
    // Both separators count, so a/b\c.wav gives c.wav.
    const auto slash = path.find_last_of ("/\\");
    std::string name = slash == std::string::npos ? path : path.substr (slash + 1);
    name.erase (
        std::remove_if (name.begin(), name.end(), [] (char c) { return static_cast<unsigned char> (c) < 0x20; }),
        name.end());
    if (name.size() > kMaxFileNameBytes)
    {
        std::size_t cut = kMaxFileNameBytes;
        // name[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte, the
        // cut moves back to that character's lead byte so the whole character goes. For example, a
        // two-byte character at bytes 254 and 255 leaves a name of 254 bytes.
        while (cut > 0 && (static_cast<unsigned char> (name[cut]) & 0xC0) == 0x80)
            --cut; // never split a UTF-8 sequence
        name.resize (cut);
    }
    return name;
}
} // namespace lyr
