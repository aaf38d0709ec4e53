#pragma once

#include <cstddef>
#include <cstdint>

// Reverses the bit order of every byte (bit 7 with bit 0, 6 with 1, ...),
// for strips stored least significant bit first (FillOrder 2).
void tiffReverseBits(uint8_t* data, size_t n);
uint8_t tiffReverseByte(uint8_t value);
