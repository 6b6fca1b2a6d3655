#pragma once
// Internal to the decoders: the per-format decoders and what they share. Not part of the library's interface.
#include "io/decode/AudioDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace lyr::decoding
{
/** Files above this many bytes are refused before reading: a plug-in holds the whole file in memory. */
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{2} << 30;

/** One failure line for a file or buffer above kMaxFileBytes. */
inline constexpr const char* kTooLargeMessage = "file is too large (more than 2 GiB)";

/** One failure line for audio that runs longer than the decoders accept. */
inline constexpr const char* kTooLongMessage = "file is too long (more than 4 hours of audio)";

/** One failure line for an allocation that failed while decoding. */
inline constexpr const char* kOutOfMemoryMessage = "not enough memory to decode the file";

/** True for a sample rate an audio file can sensibly state: finite, 1 Hz to 1 MHz. */
bool plausibleSampleRate (double hz) noexcept;

/** True when `frames` at `hz` stays within 4 hours and within the frame cap that bounds memory. */
bool acceptableLength (std::uint64_t frames, double hz) noexcept;

/** How interleaved PCM frames are stored. */
struct PcmLayout
{
    int channels = 0;       // > 0
    int bytesPerSample = 0; // 1 to 4 for integers, 4 or 8 for floats
    bool bigEndian = false; // most significant byte first
    bool isFloat = false;   // IEEE single (4 bytes) or double (8 bytes)
};

/** Converts and mixes `frames` interleaved frames at `data` into `mono` (sized by the caller), one pass:
    per frame, the channels' values summed in double, divided by the channel count, rounded to float.
    Integers are scaled to -1..1 by their width (1-byte data is signed when big-endian, offset-binary
    otherwise); floats are taken as stored, non-finite values as 0. `data` must hold
    frames x channels x bytesPerSample bytes. */
void mixPcmFrames (const std::uint8_t* data, std::size_t frames, const PcmLayout& layout, float* mono) noexcept;

/** True for a sample width the decoders read: 1 to 4 bytes for integers, 4 or 8 for floats. */
bool supportedSampleWidth (int bytesPerSample, bool isFloat) noexcept;

/** The last step of the PCM containers: refuses an implausible rate (setting `rateError`) or a
    length beyond the cap, then mixes `frames` frames at `pcm` into `out`. */
bool storePcm (const std::uint8_t* pcm, std::uint64_t frames, double rate, const PcmLayout& layout,
               const char* rateError, DecodedAudio& out, std::string& error);

// Each decoder fills `out` (reset by the caller) and returns true, or sets `error` and returns
// false; the caller resets `out` again after a failure. They may throw std::bad_alloc only.
bool decodeWav (const std::uint8_t* data, std::size_t size, DecodedAudio& out, std::string& error);
bool decodeAiff (const std::uint8_t* data, std::size_t size, DecodedAudio& out, std::string& error);
bool decodeFlac (const std::uint8_t* data, std::size_t size, DecodedAudio& out, std::string& error);
bool decodeMp3 (const std::uint8_t* data, std::size_t size, DecodedAudio& out, std::string& error);
} // namespace lyr::decoding
