#pragma once

#include <optional>
#include <string>

#include "core/ConfigReader.h"

namespace Installer {

// Hands out a given configuration, or fails when there is none.
class FakeConfigReader : public ConfigReader {
public:
    std::optional<InstallerConfiguration> configuration;
    int reads = 0;

    bool Read(InstallerConfiguration& out, std::string& error) override;
};

} // namespace Installer
