/*
 * Runs the GPU pane and then the running-applications pane against a console host and turns the
 * outcome into an exit status. PassPane drives one pane: reset the host, enter, and if the pane
 * stays, show it and ask repeatedly whether it may be left. Progress goes to the section's log as
 * well as to the terminal.
 */
#include "console/PrerequisitesRun.h"

#include <string>

#include "console/ConsoleHost.h"
#include "core/GPURequirementsPane.h"
#include "core/InstallLog.h"
#include "core/ListDataSource.h"
#include "core/PrerequisitesSection.h"
#include "core/RunningHostPane.h"

namespace Installer {

namespace {

// What the install log says about a pane that stays.
void LogProblem(GPURequirementsPane&, PrerequisitesSection& section)
{
    section.log().DovrinLog("The CUDA driver installation is damaged or incomplete");
}

// PassPane picks between the two overloads by the pane's type. The names are joined with ", "; a
// null list logs an empty string.
void LogProblem(RunningHostPane& pane, PrerequisitesSection& section)
{
    std::string names;
    if (const ListDataSource* list = pane.runningHostsList())
        for (const std::string& name : list->itemsArray())
            names += (names.empty() ? "" : ", ") + name;
    section.log().DovrinLog("Applications to quit: %s", names.c_str());
}

// Enters a pane going forward; when it stays, presses Continue until it
// lets go (or once, without waiting). True when the user may go on.
template <typename Pane>
bool PassPane(Pane& pane, PrerequisitesSection& section, ConsoleHost& host, std::ostream& out,
              std::optional<unsigned> waitSeconds, const std::function<void(unsigned)>& sleep)
{
    // This clears the navigation request, so the test after entering sees only what this pane
    // asked for.
    host.BeginPane();
    pane.didEnterPane(PaneDirection::Forward);
    if (host.RequestedNavigation() != ConsoleHost::Navigation::None)
        return true;
    host.ShowPane(pane.title());
    section.log().DovrinLog("%s: the installation cannot continue yet", pane.title().c_str());
    LogProblem(pane, section);
    bool announced = false;
    // The pane is asked once before any sleep, so without waitSeconds its refusal message still
    // appears exactly once.
    while (!pane.shouldExitPane(PaneDirection::Forward)) {
        if (!waitSeconds)
            return false;
        if (!announced) {
            out << "\nChecking again every " << *waitSeconds
                << (*waitSeconds == 1 ? " second" : " seconds") << "...\n"
                << std::flush;
            announced = true;
        }
        sleep(*waitSeconds);
    }
    section.log().DovrinLog("%s: solved", pane.title().c_str());
    // A problem that was gone at the first question is logged as solved but not announced on the
    // terminal.
    if (announced)
        out << "\n" << pane.title() << ": solved.\n" << std::flush;
    return true;
}

} // namespace

int RunPrerequisites(PrerequisitesSection& section, ConsoleHost& host, std::ostream& out,
                     std::optional<unsigned> waitSeconds,
                     const std::function<void(unsigned)>& sleep)
{
    // The answer is held until the configuration has been tested, so a null configuration is an
    // error even when the section need not load.
    const bool needed = section.shouldLoad();
    section.log().DovrinLog("Checking the installation prerequisites");
    if (section.configuration() == nullptr) {
        section.log().DovrinLog("The installation prerequisites cannot be checked");
        out << "\nThe installation prerequisites cannot be checked without the configuration.\n"
            << std::flush;
        return kPrerequisitesConfigError;
    }
    bool met = true;
    if (needed) {
        GPURequirementsPane gpuPane(section);
        // PassPane stands left of && so that it runs whatever `met` holds; the other order would
        // skip the second pane after the first failed.
        met = PassPane(gpuPane, section, host, out, waitSeconds, sleep) && met;
        RunningHostPane hostsPane(section);
        met = PassPane(hostsPane, section, host, out, waitSeconds, sleep) && met;
        // The pane is told of its exit whether or not it was passed.
        hostsPane.didExitPane(PaneDirection::Forward);
    }
    if (!met) {
        section.log().DovrinLog("The installation prerequisites are not met");
        out << "\nThe installation cannot continue until these problems are solved.\n"
            << std::flush;
        return kPrerequisitesNotMet;
    }
    section.log().DovrinLog("The installation prerequisites are met");
    out << "All installation prerequisites are met.\n" << std::flush;
    return kPrerequisitesMet;
}

} // namespace Installer
