// Feeds arbitrary bytes to the .dfp reader; whatever loads must filter a
// small picture to finite samples with a measured profile.
#include <cstddef>
#include <cstdint>

#include "FilterCheck.h"
#include "core/memory/StandardAllocator.h"
#include "core/streams/MemFile.h"
#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemFile stream(&DefaultStandardAllocator);
    stream.Write(data, int64_t(size));
    stream.Seek(0, false);
    FilterPreset preset;
    if (ReadFilterPreset(preset, &stream) != 0)
        return 0;
    fuzzcheck::FilterMustStayFinite(fuzzcheck::MeasuredProfile(), preset);
    return 0;
}
