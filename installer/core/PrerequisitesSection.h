#pragma once

#include "core/CUDAInstallationPaths.h"

namespace Installer {

class ConfigReader;
class InstallLog;
class InstallerHost;
class SharedDictionary;
class SystemProbe;
struct InstallerConfiguration;

// The installer section that holds the two prerequisite panes; it is loaded
// only when one of the prerequisites fails.
class PrerequisitesSection {
public:
    PrerequisitesSection(InstallerHost& host, SystemProbe& probe, ConfigReader& reader,
                         InstallLog& log, CUDAInstallationPaths cudaPaths);

    // Reads the configuration into the shared dictionary, sets up the install
    // log, and answers whether the section's panes are needed.
    bool shouldLoad();

    InstallerHost& host() { return installerHost; }
    SystemProbe& probe() { return systemProbe; }
    InstallLog& log() { return installLog; }
    SharedDictionary& sharedDictionary();
    // The configuration in the shared dictionary; null when none was read.
    const InstallerConfiguration* configuration();

    // The CUDA check on this section's paths, made anew on every call.
    bool isCUDAInstallationDamaged();

private:
    InstallerHost& installerHost;
    SystemProbe& systemProbe;
    ConfigReader& configReader;
    InstallLog& installLog;
    CUDAInstallationPaths cudaPaths;
};

} // namespace Installer
