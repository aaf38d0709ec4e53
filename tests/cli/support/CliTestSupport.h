#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/TestFiles.h"

namespace clitest {

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes.
class TempFolder : public testsupport::TempFolder {
public:
    TempFolder();
    ~TempFolder();
};

// Writes a file (creating missing parent folders); fails the test on error.
using testsupport::WriteFile;
using testsupport::ReadFile;
bool FileExists(const std::string& path);

struct RunResult {
    int exitCode = -1; // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs a program with the arguments (argv[0] is the program path) in a
// working folder, with environment variables set (an empty value unsets).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder,
                     const std::vector<std::pair<std::string, std::string>>& environment);

} // namespace clitest
