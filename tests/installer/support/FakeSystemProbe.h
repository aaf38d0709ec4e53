#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/SystemProbe.h"

namespace Installer {

// A system made of a few fields: files by path, running application names,
// folders, and a record of what reached the system log and chmod.
class FakeSystemProbe : public SystemProbe {
public:
    std::map<std::string, FileKind> files;
    std::vector<std::string> running;
    std::optional<std::string> home = std::string("/home/someone");
    std::optional<std::string> logs;
    std::string applications = "/opt";
    std::vector<std::pair<SystemLogPriority, std::string>> systemLogged;
    std::vector<std::pair<std::string, unsigned>> permissionsSet;

    FileKind KindOf(const std::string& path) const override;
    std::vector<std::string> RunningApplicationNames() const override { return running; }
    std::optional<std::string> HomeFolder() const override { return home; }
    std::optional<std::string> LogsFolder() const override { return logs; }
    std::string ApplicationsFolder() const override { return applications; }
    void SystemLog(SystemLogPriority priority, const std::string& message) override;
    bool SetPermissions(const std::string& path, unsigned mode) override;
};

} // namespace Installer
