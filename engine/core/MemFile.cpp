#include "core/MemFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/BaseAllocator.h"
#include "core/Checksum.h"

namespace {

// First capacity of the growth sequence at or above `size`, starting from
// `from`; -1 when the sequence would leave the 64-bit range.
int64_t GrownCapacity(int64_t from, int64_t size)
{
    int64_t c = from;
    while (c < size) {
        if (c > (INT64_MAX - 16) / 2)
            return -1;
        c = 2 * c + 16;
    }
    return c;
}

bool WriteAll(int fd, const uint8_t* bytes, int64_t count)
{
    while (count > 0) {
        const size_t chunk = size_t(count < (int64_t(1) << 30) ? count : (int64_t(1) << 30));
        const ssize_t n = write(fd, bytes, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        bytes += n;
        count -= n;
    }
    return true;
}

// Temporary name beside `path`: hidden, short enough for any name limit, and
// unique within this process (O_EXCL guards against everything else).
std::string TemporaryNameFor(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.size() > 160)
        base.resize(160);
    return folder + "." + base + ".~" + std::to_string(long(getpid())) + "." +
           std::to_string(counter.fetch_add(1));
}

}

MemFile::MemFile(int64_t initialSize, BaseAllocator* allocator)
    : allocator(allocator)
{
    if (initialSize >= 1)
        Reserve(initialSize);
}

MemFile::MemFile(BaseAllocator* allocator)
    : allocator(allocator)
{
}

MemFile::~MemFile()
{
    FreeBuffer();
}

void MemFile::FreeBuffer()
{
    if (data != nullptr)
        allocator->Free(data);
    data = nullptr;
    capacity = 0;
}

void MemFile::Reserve(int64_t request)
{
    if (capacity >= request)
        return;
    const int64_t c = GrownCapacity(capacity, request);
    if (c < 0)
        throw std::bad_alloc();
    uint8_t* block = static_cast<uint8_t*>(allocator->Allocate(c, BufferTag));
    if (block == nullptr)
        throw std::bad_alloc();
    if (size > 0)
        std::memcpy(block, data, size_t(size));
    if (data != nullptr)
        allocator->Free(data);
    data = block;
    capacity = c;
}

void MemFile::Write(const void* bytes, int64_t count)
{
    if (count <= 0)
        return;
    if (count > INT64_MAX - position)
        throw std::bad_alloc();
    Reserve(position + count);
    std::memcpy(data + position, bytes, size_t(count));
    position += count;
    if (size < position)
        size = position;
}

bool MemFile::Read(void* buffer, int64_t count)
{
    if (count == 0)
        return true;
    if (count < 0 || count > size - position)
        return false;
    std::memcpy(buffer, data + position, size_t(count));
    position += count;
    return true;
}

void MemFile::Seek(int64_t newPosition, bool truncate)
{
    const int64_t p = newPosition > 0 ? newPosition : 0;
    if (p > size || truncate) {
        Reserve(p);
        if (p > size)
            std::memset(data + size, 0, size_t(p - size));
        size = p;
    }
    position = p;
}

void MemFile::AppendChecksum()
{
    if (data == nullptr)
        return;
    const uint32_t sum = ComputeChecksum(data, position);
    const uint8_t trailer[4] = {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16), uint8_t(sum >> 24)};
    Write(trailer, 4);
}

bool MemFile::VerifyChecksum()
{
    if (data == nullptr || size < 4)
        return false;
    const uint32_t sum = ComputeChecksum(data, position);
    uint8_t stored[4];
    if (!Read(stored, 4))
        return false;
    const uint32_t value = uint32_t(stored[0]) | (uint32_t(stored[1]) << 8) | (uint32_t(stored[2]) << 16) |
                           (uint32_t(stored[3]) << 24);
    return value == sum;
}

void MemFile::WriteScrambled(const void* bytes, int64_t count, uint8_t key)
{
    if (count <= 0)
        return;
    Write(bytes, count);
    if (key == 0)
        return;
    uint8_t* p = data + position - count;
    uint8_t k = key;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t plain = p[i];
        p[i] = uint8_t(k ^ plain);
        k = uint8_t(k + plain + ScrambleAddend);
    }
}

bool MemFile::LoadFile(const char* path)
{
    if (path == nullptr)
        return false;
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type check
    // below refuses it anyway.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > MaxLoadBytes) {
        close(fd);
        return false;
    }
    const int64_t length = st.st_size;

    FreeBuffer();
    size = 0;
    position = 0;
    try {
        Reserve(length);
    } catch (...) {
        close(fd);
        throw;
    }
    int64_t got = 0;
    while (got < length) {
        const ssize_t n = read(fd, data + got, size_t(length - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    close(fd);
    size = length;
    if (got < length) {
        // The content is incomplete; never leave uninitialised bytes behind.
        std::memset(data + got, 0, size_t(length - got));
        return false;
    }
    return true;
}

int MemFile::SaveFile(const char* path) const
{
    if (path == nullptr || *path == '\0')
        return 1;
    std::string target = path;
    // Saving through a symbolic link writes the file it points to, as an
    // in-place write would, instead of replacing the link.
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = realpath(path, nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    mode_t keepMode = 0;
    uid_t keepOwner = 0;
    gid_t keepGroup = 0;
    bool exists = false;
    if (stat(target.c_str(), &st) == 0) {
        // A folder, or a file we may not write (marked read-only), is not
        // replaced: an in-place write could not have opened it either.
        if (!S_ISREG(st.st_mode) || access(target.c_str(), W_OK) != 0)
            return 1;
        exists = true;
        keepMode = st.st_mode & 07777;
        keepOwner = st.st_uid;
        keepGroup = st.st_gid;
    }

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(target);
        // 0666 lets the umask decide, as for any newly created file.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            return 1;
    }
    if (fd < 0)
        return 1;

    bool ok = true;
    // Keep the old file's owner (where we may) and permissions; a failure
    // here costs no data. The owner goes first: changing it clears set-id bits.
    if (exists) {
        if (fchown(fd, keepOwner, keepGroup) != 0) {
            // Only the superuser may give a file away; ours stays ours.
        }
        (void)fchmod(fd, keepMode);
    }
    if (size > 0 && data != nullptr)
        ok = WriteAll(fd, data, size);
    if (ok && fsync(fd) != 0)
        ok = false;
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(temporary.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        unlink(temporary.c_str());
        return 2;
    }
    // Make the rename itself durable; the file is complete either way.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                                                          : (slash == 0 ? std::string("/") : target.substr(0, slash));
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return 0;
}
