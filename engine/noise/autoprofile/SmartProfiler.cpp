/*
 * Prepares two candidate profiles for one image and copies the better one into the target. Run
 * announces the volumes, RunAutoProfile fills autoProfile and autoStatus, RunAutoMatch fills
 * matchedProfile and the match, load and rebuild results, and Decide picks from these. The engine
 * works on its current profile, so each path makes its own profile current first, and Run ends by
 * making the target current. The cancelled flag is read between steps and keeps a stopped run from
 * choosing.
 */
#include "noise/autoprofile/SmartProfiler.h"

#include <cmath>

#include "core/imagefiles/ImageIO.h"
#include "core/text/PresetProfileMessages.h"
#include "core/text/TextRoutines.h"
#include "noise/autoprofile/ProfileRebuild.h"
#include "noise/filter/FilterEngine.h"
#include "noise/match/ProfileMatchErrorText.h"
#include "noise/match/ProfileMatcher.h"

namespace {

// A profile from an area that is not uniform counts as usable here, though Decide takes it only
// when matching failed.
bool AutoUsable(int32_t status)
{
    return status == SmartProfiler::AutoBuilt || status == SmartProfiler::AutoSmallArea
           || status == SmartProfiler::AutoNotUniform;
}

} // namespace

SmartProfiler::SmartProfiler(FilterEngine& engine, NoiseProfile& target, const Dovrin::ImageIO& image, int32_t kind,
                             const MatchingPriorities& priorities, const std::string& imagePath,
                             const std::string& matchingFolder, bool matchInImageFolder)
    : engine(&engine),
      target(&target),
      autoProfile(target),
      matchedProfile(target),
      image(&image),
      imagePath(imagePath),
      kind(kind),
      priorities(priorities),
      matchInImageFolder(matchInImageFolder ? 1 : 0),
      matcher(&SharedProfileMatcher())
{
    if (matchInImageFolder) {
        std::string fileName;
        Dovrin::SplitPath(imagePath, matchFolder, fileName);
    } else {
        matchFolder = matchingFolder;
    }
}

SmartProfiler::~SmartProfiler() = default;

void SmartProfiler::OnStart(int64_t) {}

void SmartProfiler::OnStageBegin(int64_t) {}

void SmartProfiler::OnStageEnd() {}

void SmartProfiler::Cancel()
{
    // This flag stays set for the rest of the run, while an engine step may clear the engine's own
    // request when it starts, as RebuildProfile does. The checks between steps therefore read this
    // one.
    cancelled.store(1);
    engine->Cancel();
}

SmartProfiler::Choice SmartProfiler::Decide(int32_t kind, int32_t autoStatus, bool matchFailed, float mismatch)
{
    if (matchFailed)
        return AutoUsable(autoStatus) ? ChooseAutoProfile : ChooseNothing;
    // The match is known to be good here, so it wins over a missing or doubtful auto profile
    // whatever the kind.
    if (autoStatus == AutoFailed || autoStatus == AutoNoArea || autoStatus == AutoNotUniform)
        return ChooseMatchedProfile;
    if (autoStatus != AutoBuilt && autoStatus != AutoSmallArea)
        return ChooseNothing;
    switch (kind) {
    case 0:
        // A mismatch of 0.3 keeps the matched profile and 0.5 goes to the auto profile. The
        // negated test sends NaN to the auto profile as well. An auto profile from a small area
        // loses to the match without a look at the mismatch.
        return autoStatus == AutoBuilt && !(mismatch < MismatchLimit) ? ChooseAutoProfile : ChooseMatchedProfile;
    case 1:
        return autoStatus == AutoBuilt ? ChooseAutoProfile : ChooseMatchedProfile;
    case 2:
        return ChooseMatchedProfile;
    default:
        return ChooseNothing;
    }
}

void SmartProfiler::RunAutoProfile(int64_t searchVolume, int64_t tuneVolume)
{
    engine->SetProfile(&autoProfile);
    OnStageBegin(searchVolume);
    int64_t x = 0, y = 0, w = 0, h = 0;
    if (image->width < MinAutoSide || image->height < MinAutoSide) {
        autoStatus = AutoNoArea;
    } else {
        const int32_t search = engine->FindUniformArea(*image, 0, x, y, w, h);
        if (search == 1) {
            autoStatus = AutoNoArea;
        } else {
            Image areaImage;
            if (!image->CopyRect(x, y, w, h, areaImage, image->bitDepth)) {
                autoStatus = AutoFailed;
            } else if (engine->BuildProfile(areaImage, 1) == 1) {
                // Search result 3 means not uniform and 2 a small area; both still give a built
                // profile, but with less weight in Decide.
                autoStatus = search == 3 ? AutoNotUniform : search == 2 ? AutoSmallArea : AutoBuilt;
            } else {
                // A build ended by a cancel is not recorded as a failure; the Cancelled checks
                // that follow keep its profile from being used.
                autoStatus = Cancelled() ? AutoBuilt : AutoFailed;
            }
        }
    }
    // The area keeps its -1 values unless a usable profile came from it.
    if (!Cancelled() && AutoUsable(autoStatus)) {
        area[0] = x;
        area[1] = y;
        area[2] = w;
        area[3] = h;
        autoProfile.sourceFingerprint = image->contentFingerprint;
    }
    OnStageEnd();

    OnStageBegin(tuneVolume);
    if (AutoUsable(autoStatus) && !Cancelled()) {
        // Tuning runs before LimitProfileToNoise, so the limit is applied to the tuned profile.
        const uint8_t tuned = engine->AutoFineTune(*image, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!tuned && !Cancelled())
            autoStatus = AutoFailed;
        // A profile read from texture rather than noise is lowered to the
        // image's own noise and counts as one from an area that is not
        // uniform.
        else if (tuned && engine->LimitProfileToNoise(*image) == 1 && autoStatus != AutoNotUniform)
            autoStatus = AutoNotUniform;
    }
    OnStageEnd();
}

void SmartProfiler::RunAutoMatch(int64_t matchVolume)
{
    OnStageBegin(matchVolume);
    if (!Cancelled()) {
        // RebuildProfile measures the engine's current profile again, so the matched one must be
        // current before it is loaded and rebuilt.
        engine->SetProfile(&matchedProfile);
        // An image without a file (pasted) has no folder of its own: there
        // are no profiles to match, where an empty folder would scan the
        // working folder.
        if (matchInImageFolder != 0 && imagePath.empty())
            matchStatus = ProfileMatcher::NoProfilesInFolder;
        else
            matchStatus = matcher->FindMatchingProfile(priorities, *image, matchInImageFolder != 0, matchFolder,
                                                       matchedPath);
        if (matchStatus != 0 || Cancelled()) {
            message = ProfileMatchErrorText(imagePath, matchFolder, matchStatus, image);
        } else {
            bool needsRebuild = false;
            loadStatus = matchedProfile.Load(matchedPath.c_str(), needsRebuild);
            if (loadStatus != 0)
                message = Dovrin::ProfileLoadErrorText(matchedPath, loadStatus);
            else if (!Cancelled() && needsRebuild)
                rebuildFailed = engine->RebuildProfile() != RebuildDone ? 1 : 0;
        }
    }
    OnStageEnd();
}

bool SmartProfiler::Run()
{
    const int64_t searchVolume = engine->AreaSearchVolume(*image);
    const int64_t tuneVolume = engine->AutoFineTuneVolume(*image);
    // The search volume of 48 gives 2 units for matching.
    const int64_t matchVolume = int64_t(double(searchVolume) * 0.05);
    // Tuning is counted twice, once for each candidate. The last stage is begun and ended even
    // when the auto profile wins and nothing is left to tune, so the stages still add up to this
    // total.
    OnStart(searchVolume + 2 * tuneVolume + matchVolume);

    RunAutoProfile(searchVolume, tuneVolume);
    RunAutoMatch(matchVolume);

    Choice choice = ChooseNothing;
    if (!Cancelled()) {
        const bool matchFailed = matchStatus != 0 || loadStatus != 0 || rebuildFailed != 0;
        float mismatch = 0.0f;
        // The comparison is made only in the case where Decide reads it; elsewhere mismatch stays
        // 0 and has no effect.
        if (!matchFailed && kind == 0 && autoStatus == AutoBuilt)
            mismatch = matchedProfile.Mismatch(autoProfile);
        choice = Decide(kind, autoStatus, matchFailed, mismatch);
    }
    useAutoProfile = choice == ChooseAutoProfile ? 1 : 0;

    OnStageBegin(tuneVolume);
    bool chosen = false;
    // The auto profile was already tuned in RunAutoProfile, so a copy is enough.
    if (choice == ChooseAutoProfile) {
        *target = autoProfile;
        chosen = true;
    } else if (choice == ChooseMatchedProfile) {
        engine->SetProfile(&matchedProfile);
        // The matched profile is tuned only once it has won. If tuning fails there is no fall back
        // to the auto profile, and the target is not written.
        const uint8_t tuned = engine->AutoFineTune(*image, 1, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (tuned && !Cancelled()) {
            *target = matchedProfile;
            chosen = true;
        }
    }
    OnStageEnd();
    // A cancelled run ends without a choice but is not marked as failed.
    if (!chosen && !Cancelled())
        failed = 1;
    // Done on every outcome, because both candidates are members that end with this object and the
    // engine must not go on using them.
    engine->SetProfile(target);
    return chosen;
}
