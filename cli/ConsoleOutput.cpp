/*
 * Carries text to standard output and to one process-wide log, whose handle and failure flag the
 * log functions share. Writes to the log take effect only between a successful OpenLogFile and
 * CloseLogFile. After a failed write the log stays silent until it is opened again, while the
 * console output goes on.
 */
#include "ConsoleOutput.h"

#include <cstdio>

#include "core/text/Version.h"

namespace Dovrin {

namespace {

std::FILE* logFile = nullptr;
bool logFailed = false;

} // namespace

const std::string& BannerText()
{
    static const std::string banner = std::string("DovrinCL ") + VersionString +
                                      " - noise reduction from the command line\n" + CopyrightLine +
                                      "\n\n";
    return banner;
}

bool OpenLogFile(const std::string& path)
{
    // Releases the handle of an earlier log, so opening twice leaks nothing.
    CloseLogFile();
    logFile = std::fopen(path.c_str(), "w");
    logFailed = logFile == nullptr;
    return logFile != nullptr;
}

bool LogUsable()
{
    return logFile != nullptr && !logFailed;
}

void WriteToLog(const std::string& text)
{
    if (!LogUsable())
        return;
    if (std::fwrite(text.data(), 1, text.size(), logFile) != text.size() || std::fflush(logFile) != 0)
        logFailed = true;
}

void CloseLogFile()
{
    if (logFile)
        std::fclose(logFile);
    logFile = nullptr;
    logFailed = false;
}

void PrintOut(const CommandLineOptions& options, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (options.logRequested)
        WriteToLog(text);
}

std::string IndentMessage(const std::string& text)
{
    std::string collapsed;
    collapsed.reserve(text.size());
    for (const char c : text) {
        if (c == '\n' && !collapsed.empty() && collapsed.back() == '\n')
            continue;
        collapsed += c;
    }
    // The indent is added only when a character follows, so a final newline gets no blanks after
    // it: "a\n" gives "\n    a\n".
    std::string result = "\n";
    bool lineStart = true;
    for (const char c : collapsed) {
        if (lineStart)
            result += "    ";
        result += c;
        lineStart = c == '\n';
    }
    return result;
}

} // namespace Dovrin
