// Feeds arbitrary bytes to the decoders, under each extension that changes the choice of decoder,
// and checks the promises a caller relies on: a failure is reset and explained, a success is sane.
#include "io/decode/AudioDecoder.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    lyr::DecodedAudio out;
    std::string error;
    for (const char* extension : {"", ".flac", ".mp3"})
    {
        error.clear();
        if (lyr::decodeAudioMemory (data, size, extension, out, error))
        {
            if (out.channels <= 0 || !(out.sampleRate >= 1.0 && out.sampleRate <= 1.0e6) || !error.empty())
                __builtin_trap();
            for (float s : out.samples)
                if (!std::isfinite (s))
                    __builtin_trap();
        }
        else if (error.empty() || !out.samples.empty() || out.channels != 0 || out.sampleRate != 0.0)
        {
            __builtin_trap();
        }
    }
    return 0;
}
