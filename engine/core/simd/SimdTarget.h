#pragma once

// Marks one function to be compiled for AVX2, and nothing more (no fused
// multiply-add), whatever the engine's baseline; the rest of its file stays
// on the baseline. Both compilers honour a per-function target (clang
// ignores a file-wide target pragma), and an AVX2 instruction can then only
// come from a marked function: the wide paths call them only on a CPU that
// reports AVX2 (SimdWide::Enabled). Every function that touches 256-bit
// vectors carries the mark, also the small helpers and the call operators of
// the operation objects, so that they inline into one another.
#define DOVRIN_AVX2 __attribute__((target("avx2")))
