#pragma once

#include <cstdint>

// Reverse the byte order of `count` consecutive 8-byte values in place.
void SwapBytes64(void* values, int64_t count);
// Reverse the byte order of `count` consecutive 4-byte values in place.
void SwapBytes32(void* values, int64_t count);
// A 32-bit value read in little-endian file order, in host order.
uint32_t LittleEndian32(uint32_t value);
