// Reading a file whole, choosing its decoder, and the guarantees every decode keeps (reset, no exceptions).
#include "io/decode/AudioDecoder.h"
#include "io/decode/DecoderParts.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyr
{
namespace
{
constexpr const char* kUnrecognised = "unsupported or unrecognised audio format (supported: WAV, AIFF, MP3, FLAC)";
// A file that grows while we read it is read on in pieces of this size, up to the size cap.
constexpr std::size_t kReadChunkBytes = std::size_t{1} << 20;

/** Leaves new bytes uninitialised: a file buffer is overwritten by read() at once, so zeroing it first
    would only cost a pass over memory. */
template <typename T> struct UninitialisedAllocator : std::allocator<T>
{
    template <typename U> struct rebind
    {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() noexcept = default;
    template <typename U> UninitialisedAllocator (const UninitialisedAllocator<U>&) noexcept {}
    template <typename U> void construct (U* p) noexcept { ::new (static_cast<void*> (p)) U; }
};
using FileBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

void reset (DecodedAudio& out) noexcept
{
    std::vector<float>().swap (out.samples);
    out.sampleRate = 0.0;
    out.channels = 0;
}

class FileDescriptor
{
public:
    explicit FileDescriptor (int descriptor) noexcept : fd (descriptor) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;
    int get() const noexcept { return fd; }

private:
    int fd;
};

/** Reads a regular file whole. Folders, FIFOs, sockets and devices are refused before they are
    opened (and checked again on the open descriptor), so nothing here can block or touch hardware. */
bool readRegularFile (const std::string& path, FileBytes& bytes, std::string& error)
{
    const std::string cannotOpen = "cannot open file: " + path;
    struct stat info
    {
    };
    if (::stat (path.c_str(), &info) != 0 || !S_ISREG (info.st_mode))
    {
        error = cannotOpen;
        return false;
    }
    // Non-blocking in case the path was swapped for a FIFO between the check and the open.
    const FileDescriptor file (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0 || ::fstat (file.get(), &info) != 0 || !S_ISREG (info.st_mode))
    {
        error = cannotOpen;
        return false;
    }
    if (std::uint64_t (info.st_size) > decoding::kMaxFileBytes)
    {
        error = decoding::kTooLargeMessage;
        return false;
    }
    // A regular file it is: plain blocking reads from here on.
    const int flags = ::fcntl (file.get(), F_GETFL);
    if (flags != -1)
        ::fcntl (file.get(), F_SETFL, flags & ~O_NONBLOCK);

    // One spare byte shows whether the file grew since fstat; growth is read on in chunks up to the cap.
    bytes.resize (static_cast<std::size_t> (info.st_size) + 1);
    std::size_t used = 0;
    for (;;)
    {
        if (used == bytes.size())
        {
            if (used > decoding::kMaxFileBytes)
            {
                error = decoding::kTooLargeMessage;
                return false;
            }
            bytes.resize (used + kReadChunkBytes);
        }
        const ssize_t got = ::read (file.get(), bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = "cannot read file: " + path;
            return false;
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t> (got);
    }
    bytes.resize (used);
    if (bytes.empty())
    {
        error = "file is empty";
        return false;
    }
    return true;
}

/** The path's tail from its last "." onward, lower-cased; empty without a dot. */
std::string lowerCaseExtension (const std::string& path)
{
    const auto dot = path.rfind ('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = path.substr (dot);
    for (char& c : ext)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return ext;
}

bool chooseAndDecode (const std::uint8_t* data, std::size_t size, const std::string& extension, DecodedAudio& out,
                      std::string& error)
{
    const auto begins = [&] (const char* magic, std::size_t n)
    { return size >= n && std::memcmp (data, magic, n) == 0; };

    // Content wins over the name for the two container formats we parse ourselves.
    if (size >= 12 && begins ("RIFF", 4))
        return decoding::decodeWav (data, size, out, error);
    if (size >= 12 && begins ("FORM", 4))
        return decoding::decodeAiff (data, size, out, error);
    if (extension == ".flac" || begins ("fLaC", 4))
        return decoding::decodeFlac (data, size, out, error);
    if (extension == ".mp3")
        return decoding::decodeMp3 (data, size, out, error);
    if (size < 3)
    {
        error = kUnrecognised;
        return false;
    }
    if (begins ("ID3", 3) || (data[0] == 0xFF && data[1] >= 0xE0))
        return decoding::decodeMp3 (data, size, out, error);
    error = kUnrecognised;
    return false;
}
} // namespace

bool decodeAudioFile (const std::string& path, DecodedAudio& out, std::string& error)
{
    try
    {
        FileBytes bytes;
        if (!readRegularFile (path, bytes, error))
            return false;
        return decodeAudioMemory (bytes.data(), bytes.size(), lowerCaseExtension (path), out, error);
    }
    catch (const std::bad_alloc&)
    {
        error = decoding::kOutOfMemoryMessage;
        return false;
    }
}

bool decodeAudioMemory (const std::uint8_t* data, std::size_t size, const std::string& extension, DecodedAudio& out,
                        std::string& error)
{
    reset (out);
    if (data == nullptr)
        size = 0;
    try
    {
        if (std::uint64_t (size) > decoding::kMaxFileBytes)
        {
            error = decoding::kTooLargeMessage;
            return false;
        }
        if (chooseAndDecode (data, size, extension, out, error))
            return true;
    }
    catch (const std::bad_alloc&)
    {
        error = decoding::kOutOfMemoryMessage;
    }
    reset (out);
    return false;
}
} // namespace lyr
