/*
 * Reverses the byte order of single values in place by shifts, and of arrays by exchanging bytes.
 * The array forms take a count of elements, not bytes.
 */
#include "core/tiff/TiffSwap.h"

#include <utility>

void swapBytes16(uint16_t& value)
{
    // The operands widen to int, so the cast drops the bits above 16: 0x1234 becomes 0x3412.
    value = static_cast<uint16_t>((value >> 8) | (value << 8));
}

void swapBytes32(uint32_t& value)
{
    // 0x11223344 becomes 0x44332211.
    value = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

void swapArray16(void* values, size_t n)
{
    auto* p = static_cast<uint8_t*>(values);
    for (size_t i = 0; i < n; ++i, p += 2)
        std::swap(p[0], p[1]);
}

void swapArray32(void* values, size_t n)
{
    auto* p = static_cast<uint8_t*>(values);
    for (size_t i = 0; i < n; ++i, p += 4) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
}

void swapArray64(void* values, size_t n)
{
    auto* p = static_cast<uint8_t*>(values);
    for (size_t i = 0; i < n; ++i, p += 8) {
        // Each half reversed, then the halves exchanged: a full reversal.
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
        std::swap(p[4], p[7]);
        std::swap(p[5], p[6]);
        // Bytes 1 2 3 4 5 6 7 8 are now 4 3 2 1 8 7 6 5, and this leaves 8 7 6 5 4 3 2 1.
        for (int k = 0; k < 4; ++k)
            std::swap(p[k], p[k + 4]);
    }
}
