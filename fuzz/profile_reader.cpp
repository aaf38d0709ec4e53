// Feeds arbitrary bytes to the .dnp reader; whatever loads must decode its
// sample, save and load again, and filter a small picture to finite samples
// (a profile's numbers scale every noise threshold: a loaded profile that
// makes the filter produce NaN is a reader that let damage through).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/Image.h"
#include "core/MemFile.h"
#include "core/ProcessorCount.h"
#include "core/StandardAllocator.h"
#include "noise/FilterEngine.h"
#include "noise/FilterParams.h"
#include "noise/FilterPreset.h"
#include "noise/NoiseProfile.h"

namespace {

constexpr int64_t kSide = 40;

// A fixed picture with edges, a ramp and a pseudo-random grain, so that
// every band has something to filter.
const Image& Picture()
{
    static const Image* image = [] {
        Image* made = new Image;
        Image& p = *made;
        p.Allocate(kSide, kSide, BitDepthFloat, false, false, false);
        uint32_t state = 7;
        for (int c = 0; c < 3; ++c) {
            float* s = reinterpret_cast<float*>(p.plane[c]);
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

bool Finite(const Image& image)
{
    for (int c = 0; c < 3; ++c) {
        const float* s = reinterpret_cast<const float*>(image.plane[c]);
        for (int64_t i = 0; i < image.width * image.height; ++i)
            if (!std::isfinite(s[i]))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemFile stream(&DefaultStandardAllocator);
    stream.Write(data, int64_t(size));
    stream.Seek(0, false);
    NoiseProfile profile;
    bool rebuild = false;
    if (profile.ReadFrom(stream, rebuild) != 0)
        return 0;
    Image image;
    profile.DecodeSampleImage(image);
    MemFile again(&DefaultStandardAllocator);
    profile.WriteTo(again, true);
    again.Seek(0, false);
    NoiseProfile reloaded;
    if (reloaded.ReadFrom(again, rebuild) != 0)
        __builtin_trap();

    // One engine thread: the filter's own threads would cost more than
    // the picture.
    WorkerThreadCount = 1;
    const FilterPreset preset = FilterPreset::Default(profile.colourSpace);
    FilterEngine engine;
    engine.SetProfile(&profile);
    engine.SetFilterParams(&kDefaultFilterParams);
    engine.SetPreset(&preset);
    Image out;
    if (engine.Filter(Picture(), out, BitDepthFloat) && !Finite(out))
        __builtin_trap();
    return 0;
}
