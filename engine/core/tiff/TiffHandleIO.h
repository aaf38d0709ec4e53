#pragma once

#include <cstdint>

// A byte stream under a TIFF structure: a file descriptor or a caller's
// memory buffer.
class TiffHandleIO {
public:
    virtual ~TiffHandleIO();

    // Reads up to n bytes at the current position and advances it.
    virtual int32_t read(void* buffer, int32_t n) = 0;
    // Writes n bytes at the current position and advances it.
    virtual int32_t write(const void* buffer, int32_t n) = 0;
    // whence 0 from the start, 1 from the current position, 2 the end.
    virtual uint64_t seek(uint64_t offset, int32_t whence) = 0;
    virtual uint64_t size() = 0;
    virtual void close() = 0;
    // The most bytes any read can ever deliver: the capacity of a memory
    // buffer (whose size() only counts what was written), the length of a
    // file. Readers compare lengths and offsets from the data against it
    // before they allocate or seek.
    virtual uint64_t readLimit() = 0;
};
