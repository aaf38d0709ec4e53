#pragma once

#include <string>

#include "support/TestFiles.h"

namespace Installer {

// A fresh folder under the temporary folder, removed with its contents when
// the object goes.
class TempFolder : public testsupport::TempFolder {
public:
    TempFolder() : testsupport::TempFolder("dovrin-prereq") {}
};

// Writes a file, creating missing parent folders; fails the test on error.
inline void WriteTestFile(const std::string& path, const std::string& contents)
{
    testsupport::WriteFile(path, contents);
}
// The file's contents; empty when it cannot be read.
inline std::string ReadTestFile(const std::string& path)
{
    return testsupport::ReadFile(path);
}
// Creates a folder and its parents.
inline void MakeTestFolders(const std::string& path)
{
    testsupport::MakeFolders(path);
}

} // namespace Installer
