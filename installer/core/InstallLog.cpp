/*
 * Formats printf-style messages and sends each one to the system log and, when a path is set, to a
 * log file. InitDovrinLogUsingSharedDictionary chooses that path and empties the file once per
 * session; messages logged earlier reach the system log alone.
 */
#include "core/InstallLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/InstallerConfiguration.h"
#include "core/PrerequisitesFunctions.h"
#include "core/SharedDictionary.h"
#include "core/SystemProbe.h"

namespace Installer {

namespace {

std::string FormatMessage(const char* format, va_list arguments)
{
    if (!format)
        return std::string();
    // vsnprintf uses up its argument list, so measuring works on a copy. "%s: solved" with
    // "Checking CUDA driver" measures 28, and the buffer gets 29 bytes for the ending null. A
    // failed or empty format gives an empty string.
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace

InstallLog::InstallLog(SystemProbe& probe)
    : probe(probe)
{
}

void InstallLog::InitDovrinLog()
{
    if (!logFileName)
        return;
    // A log that cannot be created is skipped: messages still reach the
    // system log.
    if (std::FILE* file = std::fopen(logFileName->c_str(), "w"))
        std::fclose(file);
}

void InstallLog::InitDovrinLogUsingSharedDictionary(SharedDictionary& shared)
{
    std::string problem;
    // Later calls keep the first path even if the configuration has changed, and leave `problem`
    // empty, so the error is logged once.
    if (!pathChosen) {
        pathChosen = true;
        const InstallerConfiguration* configuration =
            shared.Get<InstallerConfiguration>(kConfigurationKey);
        // The product "com.example.My Product" shortens to "MyProduct" and logs to
        // "MyProduct-Install.log".
        const std::optional<std::string> shortID =
            shortenedID(configuration ? configuration->productID : std::nullopt);
        std::string fileName = kFallbackLogName;
        // The identifier names a file inside the logs folder, never a path.
        if (!shortID || shortID->empty())
            problem = std::string("the configuration names no \"") + kProductIDKey + "\"";
        else if (shortID->find('/') != std::string::npos)
            problem = std::string("the configuration's \"") + kProductIDKey + "\" cannot name a file";
        else
            fileName = *shortID + "-Install.log";
        // Without a logs folder the path stays unset and messages go to the system log only.
        if (const std::optional<std::string> folder = probe.LogsFolder())
            logFileName = *folder + "/" + fileName;
    }
    // The flag lives in the dictionary, not here, so another InstallLog sharing it does not empty
    // the file again.
    const bool* initialized = shared.Get<bool>(kLogInitializedKey);
    if (!initialized || !*initialized) {
        InitDovrinLog();
        shared.Set(kLogInitializedKey, true);
    }
    // This comes after the file is emptied, which would otherwise wipe the message.
    if (!problem.empty())
        DovrinLogError("Error: %s; logging to %s", problem.c_str(), kFallbackLogName);
}

void InstallLog::DovrinLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string message = FormatMessage(format, arguments);
    va_end(arguments);
    Write(false, message);
}

void InstallLog::DovrinLogError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string message = FormatMessage(format, arguments);
    va_end(arguments);
    Write(true, message);
}

const char* InstallLog::DovrinLogFileName() const
{
    return logFileName ? logFileName->c_str() : nullptr;
}

void InstallLog::Write(bool error, const std::string& message)
{
    probe.SystemLog(error ? SystemLogPriority::Error : SystemLogPriority::Notice, message);
    if (!logFileName)
        return;
    // Opening and closing for each message hands every line to the system at once, so it outlasts
    // a crash of the program.
    if (std::FILE* file = std::fopen(logFileName->c_str(), "a")) {
        std::fputs(message.c_str(), file);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

} // namespace Installer
