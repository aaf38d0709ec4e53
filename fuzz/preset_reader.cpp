// Feeds arbitrary bytes to the .dfp reader.
#include <cstddef>
#include <cstdint>

#include "core/MemFile.h"
#include "core/StandardAllocator.h"
#include "noise/FilterPreset.h"
#include "noise/FilterPresetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemFile stream(&DefaultStandardAllocator);
    stream.Write(data, int64_t(size));
    stream.Seek(0, false);
    FilterPreset preset;
    ReadFilterPreset(preset, &stream);
    return 0;
}
