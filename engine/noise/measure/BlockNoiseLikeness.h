#pragma once
// Judging single 32 x 32 blocks against a profile, and turning the ratios
// collected per brightness bin into equalizer points.

#include <cstdint>

struct BandStatistics;
struct BlockDispersion;
struct EqPoint;
struct FineTuneBinList;

// 0..1: how far a block's statistics (two bands, direction mode 2) may be
// taken for the profile's noise. lo limits how much stronger its noise may
// be; hi widens the profile's stored block tolerances.
float BlockNoiseLikeness(const BandStatistics& block, const BandStatistics& profile,
                         const BlockDispersion& dispersion, float lo, float hi);

// 1 when no band-0/1 level or directional percentile of the block exceeds
// the profile's, else 0.
float BlockWithinProfile(const BandStatistics& block, const BandStatistics& profile);

// Sets the points of the bins with enough ratios (4 in mode 0, 8 in mode 1)
// to their medians and rescales the other measured or filled points by the
// mean change of the re-measured ones.
void FitBlockRatios(const FineTuneBinList* lists, EqPoint* points, int32_t mode);
