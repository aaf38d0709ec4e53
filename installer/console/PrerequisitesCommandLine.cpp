/*
 * Turns the argument vector into PrerequisitesOptions, stopping at the first bad argument with a
 * reason in `error`. Each argument is split into a name and an optional value; a missing value is
 * taken from the next argument. The need for --config is tested last, when the whole line has been
 * read.
 */
#include "console/PrerequisitesCommandLine.h"

#include <cerrno>
#include <cstdlib>

namespace Installer {

const char* const kPrerequisitesUsageText =
    "Usage: Prerequisites --config FILE [--wait SECONDS]\n"
    "\n"
    "Checks, before installing, that the CUDA driver installation is not damaged\n"
    "and that none of the applications named in FILE (an XML property list) runs.\n"
    "\n"
    "  --config FILE     the installer configuration\n"
    "  --wait SECONDS    check again every SECONDS (1 to 3600) until every check\n"
    "                    passes, instead of stopping at the first report\n"
    "  --help            show this text\n"
    "\n"
    "Exit status: 0 when installing may go on, 1 when a check failed, 2 for a\n"
    "usage error.\n";

namespace {

bool ParseSeconds(const std::string& text, unsigned& seconds)
{
    // Nine digits are at most 999999999, which fits a 32-bit unsigned long, so strtoul cannot
    // overflow.
    if (text.empty() || text.size() > 9)
        return false;
    // strtoul would accept leading blanks and a sign; the digit test refuses " 5" and "-1".
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value < 1 || value > kMaxWaitSeconds)
        return false;
    seconds = static_cast<unsigned>(value);
    return true;
}

} // namespace

bool ParsePrerequisitesCommandLine(int argc, const char* const* argv,
                                   PrerequisitesOptions& options, std::string& error)
{
    options = PrerequisitesOptions();
    bool haveConfig = false;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        std::string name = argument;
        std::optional<std::string> value;
        const std::size_t equals = argument.find('=');
        // Only the first "=" splits, so "--config=/tmp/a=b" gives the name "--config" and the
        // value "/tmp/a=b".
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        if (name == "--help" || name == "-h") {
            if (value) {
                error = "--help takes no value";
                return false;
            }
            options.help = true;
            continue;
        }
        if (name != "--config" && name != "--wait") {
            error = "unknown argument \"" + argument + "\"";
            return false;
        }
        if (!value) {
            if (k + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            // Advancing k consumes the value, so the loop does not read it as an option too.
            value = argv[++k];
        }
        if (name == "--config") {
            if (value->empty()) {
                error = "--config needs a file";
                return false;
            }
            options.configPath = *value;
            haveConfig = true;
        } else {
            unsigned seconds = 0;
            if (!ParseSeconds(*value, seconds)) {
                error = "--wait needs a whole number of seconds from 1 to 3600, not \"" + *value
                    + "\"";
                return false;
            }
            // A repeated option replaces the earlier value: "--wait 5 --wait 60" waits 60 seconds.
            options.waitSeconds = seconds;
        }
    }
    // --help lifts the need for a file but does not end parsing, so "--help --bad" is still an
    // error.
    if (!haveConfig && !options.help) {
        error = "--config FILE is required";
        return false;
    }
    return true;
}

} // namespace Installer
