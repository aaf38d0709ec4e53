// Feeds arbitrary bytes to the .dnp reader; whatever loads must decode its
// sample, save and load again, and filter a small picture to finite samples
// (a profile's numbers scale every noise threshold: a loaded profile that
// makes the filter produce NaN is a reader that let damage through).
#include <cstddef>
#include <cstdint>

#include "FilterCheck.h"
#include "core/image/Image.h"
#include "core/memory/StandardAllocator.h"
#include "core/streams/MemFile.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"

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
    fuzzcheck::FilterMustStayFinite(profile, FilterPreset::Default(profile.colourSpace));
    return 0;
}
