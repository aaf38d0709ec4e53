// A save killed while writing leaves its hidden temporary file
// (".NAME.~PID.N.tmp"). The next save into that folder removes those whose
// process is gone and that are older than an hour; the temporaries of live
// processes, fresh ones (perhaps another machine's) and every other file
// stay.
#include "core/files/SafeOutputFile.h"
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/memory/StandardAllocator.h"
#include "core/streams/MemFile.h"
#include "core/support/ImageFileFixtures.h"
#include "core/support/SaveFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Dovrin;

namespace {

// The number of a process that has just ended.
pid_t DeadProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

void Backdate(const std::string& path, int64_t seconds) {
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = time(nullptr) - time_t(seconds);
    times[0].tv_usec = times[1].tv_usec = 0;
    ASSERT_EQ(lutimes(path.c_str(), times), 0) << path;
}

class StaleTemporaries : public ::testing::Test {
protected:
    void SetUp() override {
        dead = std::to_string(long(DeadProcess()));
        self = std::to_string(long(getpid()));
    }
    std::string Path(const std::string& name) const { return folder.Path(name); }
    std::string Folder() const { return Path("").substr(0, Path("").size() - 1); }
    // A file with that name and age.
    void Put(const std::string& name, int64_t age) {
        ASSERT_TRUE(WriteBytes(Path(name), {1, 2, 3}));
        Backdate(Path(name), age);
    }
    // Everything but the old temporary of the dead process, which must go.
    std::vector<std::string> PutTheCases() {
        const int64_t TwoHours = 7200;
        Put(".img.png.~" + dead + ".0.tmp", TwoHours);   // goes
        Put(".img.png.~" + dead + ".7.tmp", 60);         // fresh: stays
        Put(".img.png.~" + self + ".3.tmp", TwoHours);   // live process: stays
        // Other patterns, however old.
        const std::vector<std::string> others = {
            "img.png.~" + dead + ".0.tmp",           // not hidden
            ".img.png.~" + dead + ".tmp",            // no serial
            ".img.png.~" + dead + ".0.tmp.keep",     // another ending
            ".~" + dead + ".0.tmp",                  // no name
            ".img.png.~" + dead + "x.0.tmp",         // not a process number
            ".img.png." + dead + ".0.tmp",           // no tilde
            ".img.png.~99999999999.0.tmp",           // beyond any process number
            "notes.txt",
        };
        for (const std::string& name : others) Put(name, TwoHours);
        // A folder and a link of the pattern are not files to remove.
        const std::string folderName = ".dir.~" + dead + ".1.tmp";
        EXPECT_EQ(mkdir(Path(folderName).c_str(), 0700), 0);
        Backdate(Path(folderName), TwoHours);
        const std::string linkName = ".link.~" + dead + ".2.tmp";
        EXPECT_EQ(symlink("notes.txt", Path(linkName).c_str()), 0);
        Backdate(Path(linkName), TwoHours);

        std::vector<std::string> kept = others;
        kept.push_back(".img.png.~" + dead + ".7.tmp");
        kept.push_back(".img.png.~" + self + ".3.tmp");
        kept.push_back(folderName);
        kept.push_back(linkName);
        return kept;
    }
    void Clean(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            unlink(Path(name).c_str());
            rmdir(Path(name).c_str());
        }
    }

    ScratchFolder folder;
    std::string dead;
    std::string self;
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(StaleTemporaries, NextImageSaveRemovesOnlyOldOnesOfDeadProcesses) {
    std::vector<std::string> kept = PutTheCases();
    ImageIO image;
    FillSavePattern(image, 12, 9, BitDepth8, false, false);
    ASSERT_EQ(image.Save(Path("out.png").c_str(), false, false, false).code, SaveOk);
    kept.push_back("out.png");
    EXPECT_EQ(FolderEntries(Folder()), Sorted(kept));
    Clean(kept);
}

TEST_F(StaleTemporaries, NextSettingsFileSaveRemovesThemToo) {
    std::vector<std::string> kept = PutTheCases();
    MemFile stream(&DefaultStandardAllocator);
    stream.Write("preset", 6);
    ASSERT_EQ(stream.SaveFile(Path("p.dfp").c_str()), 0);
    kept.push_back("p.dfp");
    EXPECT_EQ(FolderEntries(Folder()), Sorted(kept));
    Clean(kept);
}

TEST_F(StaleTemporaries, OnlyTheSavedFoldersAreSwept) {
    Put(".img.png.~" + dead + ".0.tmp", 7200);
    ScratchFolder other;
    ImageIO image;
    FillSavePattern(image, 12, 9, BitDepth8, false, false);
    ASSERT_EQ(image.Save(other.Path("out.png").c_str(), false, false, false).code, SaveOk);
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{".img.png.~" + dead + ".0.tmp"});
    EXPECT_EQ(RemoveStaleTemporaries(Folder()), 1);
    EXPECT_TRUE(FolderEntries(Folder()).empty());
}
