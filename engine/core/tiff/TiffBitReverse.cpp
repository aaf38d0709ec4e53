/*
 * Fills a 256-entry table once during static initialisation, so that both functions need a single
 * lookup for each byte.
 */
#include "core/tiff/TiffBitReverse.h"

namespace {

struct ReverseTable {
    uint8_t bytes[256];
    ReverseTable()
    {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            // Bit k moves to bit 7 - k: 0x06 becomes 0x60.
            for (int bit = 0; bit < 8; ++bit)
                if (i & (1 << bit))
                    r |= 0x80 >> bit;
            bytes[i] = static_cast<uint8_t>(r);
        }
    }
};

const ReverseTable table;

} // namespace

uint8_t tiffReverseByte(uint8_t value)
{
    return table.bytes[value];
}

void tiffReverseBits(uint8_t* data, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        data[i] = table.bytes[data[i]];
}
