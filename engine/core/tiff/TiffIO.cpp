/*
 * Opens streams over paths, descriptors and memory buffers and gives structure code checked access
 * to them. An open function builds a TiffIO and hangs a handle under it that does the actual
 * transfers; the checked methods turn its short counts and misplaced seeks into exceptions.
 * Swapping depends on the Swab flag, which has to be set before values in the other byte order are
 * read or written. Once the handle is released, checked access raises OpenError.
 */
#include "core/tiff/TiffIO.h"

#include "core/tiff/TiffError.h"
#include "core/tiff/TiffFileIO.h"
#include "core/tiff/TiffMemoryIO.h"
#include "core/tiff/TiffSwap.h"

#include <fcntl.h>
#include <unistd.h>

// A TIFF header keeps the offset of its first directory at byte 4, so the first link is written
// there.
TiffIO::TiffIO() : flags(0), mode(0), bigEndian(0), fd(0), linkPosition(4) {}

TiffIO::~TiffIO()
{
    try {
        release();
    } catch (const TiffError&) {
        // A failing close while tearing down has no one left to tell.
    }
}

void TiffIO::release()
{
    if (!handle)
        return;
    // The member is emptied before closing, so when close raises, the handle is still deleted and
    // a later release finds nothing to do.
    std::unique_ptr<TiffHandleIO> h = std::move(handle);
    h->close();
}

bool TiffIO::readOnly() const
{
    // O_RDONLY has no bit of its own to test, so reading only means that none of the writing flags
    // is set.
    return (mode & (O_RDWR | O_WRONLY | O_CREAT)) == 0;
}

bool TiffIO::writable() const
{
    return (mode & (O_RDWR | O_WRONLY | O_CREAT)) != 0;
}

void TiffIO::swabShort(uint16_t& value) const
{
    if (flags & TiffIOFlag::Swab)
        swapBytes16(value);
}

void TiffIO::swabLong(uint32_t& value) const
{
    if (flags & TiffIOFlag::Swab)
        swapBytes32(value);
}

void TiffIO::swabShortArray(void* values, size_t n) const
{
    if (flags & TiffIOFlag::Swab)
        swapArray16(values, n);
}

void TiffIO::swabLongArray(void* values, size_t n) const
{
    if (flags & TiffIOFlag::Swab)
        swapArray32(values, n);
}

void TiffIO::swabDoubleArray(void* values, size_t n) const
{
    if (flags & TiffIOFlag::Swab)
        swapArray64(values, n);
}

void TiffIO::seekTo(uint64_t position)
{
    if (!handle)
        throw TiffError(TiffErrorCode::OpenError, name + ": No stream");
    if (handle->seek(position, 0) != position)
        throw TiffError::format(TiffErrorCode::SeekError, "%s: Seek error to offset %lu", name.c_str(),
            static_cast<unsigned long>(position));
}

// Handles take a signed 32-bit length, so large requests go in pieces of at most 1 GiB; 2.5 GiB
// becomes two full pieces and one half. A count of 0 succeeds without touching the handle.
void TiffIO::readExact(void* buffer, uint64_t n)
{
    if (!handle)
        throw TiffError(TiffErrorCode::OpenError, name + ": No stream");
    auto* out = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const int32_t chunk = n > 0x40000000u ? 0x40000000 : static_cast<int32_t>(n);
        const int32_t got = handle->read(out, chunk);
        if (got != chunk)
            throw TiffError::format(TiffErrorCode::ReadError, "%s: Read error, %ld of %ld bytes", name.c_str(),
                static_cast<long>(got), static_cast<long>(chunk));
        out += chunk;
        n -= static_cast<uint64_t>(chunk);
    }
}

// Splits the data as readExact does. Pieces written before a failure stay in the stream.
void TiffIO::writeExact(const void* buffer, uint64_t n)
{
    if (!handle)
        throw TiffError(TiffErrorCode::OpenError, name + ": No stream");
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (n > 0) {
        const int32_t chunk = n > 0x40000000u ? 0x40000000 : static_cast<int32_t>(n);
        const int32_t put = handle->write(in, chunk);
        if (put != chunk)
            throw TiffError::format(TiffErrorCode::WriteError, "%s: Write error, %ld of %ld bytes", name.c_str(),
                static_cast<long>(put), static_cast<long>(chunk));
        in += chunk;
        n -= static_cast<uint64_t>(chunk);
    }
}

uint16_t TiffIO::readShort()
{
    uint16_t value = 0;
    readExact(&value, 2);
    swabShort(value);
    return value;
}

uint32_t TiffIO::readLong()
{
    uint32_t value = 0;
    readExact(&value, 4);
    swabLong(value);
    return value;
}

// Only the first character counts, plus a '+' directly after 'r', so "rb" reads only. Both 'w' and
// 'a' also allow reading, and 'a' differs in keeping the contents; it does not set O_APPEND. A
// null mode is refused like an unknown letter.
int32_t parseOpenMode(const char* mode)
{
    const char first = mode ? mode[0] : '\0';
    switch (first) {
    case 'r':
        return mode[1] == '+' ? O_RDWR : O_RDONLY;
    case 'w':
        return O_RDWR | O_CREAT | O_TRUNC;
    case 'a':
        return O_RDWR | O_CREAT;
    default:
        throw TiffError(TiffErrorCode::OpenError,
            std::string("Invalid file mode specification: ") + (first ? std::string(1, first) : std::string()));
    }
}

std::unique_ptr<TiffIO> openTiffFile(const std::string& path, const char* mode)
{
    const int32_t flags = parseOpenMode(mode);
    // O_CLOEXEC goes to open alone and is not recorded in the stream's mode.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        throw TiffError(TiffErrorCode::OpenError, "Could not open file: " + path);
    auto io = std::make_unique<TiffIO>();
    io->name = path;
    io->mode = flags;
    io->fd = fd;
    io->linkPosition = 4;
    // The handle keeps the addresses of the TiffIO and its fd field, so the TiffIO must stay where
    // it is; it lives on the heap and cannot be copied.
    io->handle = std::make_unique<TiffFileIO>(io.get(), &io->fd);
    return io;
}

std::unique_ptr<TiffIO> openTiffDescriptor(int fd, const std::string& name, const char* mode)
{
    // Closes the descriptor on every way out that raises, including a failed allocation, until the
    // stream has taken it over.
    struct Owned {
        int fd;
        ~Owned()
        {
            if (fd > 0)
                ::close(fd);
        }
    } owned{fd};
    const int32_t flags = parseOpenMode(mode);
    if (flags & (O_RDWR | O_WRONLY | O_CREAT))
        throw TiffError(TiffErrorCode::OpenError, "A descriptor can only be opened for reading: " + name);
    if (fd <= 0)
        throw TiffError(TiffErrorCode::OpenError, "Invalid file descriptor for " + name);
    auto io = std::make_unique<TiffIO>();
    io->name = name;
    io->mode = flags;
    io->linkPosition = 4;
    io->handle = std::make_unique<TiffFileIO>(io.get(), &io->fd);
    // The descriptor is handed over after the last allocation, and the guard is disarmed right
    // after. Swapping these steps with the allocations could leak it or close it twice.
    io->fd = fd;
    owned.fd = -1;
    return io;
}

std::unique_ptr<TiffIO> openTiffMemory(uint8_t* buffer, int64_t capacity, int32_t mode, bool readOnlyBuffer)
{
    // A null buffer is accepted only with a capacity of 0. The upper bound makes the narrowing to
    // int32_t below lossless.
    if (capacity < 0 || capacity > INT32_MAX || (buffer == nullptr && capacity > 0))
        throw TiffError::format(TiffErrorCode::OpenError, "Invalid memory buffer of %ld bytes", static_cast<long>(capacity));
    auto io = std::make_unique<TiffIO>();
    io->mode = mode;
    io->fd = 0;
    io->linkPosition = 4;
    io->handle = std::make_unique<TiffMemoryIO>(io.get(), buffer, static_cast<int32_t>(capacity), readOnlyBuffer);
    return io;
}
