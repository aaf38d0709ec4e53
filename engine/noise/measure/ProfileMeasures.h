#pragma once
// Numbers that summarise a measured area or a profile: how purely
// noise-like a channel's measurement is, and which channels of each colour
// space are luminance-like. The profile's own measures are members of
// NoiseProfile (ProfileMeasures.cpp).

#include <cstdint>

struct BandStatistics;

// Per colour-space index and channel: 1 luminance-like, 0 chroma.
extern const uint8_t LumaChannelFlags[3][3];

// 0..1: the product of soft tests on bands 1-3 (band 0 is not judged): the
// spread of the local noise level must fall with scale, and the 99th
// percentile stay within about 2.5 (luma) or 5 (chroma) times the mean.
float ProfileUniformity(const BandStatistics& statistics, uint8_t luma);

// A chroma channel's uniformity counts half: 0.5 u + 0.5.
inline float MappedUniformity(float u, uint8_t luma) { return luma != 0 ? u : 0.5f * u + 0.5f; }
