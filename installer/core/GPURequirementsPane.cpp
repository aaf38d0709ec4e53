/*
 * Shows repair instructions while the section reports a damaged CUDA driver, and otherwise moves
 * straight on. The section is asked on entering and again on leaving forward, so a repair made
 * while the pane is shown can let the user continue. All output and navigation go through the
 * section's host.
 */
#include "core/GPURequirementsPane.h"

#include "core/PrerequisitesFunctions.h"
#include "core/PrerequisitesSection.h"

namespace Installer {

namespace {

// The trailing space separates the sentence from the link that follows it.
const char* const kTextBeforeLink =
    "The installer has detected that the CUDA driver is installed on this computer but its "
    "installation is damaged or incomplete.\n\nTo fix this problem please re-install the latest "
    "version of the CUDA driver for Linux. You can find it in this page: ";
const char* const kTextAfterLink =
    "\n\nFor more information about installation and/or removal of the CUDA driver please refer "
    "to NVIDIA documentation.\n\nOnce the driver is re-installed, please click the Continue button "
    "below to proceed.";

} // namespace

GPURequirementsPane::GPURequirementsPane(PrerequisitesSection& section)
    : section(section)
{
}

std::string GPURequirementsPane::title() const
{
    return "Checking CUDA driver";
}

void GPURequirementsPane::didEnterPane(PaneDirection direction)
{
    if (section.isCUDAInstallationDamaged()) {
        section.host().SetPaneTextWithLink(kTextBeforeLink, kDriverPageAddress,
                                           kDriverPageAddress, kTextAfterLink);
        return;
    }
    // Skipping follows the direction of travel; going forward here regardless would keep a user
    // from getting back past this pane.
    switch (direction) {
    case PaneDirection::Forward:
        section.host().GotoNextPane();
        break;
    case PaneDirection::Backward:
        section.host().GotoPreviousPane();
        break;
    }
}

bool GPURequirementsPane::shouldExitPane(PaneDirection direction)
{
    // Going back is allowed without checking the driver; only a forward exit can bring up the
    // message.
    if (direction != PaneDirection::Forward || !section.isCUDAInstallationDamaged())
        return true;
    showModalMessage(section.host(), "CUDA Driver Installation Problem",
                     "Please closely follow the instructions displayed in the current installer "
                     "pane.");
    return false;
}

} // namespace Installer
