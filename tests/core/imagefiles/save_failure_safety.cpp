// A save that fails or is cancelled leaves the file it would have replaced
// byte for byte as it was, and no temporary file behind.
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/support/ImageFileFixtures.h"
#include "core/support/SaveFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Dovrin;

namespace {

const char* const Formats[] = {"jpg", "png", "tif", "bmp"};

// Noise compresses badly, so every format writes well past a small limit.
void FillNoise(ImageIO& image, int64_t w, int64_t h) {
    image.Allocate(w, h, BitDepth8, false, false, false);
    uint32_t state = 12345;
    for (int p = 0; p < 3; ++p)
        for (int64_t i = 0; i < w * h; ++i) {
            state = state * 1664525u + 1013904223u;
            image.plane[p][i] = uint8_t(state >> 24);
        }
}

class SaveFailureSafety : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder.Path(name); }
    std::string Folder() const { return Path("").substr(0, Path("").size() - 1); }
    // An old file of the format, written by a successful save of another image.
    std::vector<uint8_t> MakeOldFile(const std::string& path) {
        ImageIO old;
        FillSavePattern(old, 16, 8, BitDepth8, false, false);
        EXPECT_EQ(old.Save(path.c_str(), false, true, false).code, SaveOk);
        return ReadBytes(path);
    }
    ScratchFolder folder;
};

}  // namespace

TEST_F(SaveFailureSafety, FileSizeLimitLeavesTheOldFile) {
    ImageIO image;
    FillNoise(image, 400, 300);
    for (const char* ext : Formats) {
        const std::string name = std::string("old.") + ext;
        const std::vector<uint8_t> before = MakeOldFile(Path(name));
        ASSERT_FALSE(before.empty());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes past the limit fail with an error instead of a signal.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = 8192;
            limit.rlim_max = 8192;
            setrlimit(RLIMIT_FSIZE, &limit);
            _exit(image.Save(Path(name).c_str(), true, true, false).code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << ext;
        EXPECT_EQ(WEXITSTATUS(status), SaveEncoderFailed) << ext;
        EXPECT_EQ(ReadBytes(Path(name)), before) << ext;
        EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{name}) << ext;
        std::remove(Path(name).c_str());
    }
}

TEST_F(SaveFailureSafety, CancelLeavesTheOldFile) {
    ImageIO image;
    FillNoise(image, 1200, 800);
    for (const char* ext : Formats) {
        const std::string name = std::string("old.") + ext;
        const std::vector<uint8_t> before = MakeOldFile(Path(name));
        // Save clears the flag when it starts; the other thread keeps
        // raising it, so the writer meets it at its next row.
        std::atomic<bool> done{false};
        std::thread canceller([&] {
            while (!done.load()) image.cancelSave.store(true);
        });
        const int32_t code = image.Save(Path(name).c_str(), true, true, false).code;
        done.store(true);
        canceller.join();
        EXPECT_EQ(code, SaveCancelled) << ext;
        EXPECT_EQ(ReadBytes(Path(name)), before) << ext;
        EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{name}) << ext;
        std::remove(Path(name).c_str());
    }
    // A later save is not cancelled by the flag of the last one.
    ASSERT_EQ(image.Save(Path("after.png").c_str(), false, true, false).code, SaveOk);
}

TEST_F(SaveFailureSafety, MissingFolderFailsWithoutLeftovers) {
    ImageIO image;
    FillSavePattern(image, 8, 8, BitDepth8, true, false);
    for (const char* ext : Formats) {
        const std::string path = Path(std::string("no/such/out.") + ext);
        EXPECT_EQ(image.Save(path.c_str(), false, true, false).code, SaveEncoderFailed) << ext;
    }
    EXPECT_TRUE(FolderEntries(Folder()).empty());
}
