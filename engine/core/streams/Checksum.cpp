/*
 * Computes two unrelated 32-bit checksums, one over a counted byte range and one over
 * NUL-terminated text.
 */
#include "core/streams/Checksum.h"

namespace {

inline uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}

uint32_t ComputeChecksum(const void* bytes, int64_t count)
{
    uint32_t a = 0x8BF53910u;
    uint32_t b = 0x2C90FB3Du;
    // Null or negative input is treated as empty and yields the sum of the two seeds.
    if (bytes == nullptr || count < 0)
        count = 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    const int64_t groups = count / 8;
    for (int64_t g = 0; g < groups; ++g, p += 8) {
        const uint32_t w0 = LoadLE32(p);
        const uint32_t w1 = LoadLE32(p + 4);
        b += w1;
        // The order matters: `a` takes in the already updated `b`, and any reordering changes
        // stored checksums.
        a += w0 + b;
        a = a * 65537u + (b >> 16);
        b = (b + a) * 65537u + (a >> 16);
    }
    // The one to seven bytes left over are mixed in singly; 13 bytes make one group and five such
    // steps.
    for (int64_t i = 0; i < count % 8; ++i) {
        a = (a + b + p[i]) * 65537u + (b >> 16);
        b = (b + a) * 65537u + (a >> 16);
    }
    return a + b;
}

uint32_t StringChecksum(const char* text)
{
    uint32_t h = 0x00B7BEE9u;
    if (text == nullptr)
        return h;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s != 0; ++s) {
        h += *s;
        if (h == 0)
            h = 100;
        const uint32_t lo = h & 0xFFFFu;
        const uint32_t hi = h >> 16;
        uint32_t d = hi + lo;
        d = d + ((d & 0xFFu) << 8) + (lo >> 8);
        uint32_t a = lo + d;
        a = a + ((a & 0xFFu) << 8) + (d >> 8);
        d = d + a;
        d = d + ((d & 0xFFu) << 8) + (a >> 8);
        h = (a << 16) + d;
    }
    return h;
}
