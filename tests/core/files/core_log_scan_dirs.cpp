/*
 * Builds a fresh folder tree for each test, with image names, decoys, a FIFO and looping symbolic
 * links, and checks the exact lists the folder-scanning functions return. SetUp makes the folder
 * and keeps its path in `root`, which the tests and helpers share; Under turns names relative to
 * it into the expected paths, and TearDown deletes the tree. Order is part of most expectations:
 * image lists are sorted, pattern searches go level by level, and folder lists put a parent before
 * its children.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/FolderScan.h"

namespace {

// A fixture tree in a fresh temporary folder:
//   a.tiff b.JPG c.png d.Tif e.jpe f.JPEG notes.txt x.tiff.bak photo.jpgx
//   dir.jpg/ (a folder, not an image)   pipe.png (a FIFO)
//   .hidden/j.jpg   .svn/k.jpg
//   sub/g.PnG sub/h.tif sub/deeper/i.jpeg   p.DNP sub/q.dnp sub/dnp
//   sub/loop -> ..   sub/self -> .   sub/deeper/up -> ../../sub
class ScanTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        // An unset and an empty TMPDIR both fall back to /tmp.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/core_scan.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        // mkdtemp replaces the X's in place, so it needs a writable buffer that ends in a NUL.
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        root = buf.data();
        // mkdir makes one level at a time, so "sub" has to come before "sub/deeper".
        for (const char* d : {"dir.jpg", ".hidden", ".svn", "sub", "sub/deeper"})
            ASSERT_EQ(mkdir((root + "/" + d).c_str(), 0755), 0) << d;
        for (const char* f : {"a.tiff", "b.JPG", "c.png", "d.Tif", "e.jpe", "f.JPEG", "notes.txt", "x.tiff.bak",
                              "photo.jpgx", ".hidden/j.jpg", ".svn/k.jpg", "sub/g.PnG", "sub/h.tif",
                              "sub/deeper/i.jpeg", "p.DNP", "sub/q.dnp", "sub/dnp"})
            Touch(root + "/" + f);
        ASSERT_EQ(mkfifo((root + "/pipe.png").c_str(), 0600), 0);
        // Relative targets resolve from the folder that holds the link: sub/loop leads back to the
        // root, sub/self to sub, and sub/deeper/up to sub again. A walk that kept following them
        // would not end.
        ASSERT_EQ(symlink("..", (root + "/sub/loop").c_str()), 0);
        ASSERT_EQ(symlink(".", (root + "/sub/self").c_str()), 0);
        ASSERT_EQ(symlink("../../sub", (root + "/sub/deeper/up").c_str()), 0);
    }
    void TearDown() override
    {
        // `root` stays empty when mkdtemp fails, and then nothing is deleted. The quotes keep a
        // path with spaces in one piece.
        if (!root.empty() && std::system(("rm -rf '" + root + "'").c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", root.c_str());
    }
    static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

    // Keeps the order of `names`, since the tests compare whole vectors.
    std::vector<std::string> Under(std::initializer_list<const char*> names) const
    {
        std::vector<std::string> paths;
        for (const char* n : names)
            paths.push_back(root + "/" + n);
        return paths;
    }

    std::string root;
};

} // namespace

TEST_F(ScanTree, ListImageFilesFindsEachImageOnceSortedAndEndsDespiteLinkLoops)
{
    // Files under .hidden count but those under .svn do not, and dir.jpg and pipe.png are left out
    // because they are not regular files. The files in sub appear once each, although three links
    // lead back to them.
    const std::vector<std::string> expected =
        Under({".hidden/j.jpg", "a.tiff", "b.JPG", "c.png", "d.Tif", "e.jpe", "f.JPEG", "sub/deeper/i.jpeg",
               "sub/g.PnG", "sub/h.tif"});
    EXPECT_EQ(ListImageFiles(root, true), expected);
    EXPECT_EQ(ListImageFiles(root + "/", true), expected);
}

TEST_F(ScanTree, ListImageFilesSortsEarlierEntriesInAndStaysFlatWhenAsked)
{
    // The results join what the vector already holds and the whole is sorted, so "/aaa" ends up
    // first and "zzz" last.
    std::vector<std::string> out{"zzz", "/aaa"};
    ListImageFiles(out, root, false);
    std::vector<std::string> expected = Under({"a.tiff", "b.JPG", "c.png", "d.Tif", "e.jpe", "f.JPEG"});
    expected.insert(expected.begin(), "/aaa");
    expected.push_back("zzz");
    EXPECT_EQ(out, expected);

    std::vector<std::string> none;
    ListImageFiles(none, root + "/missing", true);
    EXPECT_TRUE(none.empty());
}

TEST_F(ScanTree, FindFilesGoesLevelByLevelAndSkipsSvn)
{
    std::vector<std::string> out;
    // Matching ignores case, as j.jpg shows. In sorted order .hidden/j.jpg would come first; here
    // the top level's b.JPG does.
    FindFiles(out, root, "*.JPG", true);
    // .svn/k.jpg is never reached; the hidden folder is.
    EXPECT_EQ(out, Under({"b.JPG", ".hidden/j.jpg"}));

    out.clear();
    FindFiles(out, root + "/", "*.jpeg", true);
    // The top folder's files come before those one level down.
    EXPECT_EQ(out, Under({"f.JPEG", "sub/deeper/i.jpeg"}));

    out.clear();
    FindFiles(out, root, ProfileFilePattern, true);
    EXPECT_EQ(out, Under({"p.DNP", "sub/q.dnp"}));

    out.clear();
    // The ? stands for exactly one character, so notes.txt does not match while x.tiff.bak does.
    FindFiles(out, root, "?.t*", false);
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, Under({"a.tiff", "d.Tif", "x.tiff.bak"}));
}

TEST_F(ScanTree, ListFoldersRecursiveIsPreOrderSkipsDotNamesAndEnds)
{
    std::vector<std::string> out;
    ListFoldersRecursive(out, root + "/");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front(), root);
    std::vector<std::string> sorted = out;
    std::sort(sorted.begin(), sorted.end());
    // Neither dot folders nor links are listed. The comparison uses a sorted copy because the
    // order of the siblings dir.jpg and sub is not fixed.
    EXPECT_EQ(sorted, std::vector<std::string>({root, root + "/dir.jpg", root + "/sub", root + "/sub/deeper"}));
    const auto at = [&](const std::string& p) { return std::find(out.begin(), out.end(), p) - out.begin(); };
    EXPECT_EQ(at(root + "/sub/deeper"), at(root + "/sub") + 1);

    std::vector<std::string> missing;
    ListFoldersRecursive(missing, root + "/missing/");
    // Unlike the image list, the folder list still holds its starting folder when that is missing,
    // without the trailing slash.
    EXPECT_EQ(missing, std::vector<std::string>{root + "/missing"});
}

TEST_F(ScanTree, PathsLongerThanTheSystemLimitAreWalked)
{
    // 24 levels of 200-character names: about 4800 bytes, beyond PATH_MAX.
    const std::string name(200, 'n');
    // Each level is made relative to its parent's descriptor, because mkdir and open would refuse
    // the full path once it passes the limit.
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string deep = root;
    for (int i = 0; i < 24; ++i) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        deep += "/" + name;
    }
    const int file = openat(fd, "deep.png", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
    close(fd);

    const std::vector<std::string> found = ListImageFiles(root, true);
    EXPECT_NE(std::find(found.begin(), found.end(), deep + "/deep.png"), found.end());
    // The fixture's ten images plus deep.png.
    EXPECT_EQ(found.size(), 11u);

    std::vector<std::string> folders;
    ListFoldersRecursive(folders, root);
    EXPECT_NE(std::find(folders.begin(), folders.end(), deep), folders.end());
}
