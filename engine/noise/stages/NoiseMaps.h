#pragma once
// Noise-level maps: for every sample of each band of each working channel,
// the expected noise amplitude relative to the profile's band noise level,
// following the brightness of each colour.

#include <cstdint>

class FilterEngine;
class GrowingMemoryStack;

// red, green, blue (and the optional weight plane): level 0 of the tile, w x
// h, before any colour conversion. Each non-null output is a packed pyramid
// buffer for the tile's geometry; level i (i < bandCount) receives the map of
// band firstBand + i, levels beyond are untouched. Bands whose level cannot
// be halved any further (a side of 1) are left untouched too: the band
// filter does not split them off either.
void ComputeNoiseMaps(const FilterEngine& engine, const float* red, const float* green, const float* blue,
                      int64_t w, int64_t h, const float* weight, float* out0, float* out1, float* out2,
                      int64_t firstBand, int64_t bandCount, GrowingMemoryStack* stack);

// weights[j][k]: the share of source channel k's noise power in working
// channel j at band `band` (0..3), from the profile's colour space and
// band statistics. The CPU and GPU maps take the same weights.
void NoiseMapBandWeights(const FilterEngine& engine, int64_t band, float weights[3][3]);
// A working channel's relative noise level from the three source channels'
// relative levels, mixed by one row of those weights as the maps mix them.
float MixNoiseLevels(const float weights[3], const float levels[3]);
