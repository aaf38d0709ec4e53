#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "noise/match/MatchingPriority.h"
#include "noise/profile/NoiseProfile.h"

class FilterEngine;
class ProfileMatcher;

namespace Dovrin {
class ImageIO;
}

// Smart Profile: prepares a noise profile for one image in two ways, Auto
// Profile (build one from a uniform area of the image and fine-tune it on
// the image) and Auto Match (pick a stored profile, load it, rebuild it when
// it is of an older format, fine-tune it on the image), and writes the
// better one into the caller's profile. One object serves one image and one
// run. The desktop application runs a subclass whose callbacks report
// progress; the command-line program runs this class as it is.
class SmartProfiler
{
public:
    // What the decision picks.
    enum Choice : int32_t { ChooseNothing = 0, ChooseAutoProfile = 1, ChooseMatchedProfile = 2 };

    // autoStatus values.
    static constexpr int32_t AutoBuilt = 0;
    static constexpr int32_t AutoFailed = 1;
    static constexpr int32_t AutoNoArea = 2;
    static constexpr int32_t AutoSmallArea = 3;
    static constexpr int32_t AutoNotUniform = 4;
    // Images below this side in either direction get no Auto Profile.
    static constexpr int64_t MinAutoSide = 128;
    // A matched profile whose mismatch against the auto profile reaches this
    // counts as not fitting the image.
    static constexpr float MismatchLimit = 0.5f;

    // `target` receives the result; `autoProfile` and `matchedProfile` start
    // as copies of it. With `matchInImageFolder` the profiles are searched in
    // the image's own folder and any profile there is accepted.
    SmartProfiler(FilterEngine& engine, NoiseProfile& target, const Dovrin::ImageIO& image, int32_t kind,
                  const MatchingPriorities& priorities, const std::string& imagePath,
                  const std::string& matchingFolder, bool matchInImageFolder);
    SmartProfiler(const SmartProfiler&) = delete;
    SmartProfiler& operator=(const SmartProfiler&) = delete;

    // Progress: the total volume once, then each stage's volume at its
    // start and its end. The base versions do nothing.
    virtual void OnStart(int64_t totalVolume);
    virtual void OnStageBegin(int64_t stageVolume);
    virtual void OnStageEnd();
    virtual ~SmartProfiler();

    // True when a profile was chosen and written into the target; the target
    // is then also the engine's profile.
    virtual bool Run();

    // Stops the run from any thread: the engine step in progress ends and no
    // profile is chosen.
    void Cancel();

    // The decision once both ways have run: `matchFailed` when the match,
    // the load or the rebuild failed; `mismatch` is consulted only for kind 0
    // with a good auto profile.
    static Choice Decide(int32_t kind, int32_t autoStatus, bool matchFailed, float mismatch);

    // Matching uses the process's matcher; tests may give another.
    void SetMatcher(ProfileMatcher& other) { matcher = &other; }

    FilterEngine* engine;
    NoiseProfile* target;
    NoiseProfile autoProfile;
    NoiseProfile matchedProfile;
    const Dovrin::ImageIO* image;
    std::string imagePath;
    int32_t kind;
    MatchingPriorities priorities;
    std::string matchFolder;
    uint8_t matchInImageFolder;
    std::atomic<uint8_t> cancelled{0};
    uint8_t useAutoProfile = 0;
    std::string matchedPath;
    uint8_t failed = 0;
    int64_t area[4] = {-1, -1, -1, -1};  // x, y, width, height
    int32_t autoStatus = 0;
    int32_t matchStatus = 0;
    int32_t loadStatus = 0;
    uint8_t rebuildFailed = 0;
    std::string message;

private:
    bool Cancelled() const { return cancelled.load() != 0; }
    void RunAutoProfile(int64_t searchVolume, int64_t tuneVolume);
    void RunAutoMatch(int64_t matchVolume);

    ProfileMatcher* matcher;
};
