#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Hand-assembles TIFF structures byte by byte, in either byte order, for
// tests that must control every offset (including wrong ones).
class TiffBlock {
public:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        // The 4 bytes of the value field, already in stream order.
        uint8_t field[4];
    };

    explicit TiffBlock(bool bigEndian);

    // The 8-byte header at 0 ("II"/"MM", 42, first directory offset).
    void header(uint32_t firstOffset);

    // Value fields: a 32-bit number (a LONG or an offset), two 16-bit
    // numbers, or up to four bytes.
    Entry longEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) const;
    Entry shortEntry(uint16_t tag, uint16_t type, uint32_t count, uint16_t first, uint16_t second = 0) const;
    Entry byteEntry(uint16_t tag, uint16_t type, uint32_t count, const uint8_t* values, size_t n) const;

    size_t append(const void* data, size_t n);
    size_t append16(uint16_t value);
    size_t append32(uint32_t value);
    // Appends count, entries (as given, not sorted) and next offset; returns
    // where the directory starts.
    size_t appendDirectory(const std::vector<Entry>& entries, uint32_t next = 0);
    // The size a directory of n entries takes.
    static size_t directorySize(size_t n) { return 2 + 12 * n + 4; }

    void put16(size_t at, uint16_t value);
    void put32(size_t at, uint32_t value);
    uint16_t get16(size_t at) const;
    uint32_t get32(size_t at) const;

    std::vector<uint8_t> bytes;
    bool bigEndian;
};

// A valid EXIF-like structure: IFD0 with an 8 x 6 image of 3 x 8-bit samples
// in two strips (uncompressed or PackBits), XResolution, a DateTime text, an
// EXIF IFD holding a maker note (itself laid out as a small IFD), exposure
// time, a SubIFDs-free GPS IFD and an interoperability IFD, and a second main
// directory.
std::vector<uint8_t> makeSampleStructure(bool bigEndian, bool packBits);
