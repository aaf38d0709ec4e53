#pragma once

#include <cstdint>

// One 12-byte directory entry as stored: the three numbers in host order,
// the value field both as a host-order number and as its raw bytes in
// stream order (inline values are read from the bytes).
struct TiffDirEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t valueOrOffset = 0;
    uint8_t valueBytes[4] = {0, 0, 0, 0};
};
