/*
 * Maps the stream interface onto POSIX calls, reaching the descriptor through a pointer so that
 * closing also clears the holder's field.
 */
#include "core/tiff/TiffFileIO.h"

#include "core/tiff/TiffError.h"
#include "core/tiff/TiffIO.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

TiffFileIO::TiffFileIO(TiffIO* owner, int32_t* fd) : owner(owner), fd(fd) {}

TiffFileIO::~TiffFileIO() = default;

int32_t TiffFileIO::read(void* buffer, int32_t n)
{
    if (n < 0)
        return -1;
    return static_cast<int32_t>(::read(*fd, buffer, static_cast<size_t>(n)));
}

int32_t TiffFileIO::write(const void* buffer, int32_t n)
{
    if (n < 0)
        return -1;
    return static_cast<int32_t>(::write(*fd, buffer, static_cast<size_t>(n)));
}

uint64_t TiffFileIO::seek(uint64_t offset, int32_t whence)
{
    // A larger offset would turn negative as off_t. The result equals what a failing lseek gives
    // after the cast.
    if (offset > static_cast<uint64_t>(INT64_MAX))
        return UINT64_MAX;
    return static_cast<uint64_t>(::lseek(*fd, static_cast<off_t>(offset), whence));
}

uint64_t TiffFileIO::size()
{
    struct stat info;
    // On failure the read limit becomes 0 as well.
    if (::fstat(*fd, &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

void TiffFileIO::close()
{
    // Zero marks a closed stream, so a second close does nothing, even after a failed one.
    if (*fd == 0)
        return;
    const int result = ::close(*fd);
    *fd = 0;
    if (result != 0)
        throw TiffError(TiffErrorCode::OpenError, "Could not close file: " + owner->name);
}

uint64_t TiffFileIO::readLimit()
{
    return size();
}
