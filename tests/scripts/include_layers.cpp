// The layer check over the tree's includes: the real tree passes, and an
// include planted up or aside a layer in a scratch copy makes it fail,
// naming the file, until it is removed again.

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

struct CheckResult {
    int status = -1;
    std::string output;
};

CheckResult RunCheck(const std::string& tree)
{
    const std::string command = "python3 '" + std::string(DOVRIN_SOURCE_DIR) +
                                "/scripts/check-include-layers' '" + tree + "' 2>&1";
    CheckResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool IsSource(const fs::path& p)
{
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".c" || ext == ".cu" || ext == ".cl";
}

// The program code of the tree (sources only: images and tools stay behind).
void CopySources(const fs::path& from, const fs::path& to)
{
    for (const char* top : {"engine", "cli", "gui", "installer"}) {
        for (const auto& entry : fs::recursive_directory_iterator(from / top)) {
            if (entry.is_regular_file() && IsSource(entry.path())) {
                const fs::path copy = to / fs::relative(entry.path(), from);
                fs::create_directories(copy.parent_path());
                fs::copy_file(entry.path(), copy);
            }
        }
    }
}

// The first file (in name order) under `folder` with the given extension,
// relative to `root`; empty when there is none.
std::string FirstFile(const fs::path& root, const std::string& folder, const std::string& ext)
{
    std::string best;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ext)
            continue;
        const std::string rel = fs::relative(entry.path(), root).string();
        if (best.empty() || rel < best)
            best = rel;
    }
    return best;
}

} // namespace

TEST(IncludeLayers, RealTreePasses)
{
    const CheckResult r = RunCheck(DOVRIN_SOURCE_DIR);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("every include points down"), std::string::npos) << r.output;
}

TEST(IncludeLayers, PlantedIncludeUpOrAsideFails)
{
    TempFolder scratch("include-layers");
    CopySources(DOVRIN_SOURCE_DIR, scratch.Path());
    ASSERT_EQ(RunCheck(scratch.Path()).status, 0) << "the copy should pass before planting";

    // from: a folder whose file gets the include; to: a folder it must not
    // see; root: where the build looks the include up.
    struct Case {
        const char* from;
        const char* to;
        const char* root;
    };
    const Case cases[] = {
        {"engine/platform", "engine/core", "engine"},  // up one layer
        {"engine/core", "engine/gpu", "engine"},       // the memory stack's old reach
        {"engine/core", "engine/noise", "engine"},     // up two layers
        {"engine/gpu", "engine/noise", "engine"},
        {"gui/widgets", "gui/dialogs", "gui"},         // the kit reaching the application
        {"gui/shell", "gui/tasks", "gui"},
        {"gui/tasks", "gui/app", "gui"},               // anything reaching the top
        {"gui/queue", "gui/editor", "gui"},            // aside: peers stay apart
        {"gui/editor", "gui/queue", "gui"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const std::string file = FirstFile(scratch.Path(), c.from, ".cpp");
        const std::string header = FirstFile(scratch.Path(), c.to, ".h");
        ASSERT_FALSE(file.empty());
        ASSERT_FALSE(header.empty());
        const std::string target = fs::relative(header, c.root).string();
        const std::string path = scratch / file;
        const std::string original = ReadFile(path);
        ASSERT_FALSE(original.empty());

        WriteFile(path, original + "#include \"" + target + "\"\n");
        const CheckResult planted = RunCheck(scratch.Path());
        EXPECT_EQ(planted.status, 1) << planted.output;
        EXPECT_NE(planted.output.find(file + ":"), std::string::npos) << planted.output;
        EXPECT_NE(planted.output.find(header), std::string::npos) << planted.output;

        WriteFile(path, original);
        const CheckResult removed = RunCheck(scratch.Path());
        EXPECT_EQ(removed.status, 0) << removed.output;
    }
}

TEST(IncludeLayers, MissingLayerFolderIsReported)
{
    // A table naming a folder the tree no longer has does not tell the plan.
    TempFolder scratch("include-layers");
    CopySources(DOVRIN_SOURCE_DIR, scratch.Path());
    fs::remove_all(fs::path(scratch.Path()) / "gui" / "shell");
    const CheckResult r = RunCheck(scratch.Path());
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("gui/shell"), std::string::npos) << r.output;
}
