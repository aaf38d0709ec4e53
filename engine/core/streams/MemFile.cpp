/*
 * Keeps a byte stream in one allocator-owned block, with position <= size <= capacity holding
 * between calls. Write and Seek grow the block through Reserve, which may move it, so pointers
 * from Data() do not outlast them. The checksum calls cover the bytes before the position, and
 * loading replaces the block while saving only reads it.
 */
#include "core/streams/MemFile.h"

#include <climits>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/FileIO.h"
#include "core/files/SafeOutputFile.h"
#include "core/memory/BaseAllocator.h"
#include "core/streams/Checksum.h"

namespace {

// First capacity of the growth sequence at or above `size`, starting from
// `from`; -1 when the sequence would leave the 64-bit range.
int64_t GrownCapacity(int64_t from, int64_t size)
{
    // From 0 a request for 100 bytes passes 16 and 48 and stops at 112.
    int64_t c = from;
    while (c < size) {
        if (c > (INT64_MAX - 16) / 2)
            return -1;
        c = 2 * c + 16;
    }
    return c;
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
    // The old block is freed only after the new one is obtained and filled, so a failed allocation
    // leaves the stream intact. Bytes past `size` stay uninitialised.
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
    // Keeps position + count from overflowing.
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
    // Position never exceeds size, so the subtraction cannot go negative.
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
        // Reserve does not clear new space, so the gap is zeroed here: size 10 and a seek to 14
        // clear bytes 10 to 13.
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
    // The sum must be taken before the Read, which moves the position on by four.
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
    // Located only after Write, which may have moved the buffer.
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

    // The old contents are dropped only once the file has passed the checks. If Reserve then
    // throws, the stream is left empty.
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
    // The count in `got` decides success, not the call's result.
    Dovrin::ReadFully(fd, data, length, &got);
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
    // The output follows a symbolic link, keeps the replaced file's mode and
    // owner, and removes its temporary file itself when it is not committed.
    Dovrin::SafeOutputFile output(path);
    if (!output.MayReplaceTarget() || !output.Create())
        return 1;
    // An empty stream skips the write and still commits, leaving an empty file.
    if (size > 0 && data != nullptr && !output.Write(data, size))
        return 2;
    return output.Commit() ? 0 : 2;
}
