#pragma once

#include <cstdint>

// The engine's dither noise: 16384 floats (64 rows of 256), multiples of
// 1/256 from -63/256 to 64/256, fixed at compile time and shared read-only by
// every thread. The dithered writers use it so that filtered floats go back
// to 8-bit and 16-bit samples without banding, and always the same way: the
// same input gives the same output on every run and on the GPU path.

constexpr int DitherTableSize = 16384;
constexpr int DitherRowLength = 256;

// One step of the engine's 32-bit pseudo-random sequence.
constexpr uint32_t DitherStep(uint32_t x)
{
    return ((((x + (x >> 16)) * 257u) + (x >> 24)) << 16) + (x >> 16);
}

// Seed of the table; entry k is drawn after 10 * (k + 1) steps.
constexpr uint32_t DitherTableSeed = 0x93F02C74u;
// Seed of the row offsets of the 8-bit writer and the dither bits of the
// 16-bit writer.
constexpr uint32_t DitherWriterSeed = 0x8C10FC91u;

// 16-byte aligned; its 65536 bytes are copied as they are to the GPU.
extern const float (&DitherTable)[DitherTableSize];
