#pragma once

#include <cstddef>
#include <cstdint>

// Unconditional byte reversal. The array forms work on bytes, so the values
// may sit at any alignment (strip rows handed in by callers often do not).
void swapBytes16(uint16_t& value);
void swapBytes32(uint32_t& value);
void swapArray16(void* values, size_t n);
void swapArray32(void* values, size_t n);
void swapArray64(void* values, size_t n);
