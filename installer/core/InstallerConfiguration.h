#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Installer {

// Keys of the configuration property list and of the section's shared
// dictionary. "ReqiureToExitApplications" is spelled so in every shipped
// configuration, so the misspelling is part of the format.
inline constexpr const char* kRequireToExitApplicationsKey = "ReqiureToExitApplications";
inline constexpr const char* kProductIDKey = "ProductID";
inline constexpr const char* kProductDirKey = "ProductDir";
inline constexpr const char* kProductBundleNameKey = "ProductBundleName";
inline constexpr const char* kConfigurationKey = "Configuration";
inline constexpr const char* kLogInitializedKey = "LogInitialized";

// The four keys the check reads from its configuration; a key that is absent
// (or of another type) stays empty, as a missing dictionary entry would.
struct InstallerConfiguration {
    // Patterns (regular expressions over the whole name) of applications
    // that must not be running while installing.
    std::optional<std::vector<std::string>> requireToExitApplications;
    std::optional<std::string> productID;
    std::optional<std::string> productDir;
    std::optional<std::string> productBundleName;
};

} // namespace Installer
