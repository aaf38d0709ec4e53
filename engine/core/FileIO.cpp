/*
 * Moves a whole buffer through write() or read() by looping over calls of at most IoChunk bytes
 * until the count is met, an error occurs or no more bytes move.
 */
#include "core/FileIO.h"

#include <cerrno>
#include <cstddef>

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
        // Zero means end of file, so a 10-byte request on a 6-byte file stops with got at 6 and
        // returns false.
        if (n <= 0) break;
        got += n;
    }
    if (done != nullptr) *done = got;
    return got >= count;
}

}  // namespace Dovrin
