#pragma once

#include <ostream>

#include "core/ConfigReader.h"

namespace Installer {

// Passes a reader's answer on and tells the person at the terminal why
// there is no configuration.
class ReportingConfigReader : public ConfigReader {
public:
    ReportingConfigReader(ConfigReader& reader, std::ostream& err);

    bool Read(InstallerConfiguration& configuration, std::string& error) override;

private:
    ConfigReader& reader;
    std::ostream& err;
};

} // namespace Installer
