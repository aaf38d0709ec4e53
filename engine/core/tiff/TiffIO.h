#pragma once

#include "core/tiff/TiffHandleIO.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Bits of TiffIO::flags.
struct TiffIOFlag {
    enum : uint32_t {
        FillOrderMsbToLsb = 0x1,
        FillOrderLsbToMsb = 0x2,
        FillOrderMask = 0x3,
        BeenWriting = 0x40,
        Swab = 0x80,
        NoBitReverse = 0x100,
        OwnsRawBuffer = 0x200,
        Tiled = 0x400,
        Mapped = 0x800,
        StripChop = 0x8000,
    };
};

// The state of one open stream, shared by a file object and the
// directories, images and codecs under it.
class TiffIO {
public:
    TiffIO();
    ~TiffIO();
    TiffIO(const TiffIO&) = delete;
    TiffIO& operator=(const TiffIO&) = delete;

    // Closes and deletes the handle. Safe to call more than once.
    void release();

    bool readOnly() const;
    bool writable() const;

    // Byte swapping to and from the stream's order; no-ops unless Swab.
    void swabShort(uint16_t& value) const;
    void swabLong(uint32_t& value) const;
    void swabShortArray(void* values, size_t n) const;
    void swabLongArray(void* values, size_t n) const;
    void swabDoubleArray(void* values, size_t n) const;

    // Checked access for the structure readers and writers: a short read,
    // a short write or a seek that lands elsewhere raises a TiffError
    // (ReadError, WriteError, SeekError), so no caller ever works on a
    // value that was not actually read.
    void seekTo(uint64_t position);
    void readExact(void* buffer, uint64_t n);
    void writeExact(const void* buffer, uint64_t n);
    uint16_t readShort();
    uint32_t readLong();

    std::unique_ptr<TiffHandleIO> handle;
    uint32_t flags;
    std::string name;
    int32_t mode;
    uint8_t bigEndian;
    int32_t fd;
    int64_t linkPosition;
};

// The open flags for a mode text ("r", "r+", "w...", "a..."). Raises
// OpenError for anything else.
int32_t parseOpenMode(const char* mode);

// Opens a file path with permissions 0666. Raises OpenError when it cannot.
std::unique_ptr<TiffIO> openTiffFile(const std::string& path, const char* mode);

// A stream for reading on a descriptor the caller opened. The stream owns
// `fd` from the call on and closes it on release, also when this raises
// (OpenError for a mode that writes or an invalid descriptor; 0 counts as
// invalid, being the handle's mark of a closed stream). `name` names the
// file in error texts.
std::unique_ptr<TiffIO> openTiffDescriptor(int fd, const std::string& name, const char* mode);

// A stream over a caller's buffer; capacity must lie in 0..INT32_MAX.
std::unique_ptr<TiffIO> openTiffMemory(uint8_t* buffer, int64_t capacity, int32_t mode, bool readOnlyBuffer);
