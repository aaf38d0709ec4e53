#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/exif/ExifSummary.h"
#include "core/threads/DVCriticalSectionChecked.h"
#include "noise/match/MatchingPriority.h"
#include "noise/match/ProfileInfo.h"

class MemFile;
class NoiseProfile;

namespace Dovrin {
class ImageIO;
}

// Auto Match: picks, for an image, the stored device noise profile whose
// source image was shot under the most similar conditions. Every ".dnp" file
// under the matching folder is kept in a cache together with the EXIF
// summary of the image it was built from, so that a match loads only the
// files that changed since the last one. The desktop application keeps the
// cache between runs in its "dnpcache" file (WriteTo / ReadFrom).
//
// One instance serves the whole process, and the desktop application uses it
// from its main thread (Auto Match on a page) and from an engine thread
// (Smart Profile) at the same time: every public operation holds the
// matcher's critical section for its whole run.
class ProfileMatcher
{
public:
    // FindMatchingProfile results.
    static constexpr int32_t MatchFound = 0;
    static constexpr int32_t NoMatchingProfile = 1;
    static constexpr int32_t NoProfilesInFolder = 4;

    // Cache file version.
    static constexpr uint16_t CacheVersion = 1;
    // With at least this many cached profiles a match only checks the folder
    // stamps before deciding to rescan.
    static constexpr size_t FullScanLimit = 100;
    // How often one match may search: a chosen file whose stamp keeps
    // changing (a profile being rewritten over and over) would otherwise
    // make the search rescan for ever.
    static constexpr int MaxSearchPasses = 4;

    ProfileMatcher();
    virtual ~ProfileMatcher();
    ProfileMatcher(const ProfileMatcher&) = delete;
    ProfileMatcher& operator=(const ProfileMatcher&) = delete;

    // Picks the best profile under `folder` (searched recursively) for the
    // image, by its EXIF summary and content fingerprint. Returns MatchFound
    // with the path in `profilePath`, NoMatchingProfile, or
    // NoProfilesInFolder; `profilePath` is emptied first. With `acceptAny`
    // and no acceptable profile, the first cached profile is taken.
    int32_t FindMatchingProfile(const MatchingPriorities& priorities, const Dovrin::ImageIO& image, bool acceptAny,
                                const std::string& folder, std::string& profilePath);

    // How well `profile` fits an image: 1 when it was built from this very
    // image; -1 when either side has no EXIF facts; 0 when a criterion of
    // priority "Match" differs; otherwise (M - S) / M of ScoreProfile.
    static float MatchScore(const MatchingPriorities& priorities, uint32_t imageFingerprint,
                            const Dovrin::ExifSummary& imageSummary, const NoiseProfile& profile);

    // The distance S of a profile's summary from an image's (0 identical),
    // its largest possible value M, and whether every criterion of priority
    // "Match" agrees.
    static float ScoreProfile(const Dovrin::ExifSummary& profileSummary, const Dovrin::ExifSummary& imageSummary,
                              const MatchingPriorities& priorities, bool& acceptable, float& maximum);

    // The next match rescans the folder; the cache must be written again.
    void Invalidate();

    // Lists the folder tree again and brings the cache up to date, loading
    // only the profile files whose stamp changed.
    void Rescan();

    // The cache file: WriteTo appends the whole file with its checksum
    // trailer. ReadFrom takes a stream holding a whole file; it returns false
    // and drops the cache (the next match rescans) when the stream is empty,
    // damaged or of another version.
    void WriteTo(MemFile& stream);
    bool ReadFrom(MemFile& stream);

    // Set by the batch queue while it matches a series of images, so that the
    // series scans the folder at most once.
    void SetBatchMode(bool on);

    // Read-outs for the desktop application and the tests.
    bool CacheChanged();
    bool RescanRequested();
    bool BatchScanned();
    bool BatchMode();
    std::string Folder();
    std::map<std::string, ProfileInfo> Profiles();
    std::map<std::string, int64_t> Folders();
    // Rescans done by this matcher (diagnostics).
    int64_t RescanCount();

    // The file system's modification time of `path` in seconds, 0 when its
    // status cannot be read.
    static int64_t PathStamp(const std::string& path);

protected:
    // The stamp every decision of the matcher uses; PathStamp here.
    virtual int64_t CurrentStamp(const std::string& path);

private:
    bool RescanNeeded(const std::string& givenFolder);
    void RescanLocked();
    void DropCache();

    DVCriticalSectionChecked section;
    std::string folder;
    // Ordered maps: the cache file and the accept-any choice come out the
    // same on every run.
    std::map<std::string, ProfileInfo> profiles;
    std::map<std::string, int64_t> folders;
    uint8_t batchScanned = 0;
    uint8_t cacheChanged = 1;
    uint8_t rescanRequested = 0;
    uint8_t batchMode = 0;
    int64_t rescanCount = 0;
};

// The process's matcher, created on first use; Smart Profile matches with it
// and profile saving invalidates it.
ProfileMatcher& SharedProfileMatcher();
