#pragma once

#include <cstdint>

#include "core/streams/BaseStorage.h"

class BaseAllocator;

// A growable byte stream in memory. Profiles, presets and the matching cache
// are built in one and saved whole, or loaded whole and parsed from memory.
// The buffer comes from the allocator given at construction (not owned).
class MemFile : public BaseStorage {
public:
    // Call-site tag of the stream buffer.
    static constexpr uint32_t BufferTag = 0x546DF022u;
    // LoadFile refuses larger files: no file of ours comes near this, and a
    // hostile or mistaken path must not make us allocate without bound.
    static constexpr int64_t MaxLoadBytes = int64_t(512) << 20;

    MemFile(int64_t initialSize, BaseAllocator* allocator);
    explicit MemFile(BaseAllocator* allocator);
    ~MemFile() override;

    // Capacity grows along 16, 48, 112, 240, ... (c := 2c + 16). Throws
    // std::bad_alloc when the buffer cannot be had (the allocator's own
    // alert has been shown by then).
    void Reserve(int64_t size) override;
    void Write(const void* bytes, int64_t count) override;
    bool Read(void* buffer, int64_t count) override;
    // Writes the checksum of the first `position` bytes as 4 little-endian
    // bytes at the position; nothing without a buffer.
    void AppendChecksum() override;
    // Compares the checksum of the first `position` bytes with the 4 bytes
    // at the position (the caller seeks to Size() - 4 first).
    bool VerifyChecksum() override;

    // Moves the position (negative gives 0); beyond the end, or with
    // `truncate`, the size follows the position. Bytes added are zero.
    void Seek(int64_t position, bool truncate);
    int64_t Size() const { return size; }
    int64_t Position() const { return position; }
    int64_t Capacity() const { return capacity; }
    const uint8_t* Data() const { return data; }
    uint8_t* Data() { return data; }

    // Writes the bytes and scrambles them in place with a rolling key that
    // starts at `key`; key 0 stores them unchanged.
    void WriteScrambled(const void* bytes, int64_t count, uint8_t key);

    // Replaces the contents with the whole of a regular file, position 0.
    // False, the stream unchanged, when the file cannot be opened, is not a
    // regular file or is larger than MaxLoadBytes; false too on a short read
    // (the size is then the file length and the missing bytes are zero).
    bool LoadFile(const char* path);
    // Writes the contents to `path`: 0 written, 1 cannot be created, 2 write
    // error. The bytes go to a temporary file in the same folder that is
    // flushed to disk and renamed over `path` only when complete, so a failed
    // save leaves the old file as it was and no temporary file behind.
    int SaveFile(const char* path) const;

private:
    void FreeBuffer();

    int64_t position = 0;
    int64_t size = 0;
    int64_t capacity = 0;
    uint8_t* data = nullptr;
    BaseAllocator* allocator;
};
