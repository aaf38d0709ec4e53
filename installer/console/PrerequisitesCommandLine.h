#pragma once

#include <optional>
#include <string>

namespace Installer {

struct PrerequisitesOptions {
    std::string configPath;
    std::optional<unsigned> waitSeconds;
    bool help = false;
};

// The program's usage text.
extern const char* const kPrerequisitesUsageText;

// The longest pause between two checks, an hour.
inline constexpr unsigned kMaxWaitSeconds = 3600;

// Reads "--config FILE [--wait SECONDS]" (also "--config=FILE",
// "--wait=SECONDS") and "--help"; false with the reason in `error` for
// anything else, a missing value or a missing --config.
bool ParsePrerequisitesCommandLine(int argc, const char* const* argv,
                                   PrerequisitesOptions& options, std::string& error);

} // namespace Installer
