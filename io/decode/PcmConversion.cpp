// Stored PCM samples to float, the mono mix-down, and the limits every decoder shares.
#include "io/decode/DecoderParts.h"

#include <cmath>
#include <cstring>

namespace lyr::decoding
{
namespace
{
// Real audio files state 8 kHz to 768 kHz; anything outside 1 Hz to 1 MHz is a broken or hostile header.
constexpr double kLowestRateHz = 1.0;
constexpr double kHighestRateHz = 1.0e6;

// Four hours covers any album side or DJ set; a longer file is almost certainly not music to analyse.
constexpr double kMaxSeconds = 4.0 * 3600.0;
// And whatever the stated rate, never more frames than four hours at 48 kHz (2.8 GB of mono floats).
constexpr std::uint64_t kMaxFrames = 4ull * 3600ull * 48000ull;

inline std::uint32_t read32 (const std::uint8_t* p, bool bigEndian) noexcept
{
    return bigEndian ? (std::uint32_t (p[0]) << 24 | std::uint32_t (p[1]) << 16 | std::uint32_t (p[2]) << 8 | p[3])
                     : (std::uint32_t (p[3]) << 24 | std::uint32_t (p[2]) << 16 | std::uint32_t (p[1]) << 8 | p[0]);
}

inline float finiteOrZero (float x) noexcept
{
    // A NaN or infinity in one float sample would poison every sum the analysis makes.
    return std::isfinite (x) ? x : 0.0f;
}

/** One stored sample as float: integers scaled to -1..1 by their width (1-byte data is signed when
    big-endian, offset-binary otherwise); floats as stored, non-finite values read as 0. */
inline float sampleToFloat (const std::uint8_t* p, int bytesPerSample, bool bigEndian, bool isFloat) noexcept
{
    switch (bytesPerSample)
    {
        case 1:
        {
            const int v = bigEndian ? int (static_cast<std::int8_t> (p[0])) : int (p[0]) - 128;
            return float (v) * (1.0f / 128.0f);
        }
        case 2:
        {
            const auto v = static_cast<std::int16_t> (bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
            return float (v) * (1.0f / 32768.0f);
        }
        case 3:
        {
            const std::uint32_t u =
                bigEndian ? (std::uint32_t (p[0]) << 24 | std::uint32_t (p[1]) << 16 | std::uint32_t (p[2]) << 8)
                          : (std::uint32_t (p[2]) << 24 | std::uint32_t (p[1]) << 16 | std::uint32_t (p[0]) << 8);
            return float (double (static_cast<std::int32_t> (u)) * (1.0 / 2147483648.0));
        }
        case 4:
        {
            const std::uint32_t u = read32 (p, bigEndian);
            if (isFloat)
            {
                float f;
                std::memcpy (&f, &u, sizeof f);
                return finiteOrZero (f);
            }
            return float (double (static_cast<std::int32_t> (u)) * (1.0 / 2147483648.0));
        }
        case 8:
        {
            if (!isFloat)
                return 0.0f; // integers wider than 32 bits are refused before conversion
            const std::uint64_t hi = read32 (bigEndian ? p : p + 4, bigEndian);
            const std::uint64_t lo = read32 (bigEndian ? p + 4 : p, bigEndian);
            const std::uint64_t u = hi << 32 | lo;
            double d;
            std::memcpy (&d, &u, sizeof d);
            return finiteOrZero (float (d));
        }
        default:
            return 0.0f;
    }
}

template <int Bytes, bool BigEndian, bool IsFloat>
void mixFixed (const std::uint8_t* data, std::size_t frames, int channels, float* mono) noexcept
{
    const double divisor = double (channels);
    for (std::size_t f = 0; f < frames; ++f)
    {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c, data += Bytes)
            sum += double (sampleToFloat (data, Bytes, BigEndian, IsFloat));
        mono[f] = float (sum / divisor);
    }
}
} // namespace

bool plausibleSampleRate (double hz) noexcept
{
    return std::isfinite (hz) && hz >= kLowestRateHz && hz <= kHighestRateHz;
}

bool acceptableLength (std::uint64_t frames, double hz) noexcept
{
    return frames <= kMaxFrames && double (frames) <= kMaxSeconds * hz;
}

bool supportedSampleWidth (int bytesPerSample, bool isFloat) noexcept
{
    return isFloat ? (bytesPerSample == 4 || bytesPerSample == 8) : (bytesPerSample >= 1 && bytesPerSample <= 4);
}

bool storePcm (const std::uint8_t* pcm, std::uint64_t frames, double rate, const PcmLayout& layout,
               const char* rateError, DecodedAudio& out, std::string& error)
{
    if (!plausibleSampleRate (rate))
    {
        error = rateError;
        return false;
    }
    if (!acceptableLength (frames, rate))
    {
        error = kTooLongMessage;
        return false;
    }
    out.channels = layout.channels;
    out.sampleRate = rate;
    out.samples.resize (static_cast<std::size_t> (frames));
    if (frames > 0)
        mixPcmFrames (pcm, static_cast<std::size_t> (frames), layout, out.samples.data());
    return true;
}

void mixPcmFrames (const std::uint8_t* data, std::size_t frames, const PcmLayout& layout, float* mono) noexcept
{
    // One instantiation per stored format keeps the per-sample switch out of the loop.
    const int n = layout.channels;
    const bool be = layout.bigEndian;
    switch (layout.bytesPerSample)
    {
        case 1:
            return be ? mixFixed<1, true, false> (data, frames, n, mono)
                      : mixFixed<1, false, false> (data, frames, n, mono);
        case 2:
            return be ? mixFixed<2, true, false> (data, frames, n, mono)
                      : mixFixed<2, false, false> (data, frames, n, mono);
        case 3:
            return be ? mixFixed<3, true, false> (data, frames, n, mono)
                      : mixFixed<3, false, false> (data, frames, n, mono);
        case 4:
            if (layout.isFloat)
                return be ? mixFixed<4, true, true> (data, frames, n, mono)
                          : mixFixed<4, false, true> (data, frames, n, mono);
            return be ? mixFixed<4, true, false> (data, frames, n, mono)
                      : mixFixed<4, false, false> (data, frames, n, mono);
        case 8:
            if (layout.isFloat)
                return be ? mixFixed<8, true, true> (data, frames, n, mono)
                          : mixFixed<8, false, true> (data, frames, n, mono);
            [[fallthrough]];
        default:
            for (std::size_t f = 0; f < frames; ++f)
                mono[f] = 0.0f;
    }
}
} // namespace lyr::decoding
