/*
 * Runs the area search, the build and the fine-tuning in turn on the engine's current profile,
 * which the caller must have set. The first step that fails or is stopped decides the returned
 * status.
 */
#include "noise/autoprofile/TargetProfileBuild.h"

#include "core/image/Image.h"
#include "noise/filter/FilterEngine.h"

namespace Dovrin {

TargetProfileStatus BuildTargetProfile(FilterEngine& engine, const Image& image, const TargetProfileHooks& hooks)
{
    auto stopped = [&hooks] { return hooks.stopRequested && hooks.stopRequested(); };

    int64_t x = 0, y = 0, w = 0, h = 0;
    const int32_t area = engine.FindUniformArea(image, 1, x, y, w, h);
    // The stop is tested before the step's own result, so a search cut short reports a cancel and
    // not a missing area.
    if (stopped())
        return TargetCancelled;
    if (area == 1)
        return TargetNoUniformArea;
    if (hooks.areaFound)
        hooks.areaFound(area);

    bool built = false;
    {
        // The cut-out ends with this block, before tuning starts on the whole shot.
        Image areaImage;
        built = image.CopyRect(x, y, w, h, areaImage, image.bitDepth) && engine.BuildProfile(areaImage, 1) == 1;
    }
    if (stopped())
        return TargetCancelled;
    if (!built)
        return TargetBuildFailed;

    const bool tuned = engine.AutoFineTune(image, 0, nullptr, nullptr, nullptr, nullptr, nullptr) != 0;
    if (stopped())
        return TargetCancelled;
    if (!tuned)
        return TargetFineTuneFailed;
    engine.profile->sourceFingerprint = image.contentFingerprint;
    return TargetProfileBuilt;
}

} // namespace Dovrin
