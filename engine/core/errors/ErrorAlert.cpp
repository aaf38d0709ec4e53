/*
 * Formats an error into a fixed buffer on the stack and passes it to the platform's alert, whose
 * answer is returned unchanged.
 */
#include "core/errors/ErrorAlert.h"

#include "platform/Alert.h"

#include <cstdio>

void FormatAlertMessage(char (&message)[MaxAlertMessageLength + 1], const char* text, const char* function,
                        std::int64_t line)
{
    if (text == nullptr)
        text = "";
    // snprintf keeps the terminator within the buffer, so a long text loses its tail, and in the
    // second form its newline too.
    if (function != nullptr && line >= 0)
        std::snprintf(message, sizeof message, "Line: %lld\nFunc: %s\nError: %s", static_cast<long long>(line),
                      function, text);
    else
        std::snprintf(message, sizeof message, "%s\n", text);
}

bool ShowErrorAlert(const char* title, const char* text, const char* function, std::int64_t line)
{
    char message[MaxAlertMessageLength + 1];
    FormatAlertMessage(message, text, function, line);
    return platform::ShowAlert(title != nullptr ? title : "", message);
}
