#pragma once

#include <sys/types.h>

#include <string>

#include "core/SystemProbe.h"

namespace Installer {

// The system as seen on Linux: running applications from /proc, the
// account's home, the XDG state folder for logs, /opt for applications and
// syslog.
class LinuxSystemProbe : public SystemProbe {
public:
    // `user`: whose applications count as running. `procFolder` is /proc but
    // for tests.
    explicit LinuxSystemProbe(uid_t user, std::string procFolder = "/proc");

    FileKind KindOf(const std::string& path) const override;
    // For each live process of the user, by process id: the base name of its
    // executable, else of its first argument, else its command name.
    std::vector<std::string> RunningApplicationNames() const override;
    // $HOME when it is an absolute path, else the home of this process's
    // account entry.
    std::optional<std::string> HomeFolder() const override;
    // ${XDG_STATE_HOME:-$HOME/.local/state}, created (0700) when missing.
    std::optional<std::string> LogsFolder() const override;
    std::string ApplicationsFolder() const override;
    void SystemLog(SystemLogPriority priority, const std::string& message) override;
    bool SetPermissions(const std::string& path, unsigned mode) override;

    // The name shown for one process folder; empty for a process that is
    // gone, is not the user's or no longer runs (a zombie).
    std::string ApplicationNameOf(const std::string& processFolder) const;

private:
    uid_t user;
    std::string procFolder;
};

} // namespace Installer
