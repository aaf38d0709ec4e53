#pragma once
// The floor of every block-dispersion tolerance: the dispersion of a fixed
// synthetic white-noise plane, computed once per process.

#include <cstdint>

#include "noise/profile/BlockDispersion.h"

class GrowingMemoryStack;
struct BandStatistics;

// 256 x 256 near-Gaussian white noise on 0..252: each sample the sum of the
// low six bits of four successive StepHash states from 0x12345678.
void FillSyntheticNoisePlane(float* plane);

// The 35 floors, computed on first use; safe to call from any thread (the
// first caller computes, the others wait for it).
const BlockDispersion& ReferenceDispersion();

// The RMS over half-overlapping 32 x 32 blocks of how each block's band
// ratios stray from the whole plane's, each entry at least floor's.
void MeasureBlockDispersionWithFloor(const float* plane, int64_t width, int64_t height, const BandStatistics& whole,
                                     const BlockDispersion& floor, BlockDispersion& out, GrowingMemoryStack* stack);
