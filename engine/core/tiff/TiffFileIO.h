#pragma once

#include "core/tiff/TiffHandleIO.h"

class TiffIO;

// A stream on a POSIX file descriptor held by the owning TiffIO. Short
// counts and -1 are returned as they come; the callers judge them.
class TiffFileIO : public TiffHandleIO {
public:
    TiffFileIO(TiffIO* owner, int32_t* fd);
    ~TiffFileIO() override;

    int32_t read(void* buffer, int32_t n) override;
    int32_t write(const void* buffer, int32_t n) override;
    uint64_t seek(uint64_t offset, int32_t whence) override;
    uint64_t size() override;
    void close() override;
    uint64_t readLimit() override;

    TiffIO* owner;
    int32_t* fd;
};
