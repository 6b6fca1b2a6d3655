// Feeds arbitrary bytes to the saved-state reader, as a host would hand back a damaged project,
// and checks what the processor relies on: no crash, and whatever is restored is in range.
#include "plugin/state/PluginState.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto state = lyr::readState (std::string (reinterpret_cast<const char*> (data), size));
    if (!state)
        return 0;
    const auto& s = state->settings;
    if (s.mode < 0 || s.mode > 4 || s.originalKey < -1 || s.originalKey > 23 || s.tempoShift < -1 || s.tempoShift > 1)
        __builtin_trap();
    if (state->fileName.size() > lyr::kMaxFileNameBytes)
        __builtin_trap();
    if (state->last)
    {
        const auto& r = *state->last;
        if (!r.valid || r.tonic < -1 || r.tonic > 11 || !std::isfinite (r.duration) || !std::isfinite (r.confidence))
            __builtin_trap();
        // Auto-Tune settings only with a key and a measured tuning, as the engine gives them.
        if (r.autoTune.valid && (r.tonic < 0 || !r.tuningValid))
            __builtin_trap();
        for (const auto& c : r.candidates)
            if (c.tonic < 0 || c.tonic > 11)
                __builtin_trap();
        // What was restored must be writable again.
        if (lyr::writeState (s, state->fileName, &r).empty())
            __builtin_trap();
    }
    return 0;
}
