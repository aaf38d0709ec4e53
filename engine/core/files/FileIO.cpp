#include "core/files/FileIO.h"

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Dovrin {

namespace {

// One call moves at most this much, well inside what any system accepts.
constexpr int64_t IoChunk = int64_t(1) << 30;

size_t ChunkOf(int64_t count) { return size_t(count < IoChunk ? count : IoChunk); }

}  // namespace

bool WriteFully(int fd, const void* bytes, int64_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd, p, ChunkOf(count));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        count -= n;
    }
    return true;
}

bool ReadFully(int fd, void* buffer, int64_t count, int64_t* done) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    int64_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, p + got, ChunkOf(count - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    if (done != nullptr) *done = got;
    return got >= count;
}

ReadableFile OpenRegularFileForReading(const char* path) {
    ReadableFile file;
    if (path == nullptr || path[0] == 0) return file;
    // O_NONBLOCK: opening a FIFO must not wait for a writer (nor a device
    // for its carrier); O_NOCTTY: a terminal never becomes ours.
    int fd = -1;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Nothing under the name (or a folder on the way that cannot be
        // searched) is "missing"; anything that exists but would not open
        // is "unreadable".
        struct stat status;
        file.outcome = ::stat(path, &status) == 0 ? ReadOpen::Unreadable : ReadOpen::Missing;
        return file;
    }
    struct stat status;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        file.outcome = ReadOpen::Unreadable;
        return file;
    }
    file.fd = fd;
    file.outcome = ReadOpen::Opened;
    return file;
}

int DuplicateFromStart(int fd) {
    if (fd < 0) return -1;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return -1;
    if (::lseek(copy, 0, SEEK_SET) != 0) {
        ::close(copy);
        return -1;
    }
    return copy;
}

FILE* ReadStreamOn(int fd) {
    const int copy = DuplicateFromStart(fd);
    if (copy < 0) return nullptr;
    FILE* stream = ::fdopen(copy, "rb");
    if (stream == nullptr) ::close(copy);
    return stream;
}

}  // namespace Dovrin
