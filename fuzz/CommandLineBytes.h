#pragma once
// A command line as bytes, the arguments separated by NUL, read by
// DovrinCL's argument reader: shared by the command-line fuzz target and the
// seed writer that checks its seeds. Header-only: every fuzz/*.cpp is a
// program of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CommandLineParser.h"

namespace fuzzcheck {

// At most maxArguments arguments after the program name.
inline std::vector<std::string> ErrorsOfCommandLine(const uint8_t* data, size_t size, size_t maxArguments)
{
    std::vector<std::string> words(1, "DovrinCL");
    std::string word;
    for (size_t i = 0; i < size && words.size() <= maxArguments; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(char(data[i]));
        }
    }
    if (words.size() <= maxArguments)
        words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    Dovrin::CommandLineOptions options;
    std::vector<std::string> errors;
    Dovrin::ParseArguments(int(words.size()), argv.data(), options, errors);
    return errors;
}

} // namespace fuzzcheck
