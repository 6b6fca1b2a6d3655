#pragma once
// Turns one audio file (WAV, AIFF/AIFC, FLAC or MP3) into mono float samples at the file's own rate.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lyr
{
/** A decoded file. A fresh value is empty with rate 0 and 0 channels. */
struct DecodedAudio
{
    std::vector<float> samples; // one per sample frame: the mean of its channels; nominally -1..1, never clipped
    double sampleRate = 0.0;    // Hz, as the file states it (always 1 Hz to 1 MHz after a successful decode)
    int channels = 0;           // interleaved channels in the file, before the mix-down
};

/** Reads the file at `path` whole and decodes it with decodeAudioMemory().
    The format is chosen by content first ("RIFF"/"FORM"), then by the lower-cased extension
    (".flac", ".mp3"), then by the FLAC, ID3 or MPEG frame-sync magic.
    Returns true on success. On failure `error` holds one English line and false is returned;
    on success `error` is left as it was. Never throws. Anything but a regular file (a folder,
    FIFO or device) fails at once without blocking; files over 2 GiB are refused unread.
    Cost: one read of the file plus the decode. [any thread] */
bool decodeAudioFile (const std::string& path, DecodedAudio& out, std::string& error);

/** Decodes `size` bytes at `data`. `extension` (lower-case, dot included, e.g. ".flac", or empty)
    only takes part in choosing the decoder. `out` is reset first (its storage released); on
    failure it stays reset, `error` holds one English line and false is returned. Never reads
    outside [data, data + size); never throws. Audio over 4 hours fails. [any thread] */
bool decodeAudioMemory (const std::uint8_t* data, std::size_t size, const std::string& extension, DecodedAudio& out,
                        std::string& error);
} // namespace lyr
