/*
 * Decides whether the prerequisite panes are needed and gives them what they work with.
 * shouldLoad() puts the configuration into the session's shared dictionary and configuration()
 * takes it from there, so shouldLoad() has to run first. The host, probe, reader and log are held
 * by reference and must outlive the section.
 */
#include "core/PrerequisitesSection.h"

#include <string>

#include "core/ConfigReader.h"
#include "core/InstallLog.h"
#include "core/InstallerConfiguration.h"
#include "core/InstallerHost.h"
#include "core/PrerequisitesFunctions.h"
#include "core/SharedDictionary.h"

namespace Installer {

PrerequisitesSection::PrerequisitesSection(InstallerHost& host, SystemProbe& probe,
                                           ConfigReader& reader, InstallLog& log,
                                           CUDAInstallationPaths cudaPaths)
    : installerHost(host)
    , systemProbe(probe)
    , configReader(reader)
    , installLog(log)
    , cudaPaths(std::move(cudaPaths))
{
}

bool PrerequisitesSection::shouldLoad()
{
    InstallerConfiguration read;
    std::string error;
    const bool haveConfiguration = configReader.Read(read, error);
    // Removing the key after a failed read keeps a configuration left from an earlier read in this
    // session from being taken for the current one.
    if (haveConfiguration)
        sharedDictionary().Set(kConfigurationKey, read);
    else
        sharedDictionary().Remove(kConfigurationKey);

    // The log is set up from the dictionary, so this follows the update above and comes before the
    // first error is logged.
    installLog.InitDovrinLogUsingSharedDictionary(sharedDictionary());
    // Without a configuration the applications to ask about are unknown;
    // the caller decides what that means (the console program stops).
    if (!haveConfiguration)
        installLog.DovrinLogError("Error: cannot read the configuration: %s", error.c_str());

    // The damage test comes first, so running applications are looked at only when CUDA is not
    // damaged.
    return isCUDAInstallationDamaged()
        || !isAllRequiredApplicationsExited(systemProbe, configuration());
}

SharedDictionary& PrerequisitesSection::sharedDictionary()
{
    return installerHost.SharedDictionaryOfSession();
}

const InstallerConfiguration* PrerequisitesSection::configuration()
{
    // The pointer leads into the dictionary's stored value; setting or removing the key leaves it
    // dangling, so fetch it anew instead of keeping it.
    return sharedDictionary().Get<InstallerConfiguration>(kConfigurationKey);
}

bool PrerequisitesSection::isCUDAInstallationDamaged()
{
    // The qualified name is needed: inside the class the member function hides the free one.
    return Installer::isCUDAInstallationDamaged(systemProbe, cudaPaths.driverLibrary,
                                                cudaPaths.framework);
}

} // namespace Installer
