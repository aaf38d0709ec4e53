#pragma once

#include <string>

#include "core/InstallerHost.h"

namespace Installer {

class PrerequisitesSection;

// The pane that explains a damaged CUDA driver installation and keeps the
// user from going on until it is repaired; it skips itself otherwise.
class GPURequirementsPane {
public:
    explicit GPURequirementsPane(PrerequisitesSection& section);

    std::string title() const;
    void didEnterPane(PaneDirection direction);
    bool shouldExitPane(PaneDirection direction);

    // The page that offers the driver for download, shown as a link.
    static constexpr const char* kDriverPageAddress = "https://www.nvidia.com/en-us/drivers/unix/";

private:
    PrerequisitesSection& section;
};

} // namespace Installer
