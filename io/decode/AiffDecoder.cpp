// AIFF and AIFC (uncompressed, byte-swapped and float variants), read with our own chunk walker.
#include "io/decode/DecoderParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lyr::decoding
{
namespace
{
// "COMM" fields end at body offset 18 (AIFF) or 22 (AIFC with its compression type); "SSND"'s at 8.
constexpr std::uint64_t kCommFieldBytes = 18;
constexpr std::uint64_t kCommCompressedFieldBytes = 22;
constexpr std::uint64_t kSsndFieldBytes = 8;
// The 80-bit extended number's exponent bias (16383) plus the 63 places of its mantissa's fraction.
constexpr int kExtendedShift = 16446;

inline std::uint32_t be32 (const std::uint8_t* p) noexcept
{
    return std::uint32_t (p[0]) << 24 | std::uint32_t (p[1]) << 16 | std::uint32_t (p[2]) << 8 | std::uint32_t (p[3]);
}

inline int be16Signed (const std::uint8_t* p) noexcept
{
    return int (static_cast<std::int16_t> (std::uint16_t (p[0] << 8 | p[1])));
}

double readExtended (const std::uint8_t* p) noexcept
{
    const int exponent = (p[0] & 0x7F) << 8 | p[1];
    const std::uint64_t mantissa = std::uint64_t (be32 (p + 2)) << 32 | be32 (p + 6);
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    const double magnitude = std::ldexp (double (mantissa), exponent - kExtendedShift);
    return (p[0] & 0x80) != 0 ? -magnitude : magnitude;
}

bool is (const std::uint8_t* p, const char* id) noexcept
{
    return std::memcmp (p, id, 4) == 0;
}
} // namespace

bool decodeAiff (const std::uint8_t* data, std::size_t size, DecodedAudio& out, std::string& error)
{
    if (size < 12 || !(is (data + 8, "AIFF") || is (data + 8, "AIFC")))
    {
        error = "not an AIFF file";
        return false;
    }
    const char* missing = "AIFF: missing COMM/SSND";
    if (size < 20)
    {
        error = missing;
        return false;
    }
    const bool aifc = is (data + 8, "AIFC");

    int channels = 0, sampleBits = 0;
    std::uint32_t statedFrames = 0;
    double rate = 0.0;
    bool littleEndian = false, isFloat = false;
    bool haveSound = false, soundInsideChunk = true;
    std::uint64_t soundStart = 0, soundBytes = 0;

    // 64-bit positions: a body size of 0xFFFFFFFF must end the walk, not wrap around.
    const std::uint64_t end = size;
    for (std::uint64_t pos = 12; pos + 8 <= end;)
    {
        const std::uint8_t* header = data + pos;
        const std::uint64_t bodySize = be32 (header + 4);
        const std::uint64_t body = pos + 8;
        const std::uint8_t* b = data + body;
        const std::uint64_t present = end - body; // body bytes actually in the data

        if (is (header, "COMM") && bodySize >= kCommFieldBytes)
        {
            const bool hasCompression = aifc && bodySize >= kCommCompressedFieldBytes;
            // A chunk cut short by the end of the data is ignored rather than read past it.
            if (present >= (hasCompression ? kCommCompressedFieldBytes : kCommFieldBytes))
            {
                channels = be16Signed (b);
                statedFrames = be32 (b + 2);
                sampleBits = be16Signed (b + 6);
                rate = readExtended (b + 8);
                if (hasCompression)
                {
                    const std::uint8_t* type = b + 18;
                    if (is (type, "sowt"))
                        littleEndian = true;
                    else if (is (type, "fl32") || is (type, "FL32"))
                        isFloat = true, sampleBits = 32;
                    else if (is (type, "fl64") || is (type, "FL64"))
                        isFloat = true, sampleBits = 64;
                    else if (!is (type, "NONE") && !is (type, "twos"))
                    {
                        error = "AIFC: unsupported compression";
                        return false;
                    }
                }
            }
        }
        else if (is (header, "SSND") && bodySize >= kSsndFieldBytes && present >= kSsndFieldBytes)
        {
            const std::uint64_t offset = be32 (b);
            haveSound = true;
            soundStart = body + kSsndFieldBytes + offset;
            const std::uint64_t chunkEnd = body + bodySize;
            soundInsideChunk = soundStart <= chunkEnd;
            const std::uint64_t limit = std::min (chunkEnd, end);
            soundBytes = soundStart < limit ? limit - soundStart : 0;
        }
        pos = body + bodySize + (bodySize & 1);
    }

    // An offset that puts the sound past its own chunk is as good as no sound chunk at all.
    if (!haveSound || !soundInsideChunk || channels <= 0 || sampleBits <= 0)
    {
        error = missing;
        return false;
    }
    const int bytesPerSample = (sampleBits + 7) / 8;
    if (!supportedSampleWidth (bytesPerSample, isFloat))
    {
        error = "AIFF: unsupported bit depth";
        return false;
    }

    const std::uint64_t frameBytes = std::uint64_t (bytesPerSample) * std::uint64_t (channels);
    std::uint64_t frames = soundBytes / frameBytes;
    if (statedFrames != 0 && statedFrames < frames)
        frames = statedFrames;
    return storePcm (data + soundStart, frames, rate, PcmLayout{channels, bytesPerSample, !littleEndian, isFloat},
                     "AIFF: unsupported sample rate", out, error);
}
} // namespace lyr::decoding
