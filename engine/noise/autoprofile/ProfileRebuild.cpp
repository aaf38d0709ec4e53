#include "noise/autoprofile/ProfileRebuild.h"

#include <algorithm>

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/NoiseProfile.h"

int32_t FilterEngine::RebuildProfile()
{
    ClearCancel();
    if (profile == nullptr || !profile->hasSample)
        return RebuildSampleUnusable;
    if (profile->sampleWidth < MinRebuildSampleSide || profile->sampleHeight < MinRebuildSampleSide)
        return RebuildSampleUnusable;

    // No plane of a real sample codes to nothing, though decoding nothing
    // reports no error.
    for (int c = 0; c < NoiseProfile::ChannelCount; ++c)
        if (profile->samplePlane[c] == nullptr || profile->samplePlaneSize[c] <= 0)
            return RebuildSampleUnusable;
    // A damaged plane decodes to zeros from the damage on; measuring that
    // would store a profile of a black stripe, so it is refused instead.
    Image sample;
    if (!profile->DecodeSampleImage(sample))
        return RebuildSampleUnusable;
    const int64_t w = std::min<int64_t>(sample.width, RebuildAreaSide);
    const int64_t h = std::min<int64_t>(sample.height, RebuildAreaSide);
    Image area;
    if (!sample.CopyRect(0, 0, w, h, area, BitDepth8))
        return RebuildSampleUnusable;
    sample.Free();
    return BuildProfile(area, 0);
}
