#pragma once

#include <string>

namespace Installer {

// A fresh folder under the temporary folder, removed with its contents when
// the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path; }
    std::string operator/(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

// Writes a file, creating missing parent folders; fails the test on error.
void WriteTestFile(const std::string& path, const std::string& contents);
// The file's contents; empty when it cannot be read.
std::string ReadTestFile(const std::string& path);
// Creates a folder and its parents.
void MakeTestFolders(const std::string& path);

} // namespace Installer
