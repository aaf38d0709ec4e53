// Feeds arbitrary arguments to DovrinCL's argument reader: the bytes split
// at NUL into at most 64 arguments after the program name. Whatever they
// say, the reader must return with options and errors, never crash or
// throw.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CommandLineParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words(1, "DovrinCL");
    std::string word;
    for (size_t i = 0; i < size && words.size() < 65; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(char(data[i]));
        }
    }
    if (words.size() < 65)
        words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    Dovrin::CommandLineOptions options;
    std::vector<std::string> errors;
    Dovrin::ParseArguments(int(words.size()), argv.data(), options, errors);
    return 0;
}
