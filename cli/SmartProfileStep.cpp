/*
 * Runs SmartProfiler on one image and turns its outcome into an error or warnings on the runner. A
 * failed run gives false; doubts about the quality of the result only warn and still give true.
 */
#include "SmartProfileStep.h"

#include "BatchRunner.h"
#include "CommandLineOptions.h"
#include "FilterRun.h"
#include "core/imagefiles/ImageIO.h"
#include "noise/autoprofile/SmartProfiler.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/NoiseProfile.h"

namespace Dovrin {

bool SmartProfileImage(BatchRunner& runner, FilterEngine& engine, NoiseProfile& profile, const ImageIO& image,
                       const std::string& path)
{
    const CommandLineOptions& o = runner.options;
    SmartProfiler profiler(engine, profile, image, o.smartKind, PrioritiesOf(o), path, o.matchingFolder,
                           o.matchFromImageFolder);
    if (!profiler.Run()) {
        ReportError(runner, "Smart profile failed.");
        return false;
    }
    // When a matched profile was chosen, nothing is reported.
    if (profiler.useAutoProfile) {
        // Any one of the three signs marks the match as failed, but the warning also needs a
        // message text.
        const bool matchFailed = profiler.matchStatus != 0 || profiler.loadStatus != 0 || profiler.rebuildFailed;
        if (matchFailed && !profiler.message.empty())
            ReportWarning(runner, profiler.message);
        // Status 4 means no uniform area and 3 only a small one; at most one of these warnings
        // follows.
        if (profiler.autoStatus == 4)
            ReportWarning(runner, "Smart profile could not automatically find a uniform area.\nProfile quality may be low.");
        else if (profiler.autoStatus == 3)
            ReportWarning(runner, "Smart profile could only find a small uniform area automatically.\nProfile quality may be low.");
    }
    return true;
}

} // namespace Dovrin
