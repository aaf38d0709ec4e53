#pragma once

#include <cstdint>

// The engine's diagnostics log on standard error (standard output belongs to
// the command-line program's own output). The first line of the process is
// preceded by the banner "\n----- Dovrin error log -----\n". A line is
// "Line: %i, Function: %s, Error: %s\n" when `function` is not null and
// `line` is not negative, else "%s\n"; lines are cut to 1023 characters and
// concurrent lines never interleave.
void LogError(const char* text, const char* function, std::int64_t line);

constexpr int MaxLogLineLength = 1023;
