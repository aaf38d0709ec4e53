#include "core/image/Image.h"

#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/FileIO.h"

// The raw swap file: plane 0, planes 1 and 2 unless single-plane, then the
// alpha plane, each width * height * bytesPerSample bytes in host order, no
// header. Opened with O_NOFOLLOW (a planted link must not redirect the write)
// and created private to the user; only regular files are read or written.

using Dovrin::ReadFully;
using Dovrin::WriteFully;

bool Image::SwapOut(const char* path)
{
    if (swappedOut)
        return false;
    if (!allocated || attached) {
        swappedOut = true;
        return true;
    }
    if (!path)
        return false;
    // O_NONBLOCK: a FIFO planted at the path must not block the open; only a
    // regular file is accepted, and only a regular file is ever removed.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    const int64_t bytes = PlaneBytes();
    bool ok = WriteFully(fd, plane[0], bytes);
    if (ok && !singlePlane)
        ok = WriteFully(fd, plane[1], bytes) && WriteFully(fd, plane[2], bytes);
    if (ok && alphaPlane)
        ok = WriteFully(fd, alphaPlane, bytes);
    // A failed close can mean lost data (delayed write errors): only a file
    // that closed cleanly may replace the pixels.
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        ::unlink(path);
        return false;
    }
    swappedAlpha = alphaPlane != nullptr;
    FreeBuffers();
    allocated = false;
    swappedOut = true;
    return true;
}

bool Image::SwapIn(const char* path)
{
    if (!swappedOut)
        return false;
    if (allocated || attached) {
        swappedOut = false;
        return true;
    }
    if (!path || !IsValidBitDepth(bitDepth) || width < 0 || height < 0)
        return false;
    int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;

    // The file must be exactly what SwapOut wrote; anything else is not ours
    // to read, and checking first avoids allocating for a bad file.
    const int64_t bytes = width * height * SampleBytes[bitDepth];
    const int64_t planes = (singlePlane ? 1 : 3) + (swappedAlpha ? 1 : 0);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<int64_t>(info.st_size) != bytes * planes) {
        ::close(fd);
        return false;
    }

    const int64_t w = width, h = height;
    const bool grey = singlePlane, withAlpha = swappedAlpha;
    auto backToSwapped = [&]() {
        FreeBuffers();
        allocated = false;
        swappedOut = true;
        width = w;
        height = h;
        swappedAlpha = withAlpha;
    };
    try {
        Allocate(w, h, bitDepth, grey, withAlpha, false);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        backToSwapped();
        return false;
    }
    bool ok = ReadFully(fd, plane[0], bytes);
    if (ok && !singlePlane)
        ok = ReadFully(fd, plane[1], bytes) && ReadFully(fd, plane[2], bytes);
    if (ok && alphaPlane)
        ok = ReadFully(fd, alphaPlane, bytes);
    ::close(fd);
    if (!ok) {
        // The new planes hold no valid pixels: drop them, so that a later
        // SwapIn reads the file again instead of reporting success.
        backToSwapped();
        return false;
    }
    allocated = true;
    swappedOut = false;
    return true;
}
