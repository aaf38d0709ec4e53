#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Dovrin {

// A file written beside its target under a temporary name and renamed over
// the target only when every write, the flush to disk and the close have
// succeeded. Until then the old file stays as it was; an abandoned or failed
// output removes its temporary file, so nothing is left behind.
//
// Temporary files are named ".NAME.~PID.N.tmp". A process killed while
// saving leaves its temporary behind; creating a temporary first removes,
// in the same folder, those whose process no longer exists and that are
// older than StaleTemporarySeconds (a shared folder may hold another
// machine's, whose process numbers mean nothing here).
class SafeOutputFile {
public:
    static constexpr int64_t StaleTemporarySeconds = 3600;

    // `target` is the path to replace; a symbolic link is followed, so the
    // file it points to is replaced and the link stays. With
    // `replaceExisting` false the final step itself refuses a target that
    // exists by then (another process or the user may have put one there
    // while this file was written): Commit fails and TargetExisted() says so.
    explicit SafeOutputFile(const char* target, bool replaceExisting = true);
    ~SafeOutputFile();
    SafeOutputFile(const SafeOutputFile&) = delete;
    SafeOutputFile& operator=(const SafeOutputFile&) = delete;

    // True when nothing is at the target yet, or a regular file we may
    // write: a folder or a read-only file is not replaced, as an in-place
    // write could not have opened it either.
    bool MayReplaceTarget() const;
    // Creates the temporary file (exclusively, in the target's folder) with
    // the permissions and, where the process may, the owner of the file it
    // will replace. False when it cannot be created.
    bool Create();
    // Writes all the bytes to the temporary file through its descriptor
    // (before any Stream); false when a write fails or none is open.
    bool Write(const void* bytes, int64_t count);
    // A buffered stream on the temporary file, made on first use; null when
    // it cannot be made.
    FILE* Stream();
    // Closes our descriptor so that another writer can open the temporary
    // file by name (it stays ours to rename or remove).
    void ReleaseDescriptor();
    const std::string& TemporaryPath() const { return temporary_; }
    // The path that Commit replaces (the link's target for a link).
    const std::string& TargetPath() const { return target_; }

    // Flushes, syncs and closes the temporary file and renames it over the
    // target. False, with the temporary file removed, when any step fails.
    bool Commit();
    // After a failed Commit without replacing: whether a file at the target
    // was the reason (it is left exactly as it was).
    bool TargetExisted() const { return targetExisted_; }
    // Closes and removes the temporary file; the target is untouched.
    void Discard();

    // Test hook: called with the target path after the temporary file is
    // complete and just before it is moved into place. Null (the default)
    // calls nothing.
    using FinalStepHook = void (*)(const std::string& target);
    static void SetBeforeFinalStepHook(FinalStepHook hook);

private:
    bool CloseChecked();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    FILE* stream_ = nullptr;
    bool created_ = false;
    bool replaceExisting_ = true;
    bool targetExisted_ = false;
};

// The target a save replaces: `path`, or the file a symbolic link at `path`
// points to.
std::string ResolveSaveTarget(const char* path);

// Moves the file `from` to the path `to` only when nothing is there, in one
// step that no other writer can slip into: 0 on success, EEXIST when
// something is at `to` (then both stay as they were), another errno value
// on other failures.
int MoveWithoutReplacing(const std::string& from, const std::string& to);

// Removes, in `folder`, the temporary files of dead processes as described
// above (names of exactly that pattern, regular files, older than
// StaleTemporarySeconds, whose process does not exist); returns how many.
int RemoveStaleTemporaries(const std::string& folder);

}  // namespace Dovrin
