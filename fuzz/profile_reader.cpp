// Feeds arbitrary bytes to the .dnp reader; whatever loads must decode its
// sample and save and load again.
#include <cstddef>
#include <cstdint>

#include "core/Image.h"
#include "core/MemFile.h"
#include "core/StandardAllocator.h"
#include "noise/NoiseProfile.h"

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
    return 0;
}
