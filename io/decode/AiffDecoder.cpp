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

/** What the "COMM" chunk says about the samples. */
struct SampleFormat
{
    int channels = 0;
    int sampleBits = 0;
    std::uint32_t statedFrames = 0; // 0: not stated
    double rate = 0.0;
    bool littleEndian = false; // AIFC "sowt"
    bool isFloat = false;      // AIFC "fl32" / "fl64"
};

/** Where the "SSND" chunk puts the samples. */
struct SoundData
{
    bool found = false;
    bool insideChunk = true; // the stated offset leaves the samples within their own chunk
    std::uint64_t start = 0; // byte position of the first sample frame
    std::uint64_t bytes = 0; // sample bytes actually in the data
};

/** Reads a "COMM" body of bodySize bytes, of which `present` are in the data. A body cut short by
    the end of the data is ignored rather than read past. False for an unsupported AIFC compression. */
bool readComm (const std::uint8_t* body, std::uint64_t bodySize, std::uint64_t present, bool aifc, SampleFormat& format,
               std::string& error)
{
    const bool hasCompression = aifc && bodySize >= kCommCompressedFieldBytes;
    if (present < (hasCompression ? kCommCompressedFieldBytes : kCommFieldBytes))
        return true;
    format.channels = be16Signed (body);
    format.statedFrames = be32 (body + 2);
    format.sampleBits = be16Signed (body + 6);
    format.rate = readExtended (body + 8);
    if (!hasCompression)
        return true;

    const std::uint8_t* type = body + 18;
    if (is (type, "sowt"))
        format.littleEndian = true;
    else if (is (type, "fl32") || is (type, "FL32"))
        format.isFloat = true, format.sampleBits = 32;
    else if (is (type, "fl64") || is (type, "FL64"))
        format.isFloat = true, format.sampleBits = 64;
    else if (!is (type, "NONE") && !is (type, "twos"))
    {
        error = "AIFC: unsupported compression";
        return false;
    }
    return true;
}

/** Reads an "SSND" chunk whose body starts at byte `body` of data holding `end` bytes. */
void readSsnd (const std::uint8_t* data, std::uint64_t body, std::uint64_t bodySize, std::uint64_t end,
               SoundData& sound)
{
    const std::uint64_t offset = be32 (data + body);
    sound.found = true;
    sound.start = body + kSsndFieldBytes + offset;
    const std::uint64_t chunkEnd = body + bodySize;
    sound.insideChunk = sound.start <= chunkEnd;
    const std::uint64_t limit = std::min (chunkEnd, end);
    sound.bytes = sound.start < limit ? limit - sound.start : 0;
}

/** Walks the chunks after the 12-byte form header; the last "COMM" and "SSND" chunks count. */
bool walkChunks (const std::uint8_t* data, std::size_t size, bool aifc, SampleFormat& format, SoundData& sound,
                 std::string& error)
{
    // 64-bit positions: a body size of 0xFFFFFFFF must end the walk, not wrap around.
    const std::uint64_t end = size;
    for (std::uint64_t pos = 12; pos + 8 <= end;)
    {
        const std::uint8_t* header = data + pos;
        const std::uint64_t bodySize = be32 (header + 4);
        const std::uint64_t body = pos + 8;
        const std::uint64_t present = end - body; // body bytes actually in the data

        if (is (header, "COMM") && bodySize >= kCommFieldBytes)
        {
            if (!readComm (data + body, bodySize, present, aifc, format, error))
                return false;
        }
        else if (is (header, "SSND") && bodySize >= kSsndFieldBytes && present >= kSsndFieldBytes)
        {
            readSsnd (data, body, bodySize, end, sound);
        }
        pos = body + bodySize + (bodySize & 1);
    }
    return true;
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

    SampleFormat format;
    SoundData sound;
    if (!walkChunks (data, size, is (data + 8, "AIFC"), format, sound, error))
        return false;

    // An offset that puts the sound past its own chunk is as good as no sound chunk at all.
    if (!sound.found || !sound.insideChunk || format.channels <= 0 || format.sampleBits <= 0)
    {
        error = missing;
        return false;
    }
    const int bytesPerSample = (format.sampleBits + 7) / 8;
    if (!supportedSampleWidth (bytesPerSample, format.isFloat))
    {
        error = "AIFF: unsupported bit depth";
        return false;
    }

    const std::uint64_t frameBytes = std::uint64_t (bytesPerSample) * std::uint64_t (format.channels);
    std::uint64_t frames = sound.bytes / frameBytes;
    if (format.statedFrames != 0 && format.statedFrames < frames)
        frames = format.statedFrames;
    return storePcm (data + sound.start, frames, format.rate,
                     PcmLayout{format.channels, bytesPerSample, !format.littleEndian, format.isFloat},
                     "AIFF: unsupported sample rate", out, error);
}
} // namespace lyr::decoding
