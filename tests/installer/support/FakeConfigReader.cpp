/*
 * Answers each read from a configuration the test sets, counting failed reads as well.
 */
#include "FakeConfigReader.h"

namespace Installer {

bool FakeConfigReader::Read(InstallerConfiguration& out, std::string& error)
{
    ++reads;
    if (!configuration) {
        error = "no configuration";
        return false;
    }
    out = *configuration;
    return true;
}

} // namespace Installer
