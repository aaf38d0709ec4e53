#pragma once

#include <functional>
#include <optional>
#include <ostream>

namespace Installer {

class ConsoleHost;
class PrerequisitesSection;

// Exit statuses of the Prerequisites program. A configuration that cannot
// be read is an error like a wrong command line: nothing was checked.
enum PrerequisitesExit {
    kPrerequisitesMet = 0,
    kPrerequisitesNotMet = 1,
    kPrerequisitesUsage = 2,
    kPrerequisitesConfigError = 2
};

// Walks the section's panes as the installer would when the user presses
// Continue: a pane whose problem is solved steps aside; a pane that refuses
// to be left is printed with its message. Without `waitSeconds` every
// problem is reported once; with it each pane is checked again every
// `waitSeconds` (through `sleep`) until it lets the user go on. Without a
// configuration nothing is walked: the applications to quit are unknown,
// so the prerequisites cannot be called met.
int RunPrerequisites(PrerequisitesSection& section, ConsoleHost& host, std::ostream& out,
                     std::optional<unsigned> waitSeconds,
                     const std::function<void(unsigned)>& sleep);

} // namespace Installer
