// FLAC through libFLAC's stream decoder, reading straight from the bytes in memory.
#include "io/decode/DecoderParts.h"

#include "analysis/core/VectorClones.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace lyr::decoding
{
namespace
{
// The stated total in STREAMINFO only sizes the first reservation, and never beyond this many
// frames per input byte: even silence rarely packs tighter, so a lying header cannot reserve gigabytes.
constexpr std::uint64_t kReserveFramesPerByte = 16;

enum class Abort
{
    none,
    malformed, // the stream changed its channel count or rate, or states an impossible sample size
    tooLong,
    noMemory,
};

struct FlacJob
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    std::uint64_t reserveLimit = 0;
    DecodedAudio* out = nullptr;
    std::uint64_t frames = 0;
    Abort abort = Abort::none;
};

/** Mixes a block of `count` frames, one array per channel, into mono: each sample scaled to float,
    the channels summed in double and divided by their count. Stereo, nearly every file, has a
    loop of its own that the compiler vectorises: the same operations on every frame. */
LYR_VECTOR_CLONES
void mixChannels (const FLAC__int32* const channel[], int channels, unsigned count, double scale, float* mono) noexcept
{
    const double divisor = double (channels);
    if (channels == 2)
    {
        const FLAC__int32* left = channel[0];
        const FLAC__int32* right = channel[1];
        for (unsigned i = 0; i < count; ++i)
        {
            const double sum =
                0.0 + double (float (double (left[i]) * scale)) + double (float (double (right[i]) * scale));
            mono[i] = float (sum / divisor);
        }
        return;
    }
    for (unsigned i = 0; i < count; ++i)
    {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            sum += double (float (double (channel[c][i]) * scale));
        mono[i] = float (sum / divisor);
    }
}

FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
{
    auto& job = *static_cast<FlacJob*> (client);
    const std::size_t n = std::min (*bytes, job.size - job.position);
    if (n == 0)
    {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    std::memcpy (buffer, job.data + job.position, n);
    job.position += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__bool atEnd (const FLAC__StreamDecoder*, void* client)
{
    const auto& job = *static_cast<const FlacJob*> (client);
    return job.position >= job.size;
}

void onMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    auto& job = *static_cast<FlacJob*> (client);
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || job.frames != 0)
        return;
    const auto& info = metadata->data.stream_info;
    const std::uint64_t stated = std::min<std::uint64_t> (info.total_samples, job.reserveLimit);
    if (!plausibleSampleRate (double (info.sample_rate)) || !acceptableLength (stated, double (info.sample_rate)))
        return;
    try
    {
        job.out->samples.reserve (static_cast<std::size_t> (stated));
    }
    catch (const std::bad_alloc&)
    {
        // Only a hint; the frames themselves decide.
    }
}

FLAC__StreamDecoderWriteStatus onFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                        const FLAC__int32* const buffer[], void* client)
{
    auto& job = *static_cast<FlacJob*> (client);
    auto& out = *job.out;
    const auto& h = frame->header;
    const int channels = int (h.channels);
    const double rate = double (h.sample_rate);
    if (job.frames == 0)
    {
        out.channels = channels;
        out.sampleRate = rate;
    }
    // One decoded signal needs one layout; a stream that changes it mid-way is not one we can mix.
    if (channels != out.channels || rate != out.sampleRate || channels <= 0 || h.bits_per_sample < 4 ||
        h.bits_per_sample > 32 || !plausibleSampleRate (rate))
    {
        job.abort = Abort::malformed;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const std::uint64_t total = job.frames + h.blocksize;
    if (!acceptableLength (total, rate))
    {
        job.abort = Abort::tooLong;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    try
    {
        out.samples.resize (static_cast<std::size_t> (total));
    }
    catch (const std::bad_alloc&)
    {
        // Exceptions must not unwind through libFLAC's C frames.
        job.abort = Abort::noMemory;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    // Full scale of a b-bit sample is 2^(b-1), so every depth lands in -1..1.
    mixChannels (buffer, channels, h.blocksize, std::ldexp (1.0, 1 - int (h.bits_per_sample)),
                 out.samples.data() + job.frames);
    job.frames = total;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void onError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*)
{
    // libFLAC resynchronises by itself; a damaged frame simply yields no samples.
}

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* d) const noexcept { FLAC__stream_decoder_delete (d); }
};
} // namespace

bool decodeFlac (const std::uint8_t* data, std::size_t size, DecodedAudio& out, std::string& error)
{
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (decoder == nullptr)
        throw std::bad_alloc();

    FlacJob job;
    job.data = data;
    job.size = size;
    job.reserveLimit = std::uint64_t (size) * kReserveFramesPerByte;
    job.out = &out;
    const bool started =
        FLAC__stream_decoder_init_stream (decoder.get(), readBytes, nullptr, nullptr, nullptr, atEnd, onFrame,
                                          onMetadata, onError, &job) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    if (started)
    {
        FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
        FLAC__stream_decoder_finish (decoder.get());
    }

    if (job.abort == Abort::noMemory)
        throw std::bad_alloc();
    if (!started || job.abort != Abort::none || job.frames == 0)
    {
        error = job.abort == Abort::tooLong ? kTooLongMessage : "could not decode FLAC";
        return false;
    }
    // A STREAMINFO total above the real length, or vector growth, can leave much spare capacity behind.
    if (out.samples.capacity() - out.samples.size() > out.samples.size() / 4)
        out.samples.shrink_to_fit();
    return true;
}
} // namespace lyr::decoding
