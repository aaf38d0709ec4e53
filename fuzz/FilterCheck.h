#pragma once
// What the profile and preset targets filter with whatever loads: a small
// fixed picture, a profile measured from a noisy area, and the check that
// every filtered sample is finite. Header-only: every fuzz/*.cpp is a
// program of its own.
#include <cmath>
#include <cstdint>

#include "core/image/Image.h"
#include "core/threads/ProcessorCount.h"
#include "noise/filter/FilterEngine.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/stages/FilterParams.h"

namespace fuzzcheck {

constexpr int64_t kSide = 40;

// Edges, a ramp and a pseudo-random grain, so that every band has
// something to filter.
inline const Image& Picture()
{
    static const Image* image = [] {
        Image* made = new Image;
        made->Allocate(kSide, kSide, BitDepthFloat, false, false, false);
        uint32_t state = 7;
        for (int c = 0; c < 3; ++c) {
            float* s = reinterpret_cast<float*>(made->plane[c]);
            for (int64_t i = 0; i < kSide * kSide; ++i) {
                state = state * 1664525u + 1013904223u;
                const int64_t x = i % kSide, y = i / kSide;
                s[i] = 20.0f + 4.0f * float(x) + ((x / 9 + y / 7) & 1 ? 60.0f : 0.0f) + 30.0f * float(c)
                       + float(state >> 24) / 16.0f;
            }
        }
        return made;
    }();
    return *image;
}

// A profile of the picture's own grain, for filtering with a fuzzed preset.
inline NoiseProfile& MeasuredProfile()
{
    static NoiseProfile* profile = [] {
        NoiseProfile* made = new NoiseProfile;
        FilterEngine engine;
        engine.SetProfile(made);
        engine.BuildProfile(Picture(), 1);
        return made;
    }();
    return *profile;
}

inline bool Finite(const Image& image)
{
    for (int c = 0; c < 3; ++c) {
        const float* s = reinterpret_cast<const float*>(image.plane[c]);
        for (int64_t i = 0; i < image.width * image.height; ++i)
            if (!std::isfinite(s[i]))
                return false;
    }
    return true;
}

// Filters the picture on one engine thread (the filter's own threads would
// cost more than the picture) and traps on a sample that is not finite.
inline void FilterMustStayFinite(NoiseProfile& profile, const FilterPreset& preset)
{
    WorkerThreadCount = 1;
    FilterEngine engine;
    engine.SetProfile(&profile);
    engine.SetFilterParams(&kDefaultFilterParams);
    engine.SetPreset(&preset);
    Image out;
    if (engine.Filter(Picture(), out, BitDepthFloat) && !Finite(out))
        __builtin_trap();
}

} // namespace fuzzcheck
