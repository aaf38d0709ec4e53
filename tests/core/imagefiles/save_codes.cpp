// The save result codes, what each leaves on the disk, prepared files,
// permissions and links of the replaced file, and the file times.
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/support/ImageFileFixtures.h"
#include "core/support/SaveFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace Dovrin;

namespace {

// Not an image of any tested type, so a file that still equals these bytes was not written by an
// encoder.
const std::vector<uint8_t> OldBytes = {'o', 'l', 'd', 0, 1, 2, 3};

// Each test gets its own folder and a fresh 24x16 RGB image that came from no file, so it has no
// source times or metadata.
class SaveCodes : public ::testing::Test {
protected:
    void SetUp() override { FillSavePattern(image, 24, 16, BitDepth8, false, false); }
    std::string Path(const std::string& name) const { return folder.Path(name); }
    std::string Folder() const { return Path("").substr(0, Path("").size() - 1); }

    ScratchFolder folder;
    ImageIO image;
};

// Whole seconds, or -1 when the file cannot be examined, which fails the comparisons made with it
// below.
int64_t ModifyTime(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

}  // namespace

TEST_F(SaveCodes, ExistingFileWithoutOverwriteIsLeftAlone) {
    for (const char* name : {"out.JPEG", "out.png", "out.tif", "out.bmp"}) {
        ASSERT_TRUE(WriteBytes(Path(name), OldBytes));
        EXPECT_EQ(image.Save(Path(name).c_str(), true, false, false).code, SaveExists) << name;
        EXPECT_EQ(ReadBytes(Path(name)), OldBytes) << name;
    }
    // Just the four old files: a refused save leaves no temporary file either.
    EXPECT_EQ(FolderEntries(Folder()).size(), 4u);
}

TEST_F(SaveCodes, RefusalsBeforeAnyFileIsTouched) {
    // No name, no pixels.
    EXPECT_EQ(image.Save(nullptr, false, true, false).code, SaveNoPath);
    EXPECT_EQ(image.Save("", false, true, false).code, SaveNoPath);
    ImageIO empty;
    EXPECT_EQ(empty.Save(Path("e.jpg").c_str(), false, true, false).code, SaveNoPixels);

    // A folder in the file's place cannot be replaced.
    ASSERT_EQ(mkdir(Path("taken.jpg").c_str(), 0755), 0);
    EXPECT_EQ(image.Save(Path("taken.jpg").c_str(), false, true, false).code, SaveNotWritable);

    // Unknown types: nothing is created, and an existing file stays.
    for (const char* name : {"noextension", "out.gif", "old.photos/picture"}) {
        // In the last name the dot belongs to the folder, which must not be taken for an
        // extension. That folder does not exist, yet the answer is the unknown type, so the type
        // is judged before the missing folder matters.
        EXPECT_EQ(image.Save(Path(name).c_str(), false, true, false).code, SaveUnknownType) << name;
    }
    ASSERT_TRUE(WriteBytes(Path("keep.gif"), OldBytes));
    EXPECT_EQ(image.Save(Path("keep.gif").c_str(), false, true, false).code, SaveUnknownType);
    EXPECT_EQ(ReadBytes(Path("keep.gif")), OldBytes);
    EXPECT_EQ(FolderEntries(Folder()), (std::vector<std::string>{"keep.gif", "taken.jpg"}));
}

// LoadInfo fills in the size but no pixels, and the size alone must not pass for a complete image.
// Saving over the source itself is refused too, so a header-only load cannot destroy its file.
TEST_F(SaveCodes, HeaderOnlyImageIsNotReady) {
    ASSERT_EQ(image.Save(Path("src.jpg").c_str(), false, true, false).code, SaveOk);
    ImageIO info;
    ASSERT_EQ(info.LoadInfo(Path("src.jpg").c_str(), true).code, 0);
    EXPECT_EQ(info.width, 24);
    EXPECT_EQ(info.Save(Path("copy.jpg").c_str(), true, true, false).code, SaveNoPixels);
    EXPECT_EQ(info.Save(Path("src.jpg").c_str(), true, true, false).code, SaveNoPixels);
    EXPECT_EQ(FolderEntries(Folder()), (std::vector<std::string>{"src.jpg"}));
}

TEST_F(SaveCodes, EveryTypeWritesAndReplaces) {
    for (const char* name : {"a.jpg", "a.jpe", "a.png", "a.tiff", "a.bmp"}) {
        ASSERT_TRUE(WriteBytes(Path(name), OldBytes));
        // Set before the save, so that the mode checked below has to be carried over from the old
        // file.
        ASSERT_EQ(chmod(Path(name).c_str(), 0640), 0);
        ASSERT_EQ(image.Save(Path(name).c_str(), true, true, false).code, SaveOk) << name;
        EXPECT_NE(ReadBytes(Path(name)), OldBytes) << name;
        struct stat st;
        ASSERT_EQ(stat(Path(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << "permissions of the replaced file stay";
    }
    EXPECT_EQ(FolderEntries(Folder()).size(), 5u) << "no temporary file is left";
}

TEST_F(SaveCodes, SavingThroughALinkReplacesItsTarget) {
    ASSERT_TRUE(WriteBytes(Path("real.png"), OldBytes));
    ASSERT_EQ(symlink(Path("real.png").c_str(), Path("link.png").c_str()), 0);
    ASSERT_EQ(image.Save(Path("link.png").c_str(), false, true, false).code, SaveOk);
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the target even if the link
    // had survived.
    ASSERT_EQ(lstat(Path("link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ImageIO back;
    ASSERT_EQ(back.Load(Path("real.png").c_str(), false, true).code, 0);
    EXPECT_TRUE(SamePixels(back, image, false));
}

TEST_F(SaveCodes, PreparedFileIsMovedIntoPlaceOrRemoved) {
    // JPEG and PNG take a prepared file as it is.
    ASSERT_TRUE(WriteBytes(Path("prepared.tmp"), OldBytes));
    // Save resets tempPath to null, so each case here hands over a newly allocated string.
    image.tempPath = strdup(Path("prepared.tmp").c_str());
    ASSERT_EQ(image.Save(Path("p.jpg").c_str(), false, true, false).code, SaveOk);
    EXPECT_EQ(image.tempPath, nullptr);
    // The bytes are no JPEG, which shows that a prepared file is moved without being decoded or
    // encoded again.
    EXPECT_EQ(ReadBytes(Path("p.jpg")), OldBytes);

    // TIFF writes its own file and the prepared one goes.
    ASSERT_TRUE(WriteBytes(Path("prepared.tmp"), OldBytes));
    image.tempPath = strdup(Path("prepared.tmp").c_str());
    ASSERT_EQ(image.Save(Path("p.tif").c_str(), false, true, false).code, SaveOk);
    EXPECT_EQ(image.tempPath, nullptr);
    EXPECT_EQ(FolderEntries(Folder()), (std::vector<std::string>{"p.jpg", "p.tif"}));

    // A prepared file that is gone: the encoder writes instead.
    image.tempPath = strdup(Path("missing.tmp").c_str());
    ASSERT_EQ(image.Save(Path("q.png").c_str(), false, true, false).code, SaveOk);
    ImageIO back;
    ASSERT_EQ(back.Load(Path("q.png").c_str(), false, true).code, 0);
    EXPECT_TRUE(SamePixels(back, image, false));
}

TEST_F(SaveCodes, FileTimesFollowTheSourceOnlyWhenAsked) {
    ASSERT_EQ(image.Save(Path("src.png").c_str(), false, true, false).code, SaveOk);
    struct utimbuf old;
    old.actime = 1000000000;   // 2001
    old.modtime = 1200000000;  // 2008
    // The times must be set before the load, because the image takes its source times from the
    // file then.
    ASSERT_EQ(utime(Path("src.png").c_str(), &old), 0);

    ImageIO loaded;
    ASSERT_EQ(loaded.Load(Path("src.png").c_str(), false, true).code, 0);
    ASSERT_TRUE(loaded.hasSourceTimes);
    for (const char* name : {"kept.png", "kept.jpg", "kept.tif"}) {
        // The last argument asks for the source's times; the save below passes false and must get
        // the current time.
        ASSERT_EQ(loaded.Save(Path(name).c_str(), true, true, true).code, SaveOk);
        EXPECT_EQ(ModifyTime(Path(name)), 1200000000) << name;
    }
    ASSERT_EQ(loaded.Save(Path("fresh.png").c_str(), true, true, false).code, SaveOk);
    EXPECT_GT(ModifyTime(Path("fresh.png")), 1200000000);

    // An image that did not come from a file has no times to give.
    ASSERT_EQ(image.Save(Path("own.png").c_str(), false, true, true).code, SaveOk);
    EXPECT_GT(ModifyTime(Path("own.png")), 1200000000);
}

TEST_F(SaveCodes, ReadOnlyFileIsNotReplaced) {
    ASSERT_TRUE(WriteBytes(Path("ro.jpg"), OldBytes));
    ASSERT_EQ(chmod(Path("ro.jpg").c_str(), 0444), 0);
    // Replacing a file by rename needs write access to the folder, not to the file. With the
    // folder open to everyone, the refusal can come only from the file's own mode.
    ASSERT_EQ(chmod(Folder().c_str(), 0777), 0);
    // The superuser may write anything: the check runs as another user.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since after setuid the process no longer has the right to change
        // it. Status 100 tells a failed switch from a save code.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        // The save code travels as the exit status. _exit skips destructors and exit handlers, so
        // the child does not take down the fixture it shares with the parent.
        _exit(image.Save(Path("ro.jpg").c_str(), false, true, false).code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), SaveNotWritable);
    EXPECT_EQ(ReadBytes(Path("ro.jpg")), OldBytes);
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"ro.jpg"});
}
