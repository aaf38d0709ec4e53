/*
 * Hands Read to the wrapped reader and, when that fails, prints the reason, which also stays in
 * `error` for the caller.
 */
#include "console/ReportingConfigReader.h"

namespace Installer {

ReportingConfigReader::ReportingConfigReader(ConfigReader& reader, std::ostream& err)
    : reader(reader)
    , err(err)
{
}

bool ReportingConfigReader::Read(InstallerConfiguration& configuration, std::string& error)
{
    if (reader.Read(configuration, error))
        return true;
    err << "Prerequisites: " << error << "\n" << std::flush;
    return false;
}

} // namespace Installer
