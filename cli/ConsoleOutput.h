#pragma once

#include <string>

#include "CommandLineOptions.h"

namespace Dovrin {

// The banner that opens every run, on the console and at the top of the log:
// program name, version and copyright line, then an empty line.
const std::string& BannerText();

// The process-wide log file. Opening empties an existing file. The log is
// usable while it is open and no open or write on it has failed.
bool OpenLogFile(const std::string& path);
bool LogUsable();
// Writes to the log only (when usable) and flushes it; a failed write makes
// the log unusable.
void WriteToLog(const std::string& text);
void CloseLogFile();

// Writes the text to standard output and, when a log file was requested and
// is usable, to the log as well.
void PrintOut(const CommandLineOptions& options, const std::string& text);

// Lays a message out for the per-image reports: runs of newlines collapse to
// one, the result starts with a newline, and every line starts with four
// blanks. "a\n\nb" gives "\n    a\n    b"; an empty text gives "\n".
std::string IndentMessage(const std::string& text);

} // namespace Dovrin
