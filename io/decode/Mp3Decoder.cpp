// MP3 through libmpg123, reading straight from the bytes in memory, forced to signed 16-bit output.
#include "io/decode/DecoderParts.h"

#include "analysis/core/VectorClones.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace lyr::decoding
{
namespace
{
// Sizes the first reservation only: 128 kbit/s at 44.1 kHz gives 2.8 frames per byte, lower rates more;
// the vector grows from there.
constexpr std::uint64_t kReserveFramesPerByte = 4;

struct MemorySource
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

mpg123_ssize_t readBytes (void* handle, void* buffer, size_t bytes)
{
    auto& src = *static_cast<MemorySource*> (handle);
    const std::size_t n = std::min (bytes, src.size - src.position);
    std::memcpy (buffer, src.data + src.position, n);
    src.position += n;
    return static_cast<mpg123_ssize_t> (n);
}

off_t seekBytes (void* handle, off_t offset, int whence)
{
    auto& src = *static_cast<MemorySource*> (handle);
    const auto base = whence == SEEK_SET   ? 0
                      : whence == SEEK_CUR ? static_cast<off_t> (src.position)
                      : whence == SEEK_END ? static_cast<off_t> (src.size)
                                           : off_t (-1);
    if (base < 0)
        return -1;
    const off_t target = base + offset;
    if (target < 0 || static_cast<std::uint64_t> (target) > src.size)
        return -1;
    src.position = static_cast<std::size_t> (target);
    return target;
}

struct HandleDeleter
{
    void operator() (mpg123_handle* h) const noexcept
    {
        mpg123_close (h);
        mpg123_delete (h);
    }
};

bool libraryReady() noexcept
{
    // Needed only by libmpg123 before 1.27; thread-safe static initialisation runs it once.
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

/** Opens the bytes for decoding with quiet, signed 16-bit output at the stream's own rate and channel count. */
std::unique_ptr<mpg123_handle, HandleDeleter> openQuiet16 (MemorySource& source)
{
    if (!libraryReady())
        return nullptr;
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> h (mpg123_new (nullptr, &err));
    if (h == nullptr)
        return nullptr;
    if (mpg123_param (h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) != MPG123_OK ||
        mpg123_format_none (h.get()) != MPG123_OK)
        return nullptr;
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates (&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        if (mpg123_format (h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK)
            return nullptr;
    if (mpg123_replace_reader_handle (h.get(), readBytes, seekBytes, nullptr) != MPG123_OK ||
        mpg123_open_handle (h.get(), &source) != MPG123_OK)
        return nullptr;
    return h;
}
/** Mixes `count` interleaved frames of native-endian 16-bit samples into mono: the channels summed
    in double, divided by the channel count, scaled to -1..1. Stereo, nearly every file, has a loop
    of its own that the compiler vectorises: the same operations on every frame. */
LYR_VECTOR_CLONES
void mixFrames (const unsigned char* audio, std::size_t count, int channels, float* mono) noexcept
{
    const double divisor = double (channels);
    if (channels == 2)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            std::int16_t v[2];
            std::memcpy (v, audio + i * sizeof v, sizeof v);
            mono[i] = float ((0.0 + double (v[0]) + double (v[1])) / divisor * (1.0 / 32768.0));
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            std::int16_t v;
            std::memcpy (&v, audio + (i * std::size_t (channels) + std::size_t (c)) * sizeof v, sizeof v);
            sum += double (v);
        }
        mono[i] = float (sum / divisor * (1.0 / 32768.0));
    }
}

/** Frames to reserve for the whole stream: the decoder's estimate of its length (exact when the
    encoder wrote a length header), never more than the input size allows. */
std::uint64_t reservationFor (mpg123_handle* h, std::size_t inputBytes)
{
    const std::uint64_t bound = std::uint64_t (inputBytes) * kReserveFramesPerByte;
    const off_t stated = mpg123_length (h);
    // A few frames of slack for an estimate from the bit rate.
    constexpr std::uint64_t kSlackFrames = 4 * 1152;
    return stated > 0 ? std::min<std::uint64_t> (std::uint64_t (stated) + kSlackFrames, bound) : bound;
}
} // namespace

bool decodeMp3 (const std::uint8_t* data, std::size_t size, DecodedAudio& out, std::string& error)
{
    const char* failed = "MP3: decode failed";
    MemorySource source{data, size, 0};
    auto h = openQuiet16 (source);
    if (h == nullptr)
    {
        error = failed;
        return false;
    }

    long rate = 0;
    int channels = 0;
    std::uint64_t frames = 0;
    bool reserved = false;
    for (;;)
    {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int status = mpg123_decode_frame (h.get(), &frameNumber, &audio, &bytes);
        if (status == MPG123_NEW_FORMAT)
        {
            long newRate = 0;
            int newChannels = 0, encoding = 0;
            mpg123_getformat (h.get(), &newRate, &newChannels, &encoding);
            // A stream whose layout changes part-way keeps what came before the change.
            if (frames > 0 && (newRate != rate || newChannels != channels))
                break;
            if (encoding != MPG123_ENC_SIGNED_16 || newChannels <= 0 || !plausibleSampleRate (double (newRate)))
                break;
            rate = newRate;
            channels = newChannels;
            continue;
        }
        if (status != MPG123_OK)
            break; // the end of the data, or damage the decoder cannot step over
        if (channels <= 0 || audio == nullptr)
            continue;

        const std::size_t count = bytes / (sizeof (std::int16_t) * std::size_t (channels));
        const std::uint64_t total = frames + count;
        if (!acceptableLength (total, double (rate)))
        {
            error = kTooLongMessage;
            return false;
        }
        if (!reserved)
        {
            // Only a hint, bounded by the input size: frames are counted as they come.
            const std::uint64_t hint = reservationFor (h.get(), size);
            if (acceptableLength (hint, double (rate)))
                out.samples.reserve (static_cast<std::size_t> (hint));
            reserved = true;
        }
        out.samples.resize (static_cast<std::size_t> (total));
        mixFrames (audio, count, channels, out.samples.data() + frames);
        frames = total;
    }

    if (frames == 0 || channels <= 0)
    {
        error = failed;
        return false;
    }
    out.channels = channels;
    out.sampleRate = double (rate);
    // Give back a reservation that turned out much too large.
    if (out.samples.capacity() - out.samples.size() > out.samples.size() / 4)
        out.samples.shrink_to_fit();
    return true;
}
} // namespace lyr::decoding
