/*
 * Moves audio from the audio thread to a reader as one mono stream in fixed storage, without
 * locks. push mixes the channels down and advances writePos; read and discardUpTo advance readPos.
 * Both positions count every sample ever written or consumed, so their difference is the fill
 * level and the storage index is the position masked with kMask. writePos is stored only by push
 * and readPos only by the reading side, and each side's release store pairs with the other's
 * acquire load.
 */
#include "plugin/live/AudioRing.h"

#include <algorithm>
#include <cstring>

namespace lyr
{
static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread needs lock-free positions");

AudioRing::AudioRing() : ring (new float[kCapacity]) {}

bool AudioRing::push (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples < 1 || numChannels < 1 || channels == nullptr)
        return false;

    const auto w = writePos.load (std::memory_order_relaxed);
    const auto r = readPos.load (std::memory_order_acquire);
    const auto count = static_cast<std::uint64_t> (numSamples);
    // All or nothing: a block that does not fit whole is dropped and both positions stay as they
    // were.
    if (kCapacity - (w - r) < count)
        return false;

    // Two contiguous runs: up to the end of the storage, then from its start.
    const auto start = static_cast<std::size_t> (w & kMask);
    const auto first = std::min (static_cast<std::size_t> (count), kCapacity - start);
    // Without a wrap the second run is empty; with start 8 samples before the end and count 20,
    // the runs are 8 samples at start and 12 at index 0.
    const std::size_t runs[2][2] = {{start, first}, {0, static_cast<std::size_t> (count) - first}};
    const float scale = 1.0f / static_cast<float> (numChannels);

    std::size_t offset = 0;
    for (const auto& run : runs)
    {
        float* dest = ring.get() + run[0];
        const std::size_t n = run[1];
        std::memcpy (dest, channels[0] + offset, n * sizeof (float));
        if (numChannels > 1)
        {
            // The other channels are added onto the copied first one and the sum is divided by the
            // count: stereo 0.5 and 0.3 give 0.4; mono is copied unscaled.
            for (int c = 1; c < numChannels; ++c)
            {
                const float* src = channels[c] + offset;
                for (std::size_t i = 0; i < n; ++i)
                    dest[i] += src[i];
            }
            for (std::size_t i = 0; i < n; ++i)
                dest[i] *= scale;
        }
        offset += n;
    }

    // Stored after the copy with release, so a reader that sees the new position also sees the
    // samples.
    writePos.store (w + count, std::memory_order_release);
    return true;
}

std::size_t AudioRing::read (float* dest, std::size_t maxCount) noexcept
{
    const auto r = readPos.load (std::memory_order_relaxed);
    const auto w = writePos.load (std::memory_order_acquire);
    // n is at most the samples waiting; with none, nothing is copied and readPos stays.
    const auto n = static_cast<std::size_t> (std::min<std::uint64_t> (maxCount, w - r));
    if (n == 0)
        return 0;

    const auto start = static_cast<std::size_t> (r & kMask);
    const auto first = std::min (n, kCapacity - start);
    std::memcpy (dest, ring.get() + start, first * sizeof (float));
    std::memcpy (dest + first, ring.get(), (n - first) * sizeof (float));

    readPos.store (r + n, std::memory_order_release);
    return n;
}

void AudioRing::discardUpTo (std::uint64_t pos) noexcept
{
    const auto r = readPos.load (std::memory_order_relaxed);
    const auto w = writePos.load (std::memory_order_acquire);
    // The target never passes writePos, and readPos never moves back: a pos at or below the read
    // position changes nothing.
    const auto target = std::min (pos, w);
    if (target > r)
        readPos.store (target, std::memory_order_release);
}

std::uint64_t AudioRing::available() const noexcept
{
    return writePos.load (std::memory_order_acquire) - readPos.load (std::memory_order_relaxed);
}
} // namespace lyr
