#pragma once

#include <cstdint>

// Maximum length of an alert's message (longer messages are cut).
constexpr int MaxAlertMessageLength = 1023;

// The alert message: "Line: %i\nFunc: %s\nError: %s" when `function` is not
// null and `line` is not negative, else "%s\n"; cut to 1023 characters.
void FormatAlertMessage(char (&message)[MaxAlertMessageLength + 1], const char* text,
                        const char* function, std::int64_t line);

// The engine's blocking alert (title "Error!" at every call site): formats
// the message as above and shows it through the process's alert hook.
// Returns true when a person dismissed it, false when nobody could answer.
bool ShowErrorAlert(const char* title, const char* text, const char* function, std::int64_t line);
