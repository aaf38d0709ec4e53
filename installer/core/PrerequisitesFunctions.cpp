/*
 * Holds the checks behind the panes, along with helpers for names, permissions and paths. System
 * state is read through the SystemProbe passed in, and nothing is kept between calls. Running
 * applications are matched by getLaunchedMatchedProcesses, on which isProcessLaunched and, through
 * it, isAllRequiredApplicationsExited are built.
 */
#include "core/PrerequisitesFunctions.h"

// GCC 12 sees the function objects inside <regex>'s compiled states as
// possibly uninitialized once inlined; they are not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

#include "core/InstallerHost.h"
#include "core/SystemProbe.h"

namespace Installer {

namespace {

// A compiled whole-name pattern; an invalid one matches nothing.
class NamePattern {
public:
    explicit NamePattern(const std::string& pattern)
    {
        // std::regex throws on bad syntax; catching it here keeps one bad configuration entry from
        // ending the whole check.
        try {
            expression = std::regex(pattern, std::regex::ECMAScript);
            valid = true;
        } catch (const std::regex_error&) {
            valid = false;
        }
    }

    bool Matches(const std::string& text) const
    {
        if (!valid)
            return false;
        // Matching can throw as well, when a pattern grows too complex for the text; that counts
        // as no match.
        try {
            // regex_match needs the whole name: "Foo" does not match "Foo Helper", but "Foo.*"
            // does.
            return std::regex_match(text, expression);
        } catch (const std::regex_error&) {
            return false;
        }
    }

private:
    std::regex expression;
    bool valid = false;
};

} // namespace

std::optional<std::string> shortenedID(const std::optional<std::string>& identifier)
{
    if (!identifier)
        return std::nullopt;
    // Without a dot the whole identifier is used. One that ends in a dot gives an empty string,
    // not null, so callers must test for both.
    const std::size_t dot = identifier->rfind('.');
    const std::string last = dot == std::string::npos ? *identifier : identifier->substr(dot + 1);
    std::string shortened;
    for (char c : last)
        if (c != ' ')
            shortened += c;
    return shortened;
}

bool isCUDAInstallationDamaged(const SystemProbe& probe, const std::string& driverLibraryPath,
                               const std::string& frameworkPath)
{
    // Both conditions are needed: a computer without the driver library is not damaged, it simply
    // has no driver.
    return probe.KindOf(driverLibraryPath) == FileKind::File
        && probe.KindOf(frameworkPath) == FileKind::Missing;
}

bool doesMatchStringToPattern(const std::string& text, const std::string& pattern)
{
    return NamePattern(pattern).Matches(text);
}

bool isProcessLaunched(const SystemProbe& probe, const std::optional<std::string>& pattern)
{
    // A null pattern gives a null result, which counts as not launched.
    const auto matched = getLaunchedMatchedProcesses(probe, pattern);
    return matched && !matched->empty();
}

std::optional<std::vector<std::string>> getLaunchedMatchedProcesses(
    const SystemProbe& probe, const std::optional<std::string>& pattern)
{
    if (!pattern)
        return std::nullopt;
    // The pattern is compiled once for all names. Names keep the probe's order, and one reported
    // twice is listed twice.
    const NamePattern compiled(*pattern);
    std::vector<std::string> matched;
    for (const std::string& name : probe.RunningApplicationNames())
        if (compiled.Matches(name))
            matched.push_back(name);
    return matched;
}

bool isAllRequiredApplicationsExited(const SystemProbe& probe,
                                     const InstallerConfiguration* configuration)
{
    // No configuration or no list means nothing has to quit. RunPrerequisites therefore rejects a
    // null configuration itself before it walks the panes.
    if (!configuration || !configuration->requireToExitApplications)
        return true;
    // Each pattern asks the probe for the running names again; the first one with a match ends the
    // search.
    for (const std::string& pattern : *configuration->requireToExitApplications)
        if (isProcessLaunched(probe, pattern))
            return false;
    return true;
}

void showModalMessage(InstallerHost& host, const std::string& message,
                      const std::string& information)
{
    host.ShowModalMessage(message, information);
}

bool makeExecutable(SystemProbe& probe, const std::optional<std::string>& path)
{
    if (!path || path->empty())
        return false;
    // Mode 0755 lets everyone read and execute the file, but only its owner write it.
    return probe.SetPermissions(*path, 0755);
}

std::optional<std::string> getSourcePath(const SystemProbe& probe,
                                         const InstallerConfiguration& configuration,
                                         const std::optional<std::string>& base)
{
    // A missing name would make a path that points somewhere else entirely.
    if (!configuration.productDir || !configuration.productBundleName)
        return std::nullopt;
    // With base "/opt", folder "Foo" and bundle "Foo.app" the result is "/opt/Foo/Foo.app";
    // whether it exists is not checked.
    const std::string folder = base ? *base : probe.ApplicationsFolder();
    return folder + "/" + *configuration.productDir + "/" + *configuration.productBundleName;
}

} // namespace Installer
