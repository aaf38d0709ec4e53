#include "core/files/SafeOutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/FileIO.h"

namespace Dovrin {

namespace {

// Hidden, short enough for any name limit, unique within this process;
// O_EXCL guards against everything else.
std::string TemporaryNameFor(const std::string& path, unsigned serial) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.size() > 160) base.resize(160);
    return folder + "." + base + ".~" + std::to_string(long(getpid())) + "." + std::to_string(serial) + ".tmp";
}

std::atomic<unsigned> temporarySerial{0};
std::atomic<SafeOutputFile::FinalStepHook> finalStepHook{nullptr};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

void SyncFolderOf(const std::string& path) {
    // Makes the rename itself durable; the file is complete either way.
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)fsync(fd);
        close(fd);
    }
}

// Reads the decimal number in name[begin, end): false unless it is 1 to 10
// digits and fits a process number.
bool ParseProcessNumber(const std::string& name, size_t begin, size_t end, long long& value) {
    if (end <= begin || end - begin > 10) return false;
    value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        value = value * 10 + (name[i] - '0');
    }
    return true;
}

// The process number of a temporary name ".NAME.~PID.N.tmp" (NAME not
// empty), or 0 when the name is not of exactly that pattern.
pid_t TemporaryOwner(const std::string& name) {
    static const std::string suffix = ".tmp";
    if (name.size() < 1 + 1 + 2 + 1 + 2 + suffix.size() || name[0] != '.') return 0;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return 0;
    const size_t serialEnd = name.size() - suffix.size();
    const size_t serialDot = name.rfind('.', serialEnd - 1);
    long long serial = 0;
    if (serialDot == std::string::npos || !ParseProcessNumber(name, serialDot + 1, serialEnd, serial)) return 0;
    const size_t marker = name.rfind(".~", serialDot);
    long long pid = 0;
    if (marker == std::string::npos || marker < 2 || !ParseProcessNumber(name, marker + 2, serialDot, pid)) return 0;
    if (pid <= 0 || pid > INT_MAX) return 0;
    return pid_t(pid);
}

bool ProcessExists(pid_t pid) {
    // EPERM: it exists but belongs to someone else.
    return kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

int MoveWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP) return error;
    // A file system without the flag: a hard link is only ever made where no
    // name is, and then the temporary name goes.
    if (link(from.c_str(), to.c_str()) == 0) {
        (void)unlink(from.c_str());
        return 0;
    }
    error = errno;
    if (error != EPERM && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP) return error;
    // Nor hard links (FAT and the like): claim the name with an exclusive
    // create, then rename over our own claim.
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return errno;
    close(fd);
    if (rename(from.c_str(), to.c_str()) == 0) return 0;
    error = errno;
    (void)unlink(to.c_str());
    return error;
}

int RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return 0;
    const int dirFd = dirfd(dir);
    const pid_t self = getpid();
    const time_t now = time(nullptr);
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t owner = TemporaryOwner(name);
        if (owner == 0 || owner == self) continue;
        struct stat st;
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (int64_t(now) - int64_t(st.st_mtime) <= SafeOutputFile::StaleTemporarySeconds) continue;
        if (ProcessExists(owner)) continue;
        if (unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

std::string ResolveSaveTarget(const char* path) {
    std::string target = path != nullptr ? path : "";
    struct stat st;
    if (!target.empty() && lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = realpath(target.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    return target;
}

SafeOutputFile::SafeOutputFile(const char* target, bool replaceExisting)
    : target_(ResolveSaveTarget(target)), replaceExisting_(replaceExisting) {}

void SafeOutputFile::SetBeforeFinalStepHook(FinalStepHook hook) { finalStepHook.store(hook); }

SafeOutputFile::~SafeOutputFile() { Discard(); }

bool SafeOutputFile::MayReplaceTarget() const {
    if (target_.empty()) return false;
    struct stat st;
    if (stat(target_.c_str(), &st) != 0) return true;
    return S_ISREG(st.st_mode) && access(target_.c_str(), W_OK) == 0;
}

bool SafeOutputFile::Create() {
    if (created_ || target_.empty()) return false;
    // Leftovers of killed saves go before we add our own.
    RemoveStaleTemporaries(FolderOf(target_));
    struct stat st;
    const bool exists = stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = TemporaryNameFor(target_, temporarySerial.fetch_add(1));
        // 0666 lets the umask decide, as for any newly created file.
        fd_ = open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        temporary_.clear();
        return false;
    }
    created_ = true;
    if (exists) {
        // The owner goes first: changing it clears set-id bits. Only the
        // superuser may give a file away; otherwise ours stays ours.
        if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
        }
        (void)fchmod(fd_, st.st_mode & 07777);
    }
    return true;
}

bool SafeOutputFile::Write(const void* bytes, int64_t count) {
    return fd_ >= 0 && WriteFully(fd_, bytes, count);
}

FILE* SafeOutputFile::Stream() {
    if (stream_ == nullptr && fd_ >= 0) {
        stream_ = fdopen(fd_, "wb");
        if (stream_ != nullptr) fd_ = -1;  // the stream owns the descriptor now
    }
    return stream_;
}

void SafeOutputFile::ReleaseDescriptor() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool SafeOutputFile::CloseChecked() {
    bool ok = true;
    if (stream_ != nullptr) {
        if (std::fflush(stream_) != 0 || std::ferror(stream_)) ok = false;
        if (ok && fsync(fileno(stream_)) != 0) ok = false;
        if (std::fclose(stream_) != 0) ok = false;
        stream_ = nullptr;
        return ok;
    }
    int fd = fd_;
    fd_ = -1;
    // Written and closed by another writer: open it again only to sync it.
    if (fd < 0) fd = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    return ok;
}

bool SafeOutputFile::Commit() {
    targetExisted_ = false;
    if (!created_) return false;
    bool ok = CloseChecked();
    if (ok) {
        if (const FinalStepHook hook = finalStepHook.load()) hook(target_);
        if (replaceExisting_) {
            ok = rename(temporary_.c_str(), target_.c_str()) == 0;
        } else {
            const int error = MoveWithoutReplacing(temporary_, target_);
            ok = error == 0;
            targetExisted_ = error == EEXIST;
        }
    }
    if (!ok) {
        Discard();
        return false;
    }
    created_ = false;
    temporary_.clear();
    SyncFolderOf(target_);
    return true;
}

void SafeOutputFile::Discard() {
    ReleaseDescriptor();
    if (created_) {
        unlink(temporary_.c_str());
        created_ = false;
    }
    temporary_.clear();
}

}  // namespace Dovrin
