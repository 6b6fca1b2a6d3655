/*
 * Loads the whole RIFF file into memory and walks its chunks from byte 12. It takes the channel
 * count, rate and bit depth from a fmt chunk, then decodes the first data chunk as interleaved
 * little-endian 16-bit samples, scaled by 1/32768, into one float vector per channel.
 */
#include "WavFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace keynet_tools
{
bool readWav16 (const std::string& path, WavFile& out)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<unsigned char> d ((std::istreambuf_iterator<char> (in)), {});
    if (d.size() < 12 || std::memcmp (d.data(), "RIFF", 4) != 0)
        return false;
    auto u32 = [&] (std::size_t o)
    { return d[o] | d[o + 1] << 8 | d[o + 2] << 16 | static_cast<std::uint32_t> (d[o + 3]) << 24; };
    auto u16 = [&] (std::size_t o) { return static_cast<unsigned> (d[o] | d[o + 1] << 8); };
    std::size_t channels = 0;
    unsigned bits = 0;
    std::size_t pos = 12;
    while (pos + 8 <= d.size())
    {
        const std::uint32_t size = u32 (pos + 4);
        if (std::memcmp (&d[pos], "fmt ", 4) == 0 && pos + 24 <= d.size())
        {
            channels = u16 (pos + 10);
            out.rate = u32 (pos + 12);
            bits = u16 (pos + 22);
        }
        else if (std::memcmp (&d[pos], "data", 4) == 0)
        {
            // The fmt chunk must come before data. A data chunk seen first, or one that is not
            // 16-bit, fails.
            if (channels < 1 || bits != 16 || out.rate <= 0.0)
                return false;
            // The size is clamped to the bytes present, so a truncated file yields fewer frames.
            // For example, 1001 stereo bytes give 1001/4 = 250 frames, and the leftover byte is
            // dropped.
            const std::size_t n = std::min<std::size_t> (size, d.size() - pos - 8) / (2 * channels);
            out.channels.assign (channels, std::vector<float> (n));
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t c = 0; c < channels; ++c)
                    out.channels[c][i] = static_cast<std::int16_t> (u16 (pos + 8 + 2 * (i * channels + c))) / 32768.0f;
            return true;
        }
        // Chunk bodies are padded to even length, so a chunk of size 5 advances pos by 8 + 5 + 1 =
        // 14.
        pos += 8 + size + (size & 1);
    }
    return false;
}
} // namespace keynet_tools
