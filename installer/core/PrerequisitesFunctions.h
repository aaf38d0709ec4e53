#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/InstallerConfiguration.h"

namespace Installer {

class InstallerHost;
class SystemProbe;

// The last dot-separated component of a product identifier with every blank
// removed ("com.x.My App" gives "MyApp"); nothing for no identifier.
std::optional<std::string> shortenedID(const std::optional<std::string>& identifier);

// A damaged CUDA installation: the driver library is there (and is not a
// folder) but the part of the driver it needs to run is missing.
bool isCUDAInstallationDamaged(const SystemProbe& probe, const std::string& driverLibraryPath,
                               const std::string& frameworkPath);

// Whether the pattern, a regular expression, matches the whole text; an
// invalid pattern matches nothing.
bool doesMatchStringToPattern(const std::string& text, const std::string& pattern);

// Whether any running application's name matches the pattern (false for an
// empty pattern).
bool isProcessLaunched(const SystemProbe& probe, const std::optional<std::string>& pattern);

// The names of all running applications that match the pattern, in the
// probe's order; empty for an empty pattern.
std::optional<std::vector<std::string>> getLaunchedMatchedProcesses(
    const SystemProbe& probe, const std::optional<std::string>& pattern);

// True when the configuration names no applications to exit, or none of its
// patterns matches a running application.
bool isAllRequiredApplicationsExited(const SystemProbe& probe,
                                     const InstallerConfiguration* configuration);

// A modal message with one "OK" button.
void showModalMessage(InstallerHost& host, const std::string& message,
                      const std::string& information);

// Gives the file the permissions 0755; false for an empty path or a failure.
bool makeExecutable(SystemProbe& probe, const std::optional<std::string>& path);

// "<base>/<ProductDir>/<ProductBundleName>", with the probe's applications
// folder as base when none is given; empty when the configuration lacks one
// of the two names.
std::optional<std::string> getSourcePath(const SystemProbe& probe,
                                         const InstallerConfiguration& configuration,
                                         const std::optional<std::string>& base);

} // namespace Installer
