// RIFF/WAVE: integer PCM, IEEE float and the extensible variant, read with our own chunk walker.
#include "io/decode/DecoderParts.h"

#include <algorithm>
#include <cstring>

namespace lyr::decoding
{
namespace
{
constexpr int kTagPcm = 1;
constexpr int kTagFloat = 3;
constexpr int kTagExtensible = 0xFFFE;
// The plain "fmt " fields end at body offset 16; the extensible sub-format's first two bytes end at 26.
constexpr std::uint64_t kFmtFieldBytes = 16;
constexpr std::uint64_t kExtensibleFieldBytes = 26;

inline std::uint32_t le32 (const std::uint8_t* p) noexcept
{
    return std::uint32_t (p[0]) | std::uint32_t (p[1]) << 8 | std::uint32_t (p[2]) << 16 | std::uint32_t (p[3]) << 24;
}

inline int le16 (const std::uint8_t* p) noexcept
{
    return int (p[0]) | int (p[1]) << 8;
}
} // namespace

bool decodeWav (const std::uint8_t* data, std::size_t size, DecodedAudio& out, std::string& error)
{
    if (size < 12 || std::memcmp (data + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF/WAVE file";
        return false;
    }
    const char* missing = "WAV: missing fmt/data chunk";
    if (size < 20)
    {
        error = missing;
        return false;
    }

    int tag = 0, channels = 0, bits = 0;
    double rate = 0.0;
    // 64-bit positions: a body size of 0xFFFFFFFF must push the walk past the end, not wrap around.
    const std::uint64_t end = size;
    std::uint64_t pos = 12;
    std::uint64_t body = 0, bodySize = 0;
    for (;;)
    {
        if (pos + 8 > end)
        {
            error = missing;
            return false;
        }
        const std::uint8_t* header = data + pos;
        bodySize = le32 (header + 4);
        body = pos + 8;
        if (std::memcmp (header, "fmt ", 4) == 0 && bodySize >= kFmtFieldBytes && body + kFmtFieldBytes <= end)
        {
            const std::uint8_t* f = data + body;
            tag = le16 (f);
            channels = le16 (f + 2);
            rate = double (le32 (f + 4));
            bits = le16 (f + 14);
            if (tag == kTagExtensible && bodySize >= kExtensibleFieldBytes && body + kExtensibleFieldBytes <= end)
                tag = le16 (f + 24);
        }
        else if (std::memcmp (header, "data", 4) == 0)
        {
            break;
        }
        pos = body + bodySize + (bodySize & 1);
    }

    const std::uint64_t usable = std::min (bodySize, end - body);

    if (channels == 0 || bits == 0)
    {
        error = missing;
        return false;
    }
    if (tag != kTagPcm && tag != kTagFloat)
    {
        error = "WAV: unsupported compression (only PCM/float)";
        return false;
    }
    // Depths that are not whole bytes (12, 20 bits) sit left-justified in the next whole byte,
    // so the container width reads them correctly. Integers wider than 32 bits are not read.
    const bool isFloat = tag == kTagFloat;
    const int bytesPerSample = (bits + 7) / 8;
    if (bits < 8 || bits > 71 || !supportedSampleWidth (bytesPerSample, isFloat))
    {
        error = "WAV: unsupported bit depth";
        return false;
    }

    const std::uint64_t frameBytes = std::uint64_t (bytesPerSample) * std::uint64_t (channels);
    return storePcm (data + body, usable / frameBytes, rate, PcmLayout{channels, bytesPerSample, false, isFloat},
                     "WAV: unsupported sample rate", out, error);
}
} // namespace lyr::decoding
