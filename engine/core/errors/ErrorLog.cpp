/*
 * Formats each message into a bounded buffer, then writes it to standard error under a lock shared
 * by all callers.
 */
#include "core/errors/ErrorLog.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

const char Banner[] = "\n----- Dovrin error log -----\n";

std::mutex& LogLock()
{
    // Built on first use, so logging also works while other static objects are still being
    // constructed.
    static std::mutex lock;
    return lock;
}

bool bannerWritten = false;  // guarded by LogLock

} // namespace

void LogError(const char* text, const char* function, std::int64_t line)
{
    if (text == nullptr)
        text = "";
    char formatted[MaxLogLineLength + 1];
    int length;
    if (function != nullptr && line >= 0)
        length = std::snprintf(formatted, sizeof formatted, "Line: %lld, Function: %s, Error: %s\n",
                               static_cast<long long>(line), function, text);
    else
        length = std::snprintf(formatted, sizeof formatted, "%s\n", text);
    // snprintf returns the uncut length: at 1500 the buffer holds 1023 characters, and index 1022,
    // the last, becomes the newline.
    if (length < 0)
        return;
    // A cut line still ends its line, so the next message starts on its own.
    if (length > MaxLogLineLength)
        formatted[MaxLogLineLength - 1] = '\n';

    std::string out;
    std::lock_guard<std::mutex> hold(LogLock());
    if (!bannerWritten) {
        out = Banner;
        bannerWritten = true;
    }
    out += formatted;
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}
