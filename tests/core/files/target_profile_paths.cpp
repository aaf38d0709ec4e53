// Where calibration-target profiles go and what they are called: the
// destination stays inside its folder whatever the shots' tree or their
// EXIF texts say.

#include <gtest/gtest.h>

#include "core/files/TargetProfilePaths.h"
#include "support/TestFiles.h"

namespace {

using namespace Dovrin;

TEST(TargetProfilePaths, SinglePathComponents)
{
    // Only the exact names "." and ".." are special; "..." and "..x" merely begin with dots and
    // are ordinary names.
    for (const char* good : {"Cam 7 (ISO400)", "a.b", "...", ".hidden", "..x"})
        EXPECT_TRUE(IsSinglePathComponent(good)) << good;
    // The last entry gives its length because a plain literal would end at the NUL. Such a name
    // has to be refused, as system calls would cut it to "a".
    for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                  std::string("/x"), std::string("x/"), std::string("../../x"),
                                  std::string("a\0b", 3)})
        EXPECT_FALSE(IsSinglePathComponent(bad)) << bad;
}

TEST(TargetProfilePaths, LexicalNormalisation)
{
    // A ".." cancels the component before it. With none left it is kept in a relative path but
    // dropped at the root: "a/b/../../.." loses b, then a, and leaves "..", while "/../a" gives
    // "/a". A relative path that cancels out completely becomes empty, not ".".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},           {"/", "/"},         {"a//b/", "a/b"},   {"./a/./b", "a/b"},
                 {"a/../b", "b"},     {"a/..", ""},       {"../a", "../a"},   {"/../a", "/a"},
                 {"/s/A/../../..", "/"}, {"a/b/../../..", ".."}};
    for (const auto& c : cases)
        EXPECT_EQ(NormalisePathLexically(c.in), c.out) << c.in;
}

TEST(TargetProfilePaths, FoldersBelowTheSource)
{
    // The comparison is by component after normalising, so "/srcX/A" is not below "/src" although
    // the text begins the same. An empty root accepts relative folders that do not climb out, and
    // refuses absolute ones.
    const struct {
        const char* root;
        const char* folder;
        bool inside;
        const char* relative;
    } cases[] = {
        {"/src", "/src", true, ""},
        {"/src/", "/src/A/B", true, "A/B"},
        {"/src", "/src/A/../B", true, "B"},
        {"/src", "/srcX/A", false, ""},
        {"/src", "/src/..", false, ""},
        {"/src", "/src/../other", false, ""},
        {"/src", "/other", false, ""},
        {"/", "/a/b", true, "a/b"},
        {"", "a/b", true, "a/b"},
        {"", "../a", false, ""},
        {"", "/abs", false, ""},
        {"shots", "shots/a", true, "a"},
    };
    for (const auto& c : cases) {
        // The junk shows that the output is written in every case, and emptied when the folder is
        // outside.
        std::string relative = "junk";
        EXPECT_EQ(RelativeFolderBelow(c.root, c.folder, relative), c.inside) << c.root << " | " << c.folder;
        EXPECT_EQ(relative, c.relative) << c.root << " | " << c.folder;
    }
}

TEST(TargetProfilePaths, ProfileFolders)
{
    std::string folder;
    // The part below the source, "A/B", is carried over to the output folder, whose trailing slash
    // does not double.
    ASSERT_TRUE(TargetProfileFolder("/src/A/B", "/src", "/out/", false, folder));
    EXPECT_EQ(folder, "/out/A/B");
    ASSERT_TRUE(TargetProfileFolder("/src", "/src/", "/out", false, folder));
    EXPECT_EQ(folder, "/out");
    // With the flag set the profile goes beside the shot, and "/out" plays no part.
    ASSERT_TRUE(TargetProfileFolder("/src/A", "/src", "/out", true, folder));
    EXPECT_EQ(folder, "/src/A");
    // A shot outside the source tree has no place in the output tree.
    EXPECT_FALSE(TargetProfileFolder("/elsewhere/A", "/src", "/out", false, folder));
    // The previous call left "/src/A" here, so a failure must clear the result and not leave a
    // stale folder.
    EXPECT_TRUE(folder.empty());
}

TEST(TargetProfilePaths, FileNamesFromExifOrTheShot)
{
    testsupport::TempFolder temp("target-paths");
    const std::string dir = temp.Path();
    // Starts as true so that the false below has to be written by the call; the loop at the end
    // does the reverse.
    bool refused = true;
    // The extension is added to the whole shot name, ".tif" included, so t.tif and t.jpg would get
    // different profiles.
    EXPECT_EQ(TargetProfileFilePath(dir, "t.tif", false, "ignored", &refused), dir + "/t.tif.dnp");
    EXPECT_FALSE(refused);
    EXPECT_EQ(TargetProfileFilePath(dir, "a.jpg", true, "Cam (ISO400)", &refused), dir + "/Cam (ISO400).dnp");
    EXPECT_FALSE(refused);
    // The name has to be taken on disk for the next call to add the shot's name: Cam (ISO400).dnp
    // becomes Cam (ISO400).b.jpg.dnp.
    testsupport::WriteFile(dir + "/Cam (ISO400).dnp", "taken");
    EXPECT_EQ(TargetProfileFilePath(dir, "b.jpg", true, "Cam (ISO400)", &refused),
              dir + "/Cam (ISO400).b.jpg.dnp");
    // EXIF texts that would name another folder fall back to the shot's name.
    for (const std::string& bad : {std::string("../../x"), std::string("a/b"), std::string(".."),
                                  std::string(), std::string("x\0y", 3)}) {
        refused = false;
        EXPECT_EQ(TargetProfileFilePath(dir, "c.jpg", true, bad, &refused), dir + "/c.jpg.dnp");
        EXPECT_TRUE(refused);
    }
}

} // namespace
