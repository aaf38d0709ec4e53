/*
 * Builds, fills, reads and removes real folders and files for tests, and replaces a forked child
 * with another program. Writing goes through MakeFolders first, so a test can name a deep path
 * directly. Set-up errors are reported as GoogleTest failures, while reading and removal stay
 * silent.
 */
#include "support/TestFiles.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// Returning 0 keeps nftw walking even when one entry cannot be removed.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    std::remove(path);
    return 0;
}

} // namespace

TempFolder::TempFolder(const std::string& prefix)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        ADD_FAILURE() << "cannot create a temporary folder: " << std::strerror(errno);
    path = buffer.data();
}

TempFolder::~TempFolder()
{
    // FTW_DEPTH visits contents before their folder, which must be empty to be removed; FTW_PHYS
    // keeps links from being followed out of the tree.
    nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void MakeFolders(const std::string& path)
{
    // Starting at 1 skips a leading slash: "/a/b/c" creates "/a" and "/a/b" here, then the whole
    // path below. Existing folders just make mkdir fail, which is ignored.
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0777);
    mkdir(path.c_str(), 0777);
}

void WriteFile(const std::string& path, const std::string& contents)
{
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        MakeFolders(path.substr(0, slash));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(contents.data(), 1, contents.size(), f), contents.size());
    // Closing flushes buffered bytes, so a late write error shows up here.
    ASSERT_EQ(std::fclose(f), 0);
}

std::string ReadFile(const std::string& path)
{
    std::string data;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return data;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.append(buffer, got);
    std::fclose(f);
    return data;
}

void ExecChild(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment)
{
    for (const auto& [name, value] : environment) {
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails; _exit avoids running exit handlers and flushing stdio buffers
    // inherited from the parent.
    _exit(127);
}

} // namespace testsupport
