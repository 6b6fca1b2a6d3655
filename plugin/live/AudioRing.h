#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lyr
{
/** Lock-free single-producer, single-consumer ring of mono float samples.

    The producer (the host's audio thread) mixes each block to mono and writes it whole or not
    at all; the consumer (the live worker) copies samples out and is the only thread that moves
    the read position, discards included. Positions count every sample ever written or consumed
    (64 bits never wrap in practice); only the index into the storage is masked.

    Capacity is fixed at 1,048,576 samples (4 MiB), allocated once in the constructor. */
class AudioRing
{
public:
    static constexpr std::size_t kCapacity = std::size_t{1} << 20;
    static constexpr std::uint64_t kMask = kCapacity - 1;

    AudioRing();
    AudioRing (const AudioRing&) = delete;
    AudioRing& operator= (const AudioRing&) = delete;

    //==== audio thread ====
    /** [audio thread] Mixes numSamples frames of numChannels channels to mono (channel sum in
        channel order, times 1/numChannels in single precision) and appends them. A block larger
        than the free space is dropped whole and false is returned; a block that exactly fills the
        free space is accepted. No locks, no allocation, no system calls. */
    bool push (const float* const* channels, int numChannels, int numSamples) noexcept;

    //==== consumer thread ====
    /** [worker thread] Copies up to maxCount unread samples into dest, oldest first, and marks
        them consumed. Returns the number copied (0 when the ring is empty). */
    std::size_t read (float* dest, std::size_t maxCount) noexcept;

    /** [worker thread] Marks every sample before position pos as consumed. Never moves the read
        position backwards nor past the write position. */
    void discardUpTo (std::uint64_t pos) noexcept;

    /** [worker thread] Unread samples. */
    std::uint64_t available() const noexcept;

    //==== any thread ====
    /** [any thread] Samples ever written (acquire load: the samples before it are visible). */
    std::uint64_t written() const noexcept { return writePos.load (std::memory_order_acquire); }

    /** [any thread] Samples ever consumed or discarded. */
    std::uint64_t consumed() const noexcept { return readPos.load (std::memory_order_acquire); }

private:
    std::unique_ptr<float[]> ring;                       // sample p at index p & kMask
    alignas (64) std::atomic<std::uint64_t> writePos{0}; // written by the producer only
    alignas (64) std::atomic<std::uint64_t> readPos{0};  // written by the consumer only
};
} // namespace lyr
