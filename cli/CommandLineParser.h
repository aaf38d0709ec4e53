#pragma once

#include <string>
#include <vector>

#include "CommandLineOptions.h"

namespace Dovrin {

class BaseRegistryReader;

// The whole parse of a command line: reads the arguments, completes the
// filtering mode from the preferences (the user's, or `reader` when given),
// checks the mode rules, makes the output folders, expands the inputs into
// images and opens the log file. Every problem is appended to errors, each
// distinct text once, in the order found.
void ParseCommandLine(int argc, const char* const* argv, CommandLineOptions& options,
                      std::vector<std::string>& errors, BaseRegistryReader* reader = nullptr);

// Reads the arguments after the program name into options.
void ParseArguments(int argc, const char* const* argv, CommandLineOptions& options,
                    std::vector<std::string>& errors);

// Appends the non-empty lines of a list file to options.inputArguments, as
// they stand (a carriage return before the line feed stays).
void ReadListFile(CommandLineOptions& options, const std::string& fileName,
                  std::vector<std::string>& errors);

// A switch begins with '-'. The long form begins with "--" and is longer
// than two characters; its name follows the two dashes. Otherwise the name
// follows the first dash.
struct SwitchName {
    bool isSwitch = false;
    bool isShort = false;
    std::string name;
};
SwitchName SplitSwitch(const std::string& argument);

// A boolean switch: the name itself (on); in the short form also with '+'
// (on) or '-' (off) after it; in the long form also "no-" before it (off).
// Letters compare without case.
bool MatchBoolSwitch(const SwitchName& s, const char* shortName, const char* longName, bool& value);

// A value switch: the name, '=' and at least one character, the value.
bool MatchValueSwitch(const SwitchName& s, const char* shortName, const char* longName, std::string& value);

// True when text ends with suffix, letters compared without case.
bool HasSuffixNoCase(const std::string& text, const std::string& suffix);

void AddMessage(std::vector<std::string>& list, const std::string& text);
// Keeps the first occurrence of every text, in order.
void RemoveDuplicateMessages(std::vector<std::string>& list);

// Reads a signed decimal integer as a stream extraction does: leading blanks
// skipped, characters after the digits ignored; false without digits or
// beyond 32 bits.
bool ReadLeadingInt(const std::string& text, int& value);

} // namespace Dovrin
