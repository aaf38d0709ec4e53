#pragma once

#include <cstdint>

// A profile's copy of its source image's EXIF block (a TIFF structure kept
// as bytes). Empty means data null and length 0. The bytes come from the
// memory manager and belong to the blob.
class ExifBlob
{
public:
    static constexpr uint32_t DataTag = 0x6E504501u;

    ExifBlob() = default;
    ExifBlob(const ExifBlob& other);
    ExifBlob& operator=(const ExifBlob& other);
    ~ExifBlob();

    // Frees the data; length 0.
    void Clear();
    // Frees the old data, then takes `length` uninitialised bytes; nothing is
    // allocated for 0.
    void Allocate(uint64_t length);
    // Frees the old data; copies the bytes when they are non-null and the
    // length is non-zero. The source may lie inside the blob's own data.
    void Assign(const uint8_t* bytes, uint64_t length);
    bool Empty() const { return length == 0; }

    // Writes the bytes unchanged as the file `path` (replaced only once the
    // new file is complete); nothing happens for an empty blob. Returns true
    // when the file was written or there was nothing to write.
    bool SaveToFile(const char* path) const;

    uint8_t* data = nullptr;
    uint64_t length = 0;
};
