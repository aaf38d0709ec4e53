// DovrinCL must run where Qt is not installed: none of the libraries it
// loads, directly or through another library, may be a Qt library.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string LibraryList(const std::string& program)
{
    std::string command = "ldd '" + program + "' 2>&1";
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

TEST(CliNoQt, ProgramLoadsNoQtLibrary)
{
    const std::string libraries = LibraryList(DOVRINCL_PATH);
    // The list is real: the C library is always there.
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt"), std::string::npos) << libraries;
}

} // namespace
