// Whether two paths name one file: by device and inode when the file is
// there, by the normalised path when it is not, whatever the spelling.
#include "core/files/FileIdentity.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <vector>

#include <unistd.h>

using namespace Dovrin;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// One row of the table: two spellings, the expected answer, and a label for the failure trace.
struct Pair {
    const char* what;
    std::string a;
    std::string b;
    bool same;
};

// Runs a case from `folder` as the working folder, so that relative
// spellings are tried too.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder)
    {
        std::vector<char> buffer(PATH_MAX + 1);
        // If the current folder can't be read, `previous` stays empty and the destructor leaves
        // the working folder alone.
        if (getcwd(buffer.data(), buffer.size()) != nullptr)
            previous = buffer.data();
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~WorkingFolder()
    {
        if (!previous.empty()) {
            EXPECT_EQ(chdir(previous.c_str()), 0);
        }
    }

private:
    std::string previous;
};

TEST(FileIdentity, PathsNamingOneFileAreTheSameFileWhateverTheSpelling)
{
    TempFolder folder("file-identity");
    WriteFile(folder / "shots/a.jpg", "source");
    WriteFile(folder / "shots/b.jpg", "other");
    // Two symbolic links, one to the folder and one to the file, and a hard link that shares the
    // file's inode.
    ASSERT_EQ(symlink((folder / "shots").c_str(), (folder / "linked").c_str()), 0);
    ASSERT_EQ(symlink((folder / "shots/a.jpg").c_str(), (folder / "a-link.jpg").c_str()), 0);
    ASSERT_EQ(link((folder / "shots/a.jpg").c_str(), (folder / "a-hard.jpg").c_str()), 0);
    // Declared after `folder`, so it is destroyed first and the process has left the temporary
    // folder before that object goes.
    WorkingFolder here(folder.Path());

    const std::string a = folder / "shots/a.jpg";
    // gone.jpg is never created, so its rows can only be settled by path: linked/../shots/gone.jpg
    // and shots/gone.jpg both come out as the same name in the real shots folder. An empty path
    // names no file, which is why two equal empty strings still give false.
    const std::vector<Pair> cases = {
        {"itself", a, a, true},
        {"dot and dot-dot", a, folder / "shots/./../shots//a.jpg", true},
        {"relative", a, "shots/a.jpg", true},
        {"through a linked folder", a, folder / "linked/a.jpg", true},
        {"a symbolic link to it", a, folder / "a-link.jpg", true},
        {"a hard link to it", a, folder / "a-hard.jpg", true},
        {"another file", a, folder / "shots/b.jpg", false},
        {"a missing file beside it", a, folder / "shots/a_filtered.jpg", false},
        {"one missing file through a link and dot-dot", folder / "shots/gone.jpg", "linked/../shots/gone.jpg", true},
        {"missing files in two folders", folder / "shots/gone.jpg", folder / "gone.jpg", false},
        {"one missing file through a linked folder", folder / "shots/gone.jpg", folder / "linked/gone.jpg", true},
        {"one missing file, relative", folder / "shots/gone.jpg", "shots/gone.jpg", true},
        {"empty", "", "", false},
        {"empty and a file", "", a, false},
    };
    for (const Pair& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
        // The answer must not depend on the order of the arguments.
        EXPECT_EQ(SameFile(c.b, c.a), c.same);
    }
}

TEST(FileIdentity, TheIdentityTellsWhetherTheFileIsThereAndWhereItIs)
{
    TempFolder folder("file-identity");
    WriteFile(folder / "x/a.png", "a");
    const FileIdentity present = IdentifyFile(folder / "x/../x/a.png");
    EXPECT_TRUE(present.exists);
    EXPECT_NE(present.inode, 0u);
    // Both sides go through the same normalisation, so the check holds even if the temporary
    // folder is itself reached through a link.
    EXPECT_EQ(present.path, NormalisedPath(folder / "x/a.png"));
    EXPECT_EQ(present.path.find(".."), std::string::npos);

    const FileIdentity missing = IdentifyFile(folder / "x/./none.png");
    EXPECT_FALSE(missing.exists);
    // Only the last name is missing: the folder part is resolved on disk and none.png is appended
    // to it.
    EXPECT_EQ(missing.path, NormalisedPath(folder / "x") + "/none.png");

    // A folder that is missing too is resolved by text.
    EXPECT_EQ(NormalisedPath("/no-such-folder-here/a/../b/./c.png"), "/no-such-folder-here/b/c.png");
    // The root keeps its slash, and an empty path stays empty instead of turning into the working
    // folder.
    EXPECT_EQ(NormalisedPath("/"), "/");
    EXPECT_EQ(NormalisedPath(""), "");
    EXPECT_FALSE(IdentifyFile("").exists);

    // The same data under a new inode (a file replaced by another) is not
    // the same file any more.
    const FileIdentity before = IdentifyFile(folder / "x/a.png");
    // a.new is written while a.png still exists, so the two are bound to have different inodes.
    // Deleting a.png first could let the new file reuse the old number.
    WriteFile(folder / "x/a.new", "a");
    ASSERT_EQ(std::rename((folder / "x/a.new").c_str(), (folder / "x/a.png").c_str()), 0);
    const FileIdentity after = IdentifyFile(folder / "x/a.png");
    // Both identities carry the same path, so only the inode can tell them apart. `before` is a
    // snapshot taken ahead of the rename and is not looked up again.
    EXPECT_FALSE(SameFile(before, after));
}

}  // namespace
