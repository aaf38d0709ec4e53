#pragma once

// Files and folders for tests that work on real paths, and starting a
// program in a forked child: shared by the areas that run programs.

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A fresh folder "<prefix>-XXXXXX" under the temporary folder ($TMPDIR or
// /tmp), removed with its contents when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path; }
    // Path of a name inside the folder.
    std::string operator/(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

// Creates a folder and its parents.
void MakeFolders(const std::string& path);
// Writes a file, creating missing parent folders; fails the test on error.
void WriteFile(const std::string& path, const std::string& contents);
// The file's contents; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// In a forked child: changes the environment by `environment` (an empty
// value unsets) and executes `program` (also argv[0]) with the arguments;
// exits with 127 when it cannot.
[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::pair<std::string, std::string>>& environment);

} // namespace testsupport
