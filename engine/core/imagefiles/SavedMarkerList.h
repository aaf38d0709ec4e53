#pragma once

#include <cstdint>

struct jpeg_decompress_struct;
struct jpeg_compress_struct;

namespace Dovrin {

// One APPn or COM segment of a source JPEG, without its marker and length
// bytes.
struct SavedMarker {
    uint8_t* data = nullptr;  // owned, tagged allocation
    uint8_t code = 0;         // 0xE0..0xEF for APP0..APP15, 0xFE for COM
    uint32_t length = 0;      // 1..0xFFFD
};

// The segments of a source JPEG in file order, kept so that a saved JPEG
// carries them again. Entries 0..count-1 are in use; the rest are zero.
class SavedMarkerList {
public:
    static const int Capacity = 32;
    // The largest payload a segment can carry.
    static const uint32_t MaxLength = 0xFFFD;

    SavedMarker items[Capacity];
    int64_t count = 0;

    SavedMarkerList() = default;
    ~SavedMarkerList();
    SavedMarkerList(const SavedMarkerList&) = delete;
    SavedMarkerList& operator=(const SavedMarkerList&) = delete;

    // Frees every used entry and zeroes the list.
    void Clear();
    // Makes this list an independent copy of `other`.
    void Assign(const SavedMarkerList& other);
    // The first used entry with that code, or null.
    SavedMarker* Find(uint8_t code);
    // Replaces the payload of the first entry with that code, or appends a
    // new entry; false for an empty or oversized payload, a full list or a
    // refused allocation.
    bool Put(uint8_t code, const uint8_t* data, uint32_t length);
    // Copies the decoder's saved markers in file order, at most Capacity;
    // later segments are dropped.
    void Capture(jpeg_decompress_struct* decoder);
    // Writes the segments in list order into a started JPEG stream; the
    // source's JFIF segment gives way to the encoder's own, and an Adobe
    // segment is never copied.
    void WriteAll(jpeg_compress_struct* encoder) const;
};

}  // namespace Dovrin
