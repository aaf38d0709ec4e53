#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/InstallerHost.h"
#include "core/ListDataSource.h"

namespace Installer {

class PrerequisitesSection;

// The pane that lists the running applications that must be quit before
// installing and keeps the user from going on while any runs; it skips
// itself when none does.
class RunningHostPane {
public:
    explicit RunningHostPane(PrerequisitesSection& section);
    ~RunningHostPane();

    std::string title() const;
    void didEnterPane(PaneDirection direction);
    bool shouldExitPane(PaneDirection direction);
    void didExitPane(PaneDirection direction);

    // Lists anew every running application that matches a pattern of the
    // configuration, pattern by pattern (a name matching two patterns is
    // listed twice); returns how many it listed.
    std::size_t getRunningHosts();

    // The list as shown; null outside the pane.
    const ListDataSource* runningHostsList() const { return runningHosts.get(); }

private:
    PrerequisitesSection& section;
    std::unique_ptr<ListDataSource> runningHosts;
};

} // namespace Installer
