/*
 * Serves reads and writes from a caller's buffer through a single position that both advance.
 * Seeks store any position unchecked, and fits tests it at the next access, before a byte is
 * copied. Writes also raise end, which size reports and a seek to the end uses; reads are bounded
 * by capacity instead, because end starts at 0 even when the buffer already holds a structure.
 */
#include "core/tiff/TiffMemoryIO.h"

#include "core/tiff/TiffError.h"

#include <cstring>

TiffMemoryIO::TiffMemoryIO(TiffIO* owner, uint8_t* buffer, int32_t capacity, bool readOnly)
    : owner(owner), buffer(buffer), capacity(capacity), end(0), position(0), readOnly(readOnly)
{
}

TiffMemoryIO::~TiffMemoryIO() = default;

namespace {

// All in 64 bits: the position may be anywhere after a seek to a hostile
// offset, and the count comes from the caller.
bool fits(int64_t position, int32_t n, int32_t capacity)
{
    // The position test comes first, so the subtraction cannot go negative. With capacity 100 and
    // position 90, n = 10 passes and 11 fails; n = 0 at position 100 passes.
    return n >= 0 && position >= 0 && position <= capacity && static_cast<int64_t>(n) <= capacity - position;
}

} // namespace

int32_t TiffMemoryIO::read(void* out, int32_t n)
{
    if (!fits(position, n, capacity))
        throw TiffError::format(TiffErrorCode::ReadError,
            "TiffMemoryIO::read - can't read beyond image buffer, current offset: %ld, size: %ld, buffer size: %ld",
            static_cast<long>(position), static_cast<long>(n), static_cast<long>(capacity));
    // A caller may pass the stream's own bytes as the target; memcpy must not be given overlapping
    // ranges, so only the position moves.
    if (n > 0 && out != buffer + position)
        std::memcpy(out, buffer + position, static_cast<size_t>(n));
    position += n;
    return n;
}

int32_t TiffMemoryIO::write(const void* in, int32_t n)
{
    if (readOnly || !fits(position, n, capacity))
        throw TiffError::format(TiffErrorCode::WriteError,
            "TiffMemoryIO::write - can't write beyond image buffer, current offset: %ld, size: %ld, buffer size: %ld",
            static_cast<long>(position), static_cast<long>(n), static_cast<long>(readOnly ? 0 : capacity));
    // memmove, because the source may lie inside the same buffer.
    if (n > 0)
        std::memmove(buffer + position, in, static_cast<size_t>(n));
    position += n;
    // Rewriting earlier bytes, such as a header, leaves end where it was.
    if (position > end)
        end = static_cast<int32_t>(position);
    return n;
}

uint64_t TiffMemoryIO::seek(uint64_t offset, int32_t whence)
{
    // Bounds are left to the next read or write, which checks them.
    if (whence == 1)
        position = static_cast<int64_t>(static_cast<uint64_t>(position) + offset);
    else if (whence == 2)
        position = end;
    else
        position = static_cast<int64_t>(offset);
    return static_cast<uint64_t>(position);
}

uint64_t TiffMemoryIO::size()
{
    return static_cast<uint64_t>(end);
}

// The buffer belongs to the caller, so there is nothing to free.
void TiffMemoryIO::close() {}

uint64_t TiffMemoryIO::readLimit()
{
    return static_cast<uint64_t>(capacity);
}
