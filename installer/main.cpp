// Prerequisites: run before installing (from a package's preinst or by hand)
// to check that the CUDA driver installation is not damaged and that no
// application that must be quit is running. Exit 0 lets installing go on.

#include <syslog.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "console/ConsoleHost.h"
#include "console/PrerequisitesCommandLine.h"
#include "console/PrerequisitesRun.h"
#include "console/ReportingConfigReader.h"
#include "core/InstallLog.h"
#include "core/PrerequisitesSection.h"
#include "linux/InvokingUser.h"
#include "linux/LinuxCUDAPaths.h"
#include "linux/LinuxSystemProbe.h"
#include "linux/PlistConfigReader.h"

using namespace Installer;

int main(int argc, char** argv)
{
    PrerequisitesOptions options;
    std::string error;
    if (!ParsePrerequisitesCommandLine(argc, argv, options, error)) {
        std::cerr << "Prerequisites: " << error << "\n\n" << kPrerequisitesUsageText;
        return kPrerequisitesUsage;
    }
    if (options.help) {
        std::cout << kPrerequisitesUsageText;
        return kPrerequisitesMet;
    }

    openlog("Prerequisites", LOG_PID, LOG_USER);

    LinuxSystemProbe probe(InvokingUser());
    PlistConfigReader plistReader(options.configPath);
    ReportingConfigReader reader(plistReader, std::cerr);
    ConsoleHost host(std::cout, options.waitSeconds.has_value());
    InstallLog log(probe);
    PrerequisitesSection section(host, probe, reader, log,
                                 FindLinuxCUDAPaths(probe, SystemLibraryFolders()));

    const int status = RunPrerequisites(section, host, std::cout, options.waitSeconds,
                                        [](unsigned seconds) { sleep(seconds); });
    closelog();
    return status;
}
