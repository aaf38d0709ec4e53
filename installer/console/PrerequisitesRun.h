#pragma once

#include <functional>
#include <optional>
#include <ostream>

namespace Installer {

class ConsoleHost;
class PrerequisitesSection;

// Exit statuses of the Prerequisites program.
enum PrerequisitesExit { kPrerequisitesMet = 0, kPrerequisitesNotMet = 1, kPrerequisitesUsage = 2 };

// Walks the section's panes as the installer would when the user presses
// Continue: a pane whose problem is solved steps aside; a pane that refuses
// to be left is printed with its message. Without `waitSeconds` every
// problem is reported once; with it each pane is checked again every
// `waitSeconds` (through `sleep`) until it lets the user go on.
int RunPrerequisites(PrerequisitesSection& section, ConsoleHost& host, std::ostream& out,
                     std::optional<unsigned> waitSeconds,
                     const std::function<void(unsigned)>& sleep);

} // namespace Installer
