#pragma once
// Builds WAV and AIFF/AIFC byte images in memory, field by field, so tests can state exactly
// which header fields are sane and which are hostile.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace test
{
using Bytes = std::vector<std::uint8_t>;

inline void putLe (Bytes& b, std::uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back (std::uint8_t (v >> (8 * i)));
}

inline void putBe (Bytes& b, std::uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back (std::uint8_t (v >> (8 * i)));
}

inline void putId (Bytes& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back (std::uint8_t (id[i]));
}

inline Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

/** A chunk: identifier, declared body size (defaults to the body's real size), body, pad byte when odd. */
inline Bytes chunk (const char* id, const Bytes& body, bool bigEndian, std::int64_t declared = -1, bool pad = true)
{
    Bytes c;
    putId (c, id);
    const std::uint64_t size = declared < 0 ? body.size() : std::uint64_t (declared);
    bigEndian ? putBe (c, size, 4) : putLe (c, size, 4);
    c.insert (c.end(), body.begin(), body.end());
    if (pad && (body.size() & 1) != 0)
        c.push_back (0);
    return c;
}

inline Bytes wavChunk (const char* id, const Bytes& body, std::int64_t declared = -1, bool pad = true)
{
    return chunk (id, body, false, declared, pad);
}

inline Bytes aiffChunk (const char* id, const Bytes& body, std::int64_t declared = -1, bool pad = true)
{
    return chunk (id, body, true, declared, pad);
}

/** The 16-byte "fmt " body; `extensibleSubFormat` >= 0 makes it the 40-byte extensible form with that sub-format tag.
 */
inline Bytes fmtBody (int tag, int channels, std::uint32_t rate, int bits, int extensibleSubFormat = -1)
{
    Bytes b;
    putLe (b, std::uint32_t (tag), 2);
    putLe (b, std::uint32_t (channels), 2);
    putLe (b, rate, 4);
    putLe (b, std::uint64_t (rate) * std::uint64_t (channels) * std::uint64_t ((bits + 7) / 8), 4);
    putLe (b, std::uint32_t (channels * ((bits + 7) / 8)), 2);
    putLe (b, std::uint32_t (bits), 2);
    if (extensibleSubFormat >= 0)
    {
        putLe (b, 22, 2);
        putLe (b, std::uint32_t (bits), 2);
        putLe (b, 0, 4);
        putLe (b, std::uint32_t (extensibleSubFormat), 2);
        const std::uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert (b.end(), guidTail, guidTail + 14);
    }
    return b;
}

/** "RIFF", a size, "WAVE" (or `form`), then the chunks. */
inline Bytes riff (std::initializer_list<Bytes> chunks, const char* form = "WAVE")
{
    Bytes body;
    putId (body, form);
    for (const auto& c : chunks)
        body.insert (body.end(), c.begin(), c.end());
    Bytes out;
    putId (out, "RIFF");
    putLe (out, body.size(), 4);
    out.insert (out.end(), body.begin(), body.end());
    return out;
}

/** The common case: one "fmt " chunk and one "data" chunk. */
inline Bytes simpleWav (int tag, int channels, std::uint32_t rate, int bits, const Bytes& sound)
{
    return riff ({wavChunk ("fmt ", fmtBody (tag, channels, rate, bits)), wavChunk ("data", sound)});
}

/** A positive finite number as an 80-bit IEEE extended value, as AIFF stores its rate. */
inline Bytes extended (double value)
{
    Bytes b;
    if (value == 0.0)
    {
        b.assign (10, 0);
        return b;
    }
    int e = 0;
    const double fraction = std::frexp (std::fabs (value), &e); // value = fraction x 2^e, fraction in [0.5, 1)
    const auto mantissa = std::uint64_t (std::ldexp (fraction, 64));
    putBe (b, std::uint32_t (e - 1 + 16383) | (value < 0 ? 0x8000u : 0u), 2);
    putBe (b, mantissa, 8);
    return b;
}

/** The "COMM" body; `compression` adds the AIFC type (and an empty name). */
inline Bytes commBody (int channels, std::uint32_t frames, int bits, const Bytes& rate80,
                       const char* compression = nullptr)
{
    Bytes b;
    putBe (b, std::uint32_t (channels) & 0xFFFFu, 2);
    putBe (b, frames, 4);
    putBe (b, std::uint32_t (bits) & 0xFFFFu, 2);
    b.insert (b.end(), rate80.begin(), rate80.end());
    if (compression != nullptr)
    {
        putId (b, compression);
        b.push_back (0);
        b.push_back (0);
    }
    return b;
}

inline Bytes ssndBody (std::uint32_t offset, const Bytes& sound)
{
    Bytes b;
    putBe (b, offset, 4);
    putBe (b, 0, 4);
    b.insert (b.end(), offset, 0);
    b.insert (b.end(), sound.begin(), sound.end());
    return b;
}

/** "FORM", a size, "AIFF" or "AIFC", then the chunks. */
inline Bytes form (bool aifc, std::initializer_list<Bytes> chunks)
{
    Bytes body;
    putId (body, aifc ? "AIFC" : "AIFF");
    for (const auto& c : chunks)
        body.insert (body.end(), c.begin(), c.end());
    Bytes out;
    putId (out, "FORM");
    putBe (out, body.size(), 4);
    out.insert (out.end(), body.begin(), body.end());
    return out;
}

inline Bytes simpleAiff (int channels, int bits, double rate, const Bytes& sound, const char* compression = nullptr)
{
    const std::uint32_t frames = 0;
    return form (compression != nullptr,
                 {aiffChunk ("COMM", commBody (channels, frames, bits, extended (rate), compression)),
                  aiffChunk ("SSND", ssndBody (0, sound))});
}
} // namespace test
