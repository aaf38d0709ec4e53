#pragma once
// Noise suppression and sharpening of one frequency band of one channel.

#include <cstdint>

#include "noise/profile/BandStatistics.h"
#include "noise/stages/FilterParams.h"
#include "noise/stages/LineMeanFilter.h"

class GrowingMemoryStack;

// Works in noise units: the band B is divided by its noise-level map N, so
// that pure noise has the local energy the profile's statistics S predict;
// every decision is a soft gate between energy at the noise level (noise)
// and energy well above it (detail). Q receives the correction to add to B,
// in band units. All planes are compact cols x rows; C (confidence) and J
// (direction indexes) carry the directional analysis from a coarser band to
// this one and on to the next finer one when params.carryDirections is 1.
// The slanted directional means follow the lines of the level's whole plane
// that `phase` places these planes in.
void FilterBand(const float* B, float* Q, const float* N, int64_t cols, int64_t rows, int64_t k,
                const FilterParams& params, const BandStatistics& S, float* C, uint8_t* J,
                GrowingMemoryStack* stack, LinePhase phase = LinePhase{});

// clamp(2.5 - 2 x / t, 0, 1): 1 up to 0.75 t, 0 from 1.25 t, linear between.
void NoiseGate(const float* x, float* dst, int64_t n, float t);
