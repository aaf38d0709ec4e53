#pragma once
// One working channel's filter parameters, rebuilt before every run from a
// constant base block and the user's preset.

#include <cstdint>

struct FilterParams {
  float noiseLevel[4];    // per band (0 finest): factor on the profile's band noise level
  float reduction[4];     // per band: share of the detected noise removed (0 none, 1 all)
  float residualNoiseCap; // above 0: reduce more so that remaining noise stays below it
  float sharpening[4];    // per band: sharpening amount (0 none)
  uint8_t sharpenUnlimited;  // 1: sharpening not limited by the local energy
  uint8_t softDetailGate;    // 1: detail gate softened
  uint8_t wideEnergyGate;    // 1: the 9 x 9 local-energy gate applies
  uint8_t carryDirections;   // 1: direction confidence and indexes pass to the next finer band
  int64_t bandCount;         // bands filtered: 3 or 4
  int64_t directionMode;     // 0 none, 1 four directions, 2 eight directions
};

// The base block the applications hand to FilterEngine::SetFilterParams.
extern const FilterParams kDefaultFilterParams;
