#pragma once

#include <cstdint>

// Results of FilterEngine::RebuildProfile, which measures the engine's
// current profile again from the sample image stored with it, for profiles
// loaded from an older file format: the analysis block becomes the current
// layout, the sample becomes the measured area, and the equalizer, texts and
// EXIF copy stay as loaded. Anything but RebuildDone leaves the profile as it
// was loaded (hasProfile 0).
constexpr int32_t RebuildDone = 1;
constexpr int32_t RebuildCancelled = 0;
// The stored sample cannot be measured: missing, damaged (a coded plane
// does not decode cleanly) or smaller than the finest analysis band.
constexpr int32_t RebuildSampleUnusable = -1;

// The smallest sample side a rebuild measures: below it no band of the
// analysis fits and the "rebuilt" profile would hold no measurement at all.
constexpr int32_t MinRebuildSampleSide = 16;
// A rebuild measures at most the top-left square of this side, the largest
// area Auto Profile ever builds from.
constexpr int32_t RebuildAreaSide = 256;
