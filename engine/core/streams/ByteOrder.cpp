/*
 * Reverses byte order in place for arrays of 4- and 8-byte values, and converts single
 * little-endian values to host order.
 */
#include "core/streams/ByteOrder.h"

#include <cstring>

// memcpy keeps the routines valid for unaligned buffers (file fields).
void SwapBytes64(void* values, int64_t count)
{
    uint8_t* p = static_cast<uint8_t*>(values);
    for (int64_t i = 0; i < count; ++i, p += 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        // Swapping is unconditional, whatever the host order, so a second call restores the
        // original values.
        v = __builtin_bswap64(v);
        std::memcpy(p, &v, 8);
    }
}

void SwapBytes32(void* values, int64_t count)
{
    uint8_t* p = static_cast<uint8_t*>(values);
    for (int64_t i = 0; i < count; ++i, p += 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = __builtin_bswap32(v);
        std::memcpy(p, &v, 4);
    }
}

uint32_t LittleEndian32(uint32_t value)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap32(value);
#else
    return value;
#endif
}
