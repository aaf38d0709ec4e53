/*
 * Keeps a cache of profile summaries in step with a folder tree and picks from it the entry
 * closest to an image. FindMatchingProfile asks RescanNeeded whether the cache still holds, lets
 * RescanLocked refresh it if not, ranks the entries by ScoreProfile and checks the winner's file
 * stamp before answering. Rescan and FindMatchingProfile take the critical section; RescanNeeded
 * and RescanLocked take no lock themselves and rely on that.
 */
#include "noise/match/ProfileMatcher.h"

#include <cfloat>
#include <sys/stat.h>

#include "core/files/FolderScan.h"
#include "core/imagefiles/ImageIO.h"
#include "noise/profile/NoiseProfile.h"

ProfileMatcher::ProfileMatcher() = default;

ProfileMatcher::~ProfileMatcher() = default;

ProfileMatcher& SharedProfileMatcher()
{
    // The language guarantees that a local static is constructed once, even when two threads make
    // the first call together.
    static ProfileMatcher matcher;
    return matcher;
}

int64_t ProfileMatcher::PathStamp(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return int64_t(info.st_mtime);
}

int64_t ProfileMatcher::CurrentStamp(const std::string& path)
{
    return PathStamp(path);
}

void ProfileMatcher::Invalidate()
{
    DVCriticalSectionLock lock(section);
    cacheChanged = 1;
    rescanRequested = 1;
}

void ProfileMatcher::SetBatchMode(bool on)
{
    DVCriticalSectionLock lock(section);
    batchMode = on ? 1 : 0;
}

bool ProfileMatcher::CacheChanged()
{
    DVCriticalSectionLock lock(section);
    return cacheChanged != 0;
}

bool ProfileMatcher::RescanRequested()
{
    DVCriticalSectionLock lock(section);
    return rescanRequested != 0;
}

bool ProfileMatcher::BatchScanned()
{
    DVCriticalSectionLock lock(section);
    return batchScanned != 0;
}

bool ProfileMatcher::BatchMode()
{
    DVCriticalSectionLock lock(section);
    return batchMode != 0;
}

std::string ProfileMatcher::Folder()
{
    DVCriticalSectionLock lock(section);
    return folder;
}

std::map<std::string, ProfileInfo> ProfileMatcher::Profiles()
{
    DVCriticalSectionLock lock(section);
    // Returns a copy made under the lock, so the caller can walk it while another thread rescans.
    return profiles;
}

std::map<std::string, int64_t> ProfileMatcher::Folders()
{
    DVCriticalSectionLock lock(section);
    return folders;
}

int64_t ProfileMatcher::RescanCount()
{
    DVCriticalSectionLock lock(section);
    return rescanCount;
}

void ProfileMatcher::Rescan()
{
    DVCriticalSectionLock lock(section);
    RescanLocked();
}

void ProfileMatcher::RescanLocked()
{
    ++rescanCount;
    std::vector<std::string> folderList;
    ListFoldersRecursive(folderList, folder);
    // Folder stamps are taken before the files are listed, so a change that moves a folder's stamp
    // afterwards shows up as a difference in RescanNeeded.
    folders.clear();
    for (const std::string& path : folderList)
        folders[path] = CurrentStamp(path);

    std::vector<std::string> files;
    FindFiles(files, folder, ProfileFilePattern, true);
    std::map<std::string, ProfileInfo> fresh;
    NoiseProfile profile;
    for (const std::string& path : files) {
        // Read before the file is loaded: if the file is rewritten meanwhile, the entry keeps the
        // older stamp and the mismatch is noticed later.
        const int64_t stamp = CurrentStamp(path);
        const auto cached = profiles.find(path);
        if (cached != profiles.end() && cached->second.stamp == stamp) {
            fresh[path] = cached->second;
            continue;
        }
        // Whatever lies in the folder is read as outside input: a file that
        // is not a loadable profile (damaged, truncated, too large, of an
        // unreadable version) is simply not a candidate.
        bool needsRebuild = false;
        if (profile.Load(path.c_str(), needsRebuild) != 0)
            continue;
        // The entry is created only after a successful load, so a refused file leaves no empty
        // record behind.
        ProfileInfo& info = fresh[path];
        info.path = path;
        info.stamp = stamp;
        info.summary.Clear();
        Dovrin::ParseExifBlob(info.summary, profile.exif.data, profile.exif.length);
        info.summary.ForceTerminators();
        info.sourceFingerprint = profile.sourceFingerprint;
    }
    // Entries whose files vanished or no longer load are dropped with the old map. Pointers to
    // earlier entries are invalid once this method returns.
    profiles.swap(fresh);
    cacheChanged = 1;
    rescanRequested = 0;
}

bool ProfileMatcher::RescanNeeded(const std::string& givenFolder)
{
    // These tests outrank the batch shortcut below, so an explicit request or another folder
    // forces a scan even in the middle of a batch.
    if (rescanRequested || givenFolder != folder || folders.empty())
        return true;
    if (batchScanned && batchMode)
        return false;
    // With 99 profiles each match outside that shortcut rescans; with 100 the folder stamps
    // decide. A file rewritten in place may leave its folder's stamp alone, which is why
    // FindMatchingProfile also checks the chosen file.
    if (profiles.size() < FullScanLimit)
        return true;
    for (const auto& entry : folders)
        if (CurrentStamp(entry.first) != entry.second)
            return true;
    return false;
}

int32_t ProfileMatcher::FindMatchingProfile(const MatchingPriorities& priorities, const Dovrin::ImageIO& image,
                                            bool acceptAny, const std::string& givenFolder, std::string& profilePath)
{
    DVCriticalSectionLock lock(section);
    profilePath.clear();
    const Dovrin::ExifSummary& imageSummary = image.exif;
    const uint32_t fingerprint = image.contentFingerprint;

    const ProfileInfo* best = nullptr;
    for (int pass = 0; pass < MaxSearchPasses; ++pass) {
        const bool rescan = RescanNeeded(givenFolder);
        // Set after RescanNeeded, which compares against the previous folder, and before
        // RescanLocked, which lists this one.
        folder = givenFolder;
        if (rescan)
            RescanLocked();
        // Copies the mode instead of setting 1, so a match outside a batch clears the flag.
        batchScanned = batchMode;
        if (profiles.empty())
            return NoProfilesInFolder;

        // The rescan may have destroyed the entry this pointed to in the previous pass.
        best = nullptr;
        float bestScore = FLT_MAX;
        for (const auto& entry : profiles) {
            const ProfileInfo& info = entry.second;
            float score = FLT_MAX;
            bool acceptable = false;
            // A fingerprint of 0 is what a profile without a source image
            // carries: it says nothing about the image.
            if (info.sourceFingerprint != 0 && info.sourceFingerprint == fingerprint) {
                score = 0.0f;
                acceptable = true;
            } else if (info.summary.present && imageSummary.present) {
                float maximum;
                score = ScoreProfile(info.summary, imageSummary, priorities, acceptable, maximum);
            }
            // The strict comparison lets the first path in map order win a tie.
            if (acceptable && score < bestScore) {
                bestScore = score;
                best = &info;
            }
        }
        if (best == nullptr) {
            if (!acceptAny)
                return NoMatchingProfile;
            best = &profiles.begin()->second;
        }
        // A changed stamp means the winner was scored on outdated facts. The request set below
        // makes the next pass rescan; after the last pass it stays set for the next match.
        if (CurrentStamp(best->path) == best->stamp) {
            profilePath = best->path;
            return MatchFound;
        }
        cacheChanged = 1;
        rescanRequested = 1;
    }
    // The chosen file changed again after every rescan. Its entry is as
    // fresh as the folder allows (it was read in the last pass), so it is
    // the answer; the caller loads the file and reports a failing load.
    profilePath = best->path;
    return MatchFound;
}
