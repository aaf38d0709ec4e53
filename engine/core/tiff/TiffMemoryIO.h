#pragma once

#include "core/tiff/TiffHandleIO.h"

class TiffIO;

// A stream over a caller's fixed buffer. It never grows: any access that
// would leave [0, capacity) raises a TiffError, so a truncated EXIF block
// ends its reader with an error rather than with a short read.
class TiffMemoryIO : public TiffHandleIO {
public:
    TiffMemoryIO(TiffIO* owner, uint8_t* buffer, int32_t capacity, bool readOnly);
    ~TiffMemoryIO() override;

    int32_t read(void* buffer, int32_t n) override;
    int32_t write(const void* buffer, int32_t n) override;
    uint64_t seek(uint64_t offset, int32_t whence) override;
    // The high-water mark of writes: the length of a structure written here.
    uint64_t size() override;
    void close() override;
    uint64_t readLimit() override;

    TiffIO* owner;
    uint8_t* buffer;
    int32_t capacity;
    int32_t end;
    int64_t position;
    // Set for buffers the caller handed in as constant data.
    bool readOnly;
};
