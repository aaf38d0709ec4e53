#pragma once
// Per-pixel weights that say whether the difference between two frames is
// explained by noise (1) or by real change such as motion (0), computed
// from a difference plane with the band machinery of the filter: the full
// gate for working channel 0 through all bands, the coarse gate for the
// colour channels at 1/8 scale.

#include <cstdint>

#include "noise/profile/BandStatistics.h"

class GrowingMemoryStack;

// The gate of one band (k = 0..3) of width x height: 1 where the band's
// local energy in noise units stays within the band's noise threshold.
// directionMode 1 or 2 adds the directional test of the band filter. A
// band whose threshold was never measured gets gate 0 (nothing can be told
// apart from noise).
void FrameDifferenceBandGate(const float* band, float* gate, const float* noise, int64_t width, int64_t height,
                             float value, int64_t k, const BandStatistics& statistics, int64_t directionMode,
                             GrowingMemoryStack* stack);

// D: w x h difference plane; noiseMaps: the packed noise-map pyramid of
// channel 0 for a w x h plane (levels 0..3); weight receives w x h values.
// A plane too small to split off three bands gets weight 0.
void ComputeFrameDifferenceGate(const float* D, const float* noiseMaps, float* weight, int64_t w, int64_t h,
                                float value, const BandStatistics& statistics, int64_t directionMode,
                                GrowingMemoryStack* stack);

// The colour channels' gate: D halved three times, gated against the 99th
// percentile of band 3's local RMS, doubled back to w x h.
void ComputeCoarseDifferenceGate(const float* D, float* weight, int64_t w, int64_t h, const BandStatistics& statistics,
                                 float value, GrowingMemoryStack* stack);
