/*
 * Holds the user on a pane until the applications named by the configuration have been quit.
 * Entering builds the list and either hands it to the host or moves straight on; an attempt to go
 * forward builds it again and is refused while it has entries. The host gets a plain pointer to a
 * list this pane owns, so leaving the pane and destroying it both clear that pointer before the
 * list goes.
 */
#include "core/RunningHostPane.h"

#include "core/InstallerConfiguration.h"
#include "core/PrerequisitesFunctions.h"
#include "core/PrerequisitesSection.h"

namespace Installer {

RunningHostPane::RunningHostPane(PrerequisitesSection& section)
    : section(section)
{
}

RunningHostPane::~RunningHostPane()
{
    // The host must not keep reading a list that is gone.
    if (runningHosts)
        section.host().SetListDataSource(nullptr);
}

std::string RunningHostPane::title() const
{
    return "Running Host Applications";
}

std::size_t RunningHostPane::getRunningHosts()
{
    // An existing list is refilled in place because the host may hold its address; a new object
    // here would leave the host with a dangling pointer.
    if (!runningHosts)
        runningHosts = std::make_unique<ListDataSource>();
    runningHosts->clear();
    const InstallerConfiguration* configuration = section.configuration();
    // Without a configuration or a list of patterns there is nothing to wait for, and a count of 0
    // lets the user through.
    if (!configuration || !configuration->requireToExitApplications)
        return 0;
    for (const std::string& pattern : *configuration->requireToExitApplications) {
        const auto matched = getLaunchedMatchedProcesses(section.probe(), pattern);
        if (!matched)
            continue;
        for (const std::string& name : *matched)
            runningHosts->addItem(name);
    }
    return runningHosts->count();
}

void RunningHostPane::didEnterPane(PaneDirection direction)
{
    runningHosts = std::make_unique<ListDataSource>();
    if (getRunningHosts() > 0) {
        section.host().SetPaneText(
            "Please close (Quit) these applications to continue installation: ");
        section.host().SetListDataSource(runningHosts.get());
        return;
    }
    // Moving on in the direction of travel keeps the way back open; going forward every time would
    // stop the user from getting back past this pane.
    switch (direction) {
    case PaneDirection::Forward:
        section.host().GotoNextPane();
        break;
    case PaneDirection::Backward:
        section.host().GotoPreviousPane();
        break;
    }
}

bool RunningHostPane::shouldExitPane(PaneDirection direction)
{
    // Going back needs no check. Going forward lists the processes again, so applications quit
    // since the pane was entered no longer count.
    if (direction != PaneDirection::Forward || getRunningHosts() == 0)
        return true;
    // The recount changed the list behind the host's view, so the view is refreshed before the
    // message refers to it.
    section.host().ReloadListData();
    showModalMessage(section.host(), "Running Host Applications Detected",
                     "Please save your documents and close (Quit) the applications listed in the "
                     "current installer pane");
    return false;
}

void RunningHostPane::didExitPane(PaneDirection)
{
    section.host().SetListDataSource(nullptr);
    runningHosts.reset();
}

} // namespace Installer
