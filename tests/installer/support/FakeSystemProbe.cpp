/*
 * Answers from the `files` map alone and records requests, touching no real file or log.
 */
#include "FakeSystemProbe.h"

namespace Installer {

FileKind FakeSystemProbe::KindOf(const std::string& path) const
{
    const auto found = files.find(path);
    return found == files.end() ? FileKind::Missing : found->second;
}

void FakeSystemProbe::SystemLog(SystemLogPriority priority, const std::string& message)
{
    systemLogged.emplace_back(priority, message);
}

bool FakeSystemProbe::SetPermissions(const std::string& path, unsigned mode)
{
    // Fails for a path that is absent or listed as Missing, and records nothing.
    if (KindOf(path) == FileKind::Missing)
        return false;
    permissionsSet.emplace_back(path, mode);
    return true;
}

} // namespace Installer
