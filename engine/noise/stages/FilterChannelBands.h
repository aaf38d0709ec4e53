#pragma once
// Removes noise from one working channel of one tile: splits it into 3 or 4
// frequency bands, cleans each band from the coarsest to the finest and
// adds the corrections, carried back up the pyramid, to the input.

#include <cstdint>

#include "noise/profile/BandStatistics.h"
#include "noise/stages/FilterParams.h"
#include "noise/stages/PyramidGeometry.h"

class GrowingMemoryStack;

// Planes smaller than this on either side are not filtered (the output is a
// copy of the input) and not measured: their local windows would reach
// beyond the plane.
constexpr int64_t kMinPlaneSide = 8;

// input and output: distinct w x h planes. noiseMaps: the channel's packed
// noise-map pyramid (levels 0 .. bandCount - 1). Only the kept area of the
// output is defined on return. bandImages, when given, receives bandCount
// planes of w x h: 4 x filtered band k + 127.5, doubled back to full size.
void FilterChannelBands(const float* input, float* output, const float* noiseMaps, int64_t w, int64_t h,
                        const KeptArea& keptArea, const FilterParams& params, const BandStatistics& statistics,
                        float* bandImages, GrowingMemoryStack* stack);

// The same decomposition without filtering, for the frequency view: each
// non-null output (w x h) receives 4 x band k + 127.5 for k = 0, 1, 2.
void ComputeBandImages(const float* plane, float* band0, float* band1, float* band2, int64_t w, int64_t h);

// Number of leading bands of a w x h plane whose next level is not empty,
// at most bandCount: the bands that can be split off at all.
int64_t UsableBandCount(const PyramidGeometry& geometry, int64_t bandCount);

// Splits x (level k of geometry, width[k] x height[k]) into band k (written
// at band) and the halved low-pass plane (written at next). blur and up are
// scratch planes of level k's size.
void SplitBand(const PyramidGeometry& geometry, int64_t k, const float* x, float* band, float* next, float* blur,
               float* up);
