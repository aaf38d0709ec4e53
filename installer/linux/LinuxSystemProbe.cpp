#include "linux/LinuxSystemProbe.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace Installer {

namespace {

// A file name is at most this long; longer text in a process's arguments is
// not an application's name and is cut so matching stays cheap.
constexpr std::size_t kMaxNameLength = 255;

// Reads at most `limit` bytes of a (proc) file; empty when unreadable.
std::string ReadSmallFile(const std::string& path, std::size_t limit)
{
    std::string data;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buffer[4096];
    while (data.size() < limit) {
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, limit - data.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return data;
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    return name;
}

bool IsAllDigits(const char* text)
{
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// The text after "<field>:" on its line of a status file, blanks skipped.
std::string StatusField(const std::string& status, const std::string& field)
{
    const std::string label = field + ":";
    std::size_t at = 0;
    while (at < status.size()) {
        const std::size_t end = std::min(status.find('\n', at), status.size());
        if (status.compare(at, label.size(), label) == 0) {
            std::size_t value = at + label.size();
            while (value < end && (status[value] == ' ' || status[value] == '\t'))
                ++value;
            return status.substr(value, end - value);
        }
        at = end + 1;
    }
    return std::string();
}

bool IsAbsolute(const char* path)
{
    return path && path[0] == '/';
}

// Creates the folder and its missing parents with the mode; true when the
// folder exists afterwards.
bool MakeFolders(const std::string& path, mode_t mode)
{
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), mode);
    mkdir(path.c_str(), mode);
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

LinuxSystemProbe::LinuxSystemProbe(uid_t user, std::string procFolder)
    : user(user)
    , procFolder(std::move(procFolder))
{
}

FileKind LinuxSystemProbe::KindOf(const std::string& path) const
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return FileKind::Missing;
    return S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::File;
}

std::vector<std::string> LinuxSystemProbe::RunningApplicationNames() const
{
    std::vector<std::pair<unsigned long, std::string>> processes;
    if (DIR* folder = opendir(procFolder.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            if (!IsAllDigits(entry->d_name))
                continue;
            const unsigned long pid = std::strtoul(entry->d_name, nullptr, 10);
            std::string name = ApplicationNameOf(procFolder + "/" + entry->d_name);
            if (!name.empty())
                processes.emplace_back(pid, std::move(name));
        }
        closedir(folder);
    }
    std::sort(processes.begin(), processes.end());
    std::vector<std::string> names;
    names.reserve(processes.size());
    for (auto& process : processes)
        names.push_back(std::move(process.second));
    return names;
}

std::string LinuxSystemProbe::ApplicationNameOf(const std::string& processFolder) const
{
    const std::string status = ReadSmallFile(processFolder + "/status", 16384);
    // "Uid:" lists the real, effective, saved and file-system ids; the real
    // one says who started the process.
    const std::string uids = StatusField(status, "Uid");
    if (uids.empty() || uids[0] < '0' || uids[0] > '9')
        return std::string();
    char* end = nullptr;
    errno = 0;
    const unsigned long long owner = std::strtoull(uids.c_str(), &end, 10);
    if (errno != 0 || owner != static_cast<unsigned long long>(user))
        return std::string();
    const std::string state = StatusField(status, "State");
    if (!state.empty() && (state[0] == 'Z' || state[0] == 'X'))
        return std::string();
    // Kernel threads run as root but are no one's applications.
    if (StatusField(status, "Kthread") == "1")
        return std::string();

    char target[4096];
    const ssize_t length = readlink((processFolder + "/exe").c_str(), target, sizeof target - 1);
    if (length > 0) {
        std::string executable(target, static_cast<std::size_t>(length));
        // An application whose file was replaced while it runs still runs.
        const std::string deleted = " (deleted)";
        if (executable.size() > deleted.size()
            && executable.compare(executable.size() - deleted.size(), deleted.size(), deleted) == 0)
            executable.resize(executable.size() - deleted.size());
        std::string name = BaseName(executable);
        if (!name.empty())
            return name;
    }

    const std::string arguments = ReadSmallFile(processFolder + "/cmdline", 4096);
    const std::string first = arguments.substr(0, arguments.find('\0'));
    std::string name = BaseName(first);
    if (!name.empty())
        return name;

    std::string command = ReadSmallFile(processFolder + "/comm", 256);
    while (!command.empty() && (command.back() == '\n' || command.back() == '\0'))
        command.pop_back();
    // The command name is a name already, and may hold a slash.
    if (command.size() > kMaxNameLength)
        command.resize(kMaxNameLength);
    return command;
}

std::optional<std::string> LinuxSystemProbe::HomeFolder() const
{
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
        return std::string(home);
    // The account entry of the user this process runs as: the log belongs
    // to whoever writes it.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found
        && IsAbsolute(found->pw_dir))
        return std::string(found->pw_dir);
    return std::nullopt;
}

std::optional<std::string> LinuxSystemProbe::LogsFolder() const
{
    std::string folder;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (IsAbsolute(state)) {
        folder = state;
    } else {
        const std::optional<std::string> home = HomeFolder();
        if (!home)
            return std::nullopt;
        folder = *home + "/.local/state";
    }
    if (!MakeFolders(folder, 0700))
        return std::nullopt;
    return folder;
}

std::string LinuxSystemProbe::ApplicationsFolder() const
{
    return "/opt";
}

void LinuxSystemProbe::SystemLog(SystemLogPriority priority, const std::string& message)
{
    syslog(priority == SystemLogPriority::Error ? LOG_ERR : LOG_NOTICE, "%s", message.c_str());
}

bool LinuxSystemProbe::SetPermissions(const std::string& path, unsigned mode)
{
    return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

} // namespace Installer
