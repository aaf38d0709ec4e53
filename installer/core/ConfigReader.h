#pragma once

#include <string>

#include "core/InstallerConfiguration.h"

namespace Installer {

// Loads the check's configuration from wherever the host keeps it.
class ConfigReader {
public:
    virtual ~ConfigReader() = default;

    // Fills `configuration` and returns true, or returns false with a reason
    // in `error` when there is no readable configuration.
    virtual bool Read(InstallerConfiguration& configuration, std::string& error) = 0;
};

} // namespace Installer
