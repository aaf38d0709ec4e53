#pragma once
// Measuring a plane's noise by band and direction mode into a
// BandStatistics record, the reduced measurement of the uniformity checks,
// and the percentile search both use.

#include <cstdint>

#include "noise/profile/BandStatistics.h"

class GrowingMemoryStack;

// bandCount: 4 for profiles, 2 for fine-tuning blocks. directionMode -1
// measures modes 0, 1 and 2, any other value only that mode. Planes under 8
// samples on a side are refused: every entry stays -1.
void MeasureBandStatistics(const float* plane, int64_t width, int64_t height, BandStatistics& statistics,
                           int64_t bandCount, int64_t directionMode, GrowingMemoryStack* stack);

// Entries 0-39 for the first bandCount bands, without extrapolation of small
// levels and without directional entries. Uses a scratch stack of its own.
void MeasureBandNoise(const float* plane, int64_t width, int64_t height, BandStatistics& statistics,
                      int64_t bandCount);

// A value v such that int(n x fraction) values are at or below it, or the
// last probe of the search. Values that are not all finite give 0 at once:
// the search steps from their RMS, which then has no meaning.
float FindQuantile(const float* values, int64_t n, float fraction);
