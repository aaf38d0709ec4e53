#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Installer {

enum class FileKind { Missing, File, Folder };

enum class SystemLogPriority { Notice, Error };

// What the check asks of the operating system. The Linux implementation
// reads /proc and the environment; tests substitute a fake.
class SystemProbe {
public:
    virtual ~SystemProbe() = default;

    // Existence test that follows links: a dangling link is Missing.
    virtual FileKind KindOf(const std::string& path) const = 0;

    // Names of the applications the user runs, in a stable order; one name
    // per running process (two copies of one program give two names).
    virtual std::vector<std::string> RunningApplicationNames() const = 0;

    // The home folder of the account the check runs as; empty when there is
    // none to be had.
    virtual std::optional<std::string> HomeFolder() const = 0;
    // The existing folder that holds install logs; empty when none exists
    // and none can be created.
    virtual std::optional<std::string> LogsFolder() const = 0;
    // The folder products are installed below.
    virtual std::string ApplicationsFolder() const = 0;

    // Hands a message to the system log as data, never as a format.
    virtual void SystemLog(SystemLogPriority priority, const std::string& message) = 0;

    // Sets a file's permission bits; false on failure.
    virtual bool SetPermissions(const std::string& path, unsigned mode) = 0;
};

} // namespace Installer
