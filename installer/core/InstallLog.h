#pragma once

#include <optional>
#include <string>

namespace Installer {

class SharedDictionary;
class SystemProbe;

// The install log of one run: every message goes to the system log and,
// once the log file's path is set, is appended to "<logs>/<product>-Install.log".
// The program keeps one for its whole life.
class InstallLog {
public:
    explicit InstallLog(SystemProbe& probe);

    // Creates the log file, or empties it, when its path is set.
    void InitDovrinLog();

    // Sets the log path once from the "ProductID" of the dictionary's
    // "Configuration", then creates the file unless "LogInitialized" says
    // this session already did, and records that it did.
    void InitDovrinLogUsingSharedDictionary(SharedDictionary& shared);

    // Formats a message and logs it as one line.
    void DovrinLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same, as an error.
    void DovrinLogError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The log file's path; null before it is set or when there is no logs
    // folder.
    const char* DovrinLogFileName() const;

    // The log file's name when the configuration names no usable product.
    static constexpr const char* kFallbackLogName = "Prerequisites-Install.log";

private:
    void Write(bool error, const std::string& message);

    SystemProbe& probe;
    bool pathChosen = false;
    std::optional<std::string> logFileName;
};

} // namespace Installer
