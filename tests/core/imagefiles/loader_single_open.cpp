// The loader opens a path once and reads what it opened. Whatever stands at
// the path (a FIFO without a writer, a device, a folder) or is renamed over
// it between or during loads gives an error code and never blocks. Each
// case runs in a child process with a deadline, so that a load that blocks
// fails the test instead of hanging it.

#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "core/support/ImageFileFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Dovrin;

namespace {

const int DeadlineSeconds = 60;

// Runs `body` in a child process that is killed when it outlives the
// deadline. The child's exit status is the number of failures it found (it
// prints them); a child that had to be killed gives -1.
int RunWithDeadline(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -2;
    if (child == 0) {
        alarm(DeadlineSeconds);
        const int failures = body();
        std::fflush(nullptr);
        _exit(failures > 100 ? 100 : failures);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(DeadlineSeconds + 5);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 || std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFSIGNALED(status)) return -1;  // the alarm: a load blocked
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child's failures are printed by the child; -1 means a load blocked
// until the deadline.
void ExpectCleanChild(const std::function<int()>& body) { EXPECT_EQ(RunWithDeadline(body), 0); }

// Every way in: a full load, a reduced load and a header-only load.
struct LoadCodes {
    int full, reduced, info;
};

LoadCodes LoadAllWays(const std::string& path) {
    ImageIO a, b, c;
    return {a.Load(path.c_str(), false, true).code, b.Load(path.c_str(), true, true).code,
            c.LoadInfo(path.c_str(), true).code};
}

int Expect(bool ok, const std::string& what) {
    if (ok) return 0;
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

int ExpectAllWays(const std::string& path, int code) {
    const LoadCodes got = LoadAllWays(path);
    return Expect(got.full == code && got.reduced == code && got.info == code,
                  path + ": codes " + std::to_string(got.full) + "/" + std::to_string(got.reduced) + "/" +
                      std::to_string(got.info) + ", expected " + std::to_string(code));
}

class LoaderSingleOpen : public ::testing::Test {
protected:
    std::string WriteImage(const std::string& name) {
        JpegSpec spec;
        spec.width = 64;
        spec.height = 48;
        const std::string path = folder.Path(name);
        EXPECT_TRUE(WriteJpegFile(path, spec));
        return path;
    }
    ScratchFolder folder;
};

}  // namespace

// Nothing but a regular file is read, whatever its name says: each of these
// is "used by another application" (2), the text both programs show.
TEST_F(LoaderSingleOpen, FifoDeviceAndFolderAreRefusedWithoutBlocking) {
    std::vector<std::string> paths;
    for (const char* name : {"pipe.jpg", "pipe.png", "pipe.tif"}) {
        paths.push_back(folder.Path(name));
        ASSERT_EQ(mkfifo(paths.back().c_str(), 0600), 0);
    }
    for (const char* device : {"/dev/null", "/dev/zero"}) {
        paths.push_back(device);
        paths.push_back(folder.Path(std::string("device") + std::to_string(paths.size()) + ".jpg"));
        ASSERT_EQ(symlink(device, paths.back().c_str()), 0);
    }
    paths.push_back(folder.Path("folder.jpg"));
    ASSERT_EQ(mkdir(paths.back().c_str(), 0700), 0);
    paths.push_back(folder.Path("to-folder.png"));
    ASSERT_EQ(symlink(folder.Path("folder.jpg").c_str(), paths.back().c_str()), 0);
    paths.push_back(folder.Path("to-pipe.tiff"));
    ASSERT_EQ(symlink(folder.Path("pipe.jpg").c_str(), paths.back().c_str()), 0);

    ExpectCleanChild([&] {
        int failures = 0;
        for (int round = 0; round < 20; ++round)
            for (const std::string& path : paths) failures += ExpectAllWays(path, LoadFileUnreadable);
        return failures;
    });
    EXPECT_EQ(ImageLoadErrorText("pipe.jpg", LoadFileUnreadable, nullptr),
              "Dovrin tried to load image from file:\n pipe.jpg.\n\nSpecified file is used by another application.");
    // A name with nothing behind it stays "missing", a dangling link too.
    const std::string dangling = folder.Path("dangling.jpg");
    ASSERT_EQ(symlink(folder.Path("gone.jpg").c_str(), dangling.c_str()), 0);
    ExpectCleanChild([&] {
        return ExpectAllWays(folder.Path("absent.jpg"), LoadFileMissing) + ExpectAllWays(dangling, LoadFileMissing) +
               ExpectAllWays("", LoadFileMissing);
    });
}

// The image and a FIFO take turns at one path between loads: each load
// gives the image or the error, never waits for a writer.
TEST_F(LoaderSingleOpen, FifoRenamedOverTheImageBetweenCalls) {
    const std::string master = WriteImage("master.jpg");
    const std::vector<uint8_t> bytes = ReadBytes(master);
    const std::string path = folder.Path("photo.jpg");
    const std::string staged = folder.Path("staged");
    ExpectCleanChild([&] {
        int failures = 0;
        for (int round = 0; round < 100; ++round) {
            if (!WriteBytes(staged, bytes) || std::rename(staged.c_str(), path.c_str()) != 0) return 100;
            failures += ExpectAllWays(path, LoadOk);
            if (mkfifo(staged.c_str(), 0600) != 0 || std::rename(staged.c_str(), path.c_str()) != 0) return 100;
            failures += ExpectAllWays(path, LoadFileUnreadable);
        }
        return failures;
    });
}

// The same while the loads run: a renaming loop swaps the image and a fresh
// FIFO at the path as fast as it can. Whatever a load opened is what it
// reads: the whole image (0, with its true size) or the FIFO (2).
TEST_F(LoaderSingleOpen, FifoRenamedOverTheImageDuringLoads) {
    const std::string master = WriteImage("master.jpg");
    const std::vector<uint8_t> bytes = ReadBytes(master);
    const std::string path = folder.Path("photo.jpg");
    ASSERT_TRUE(WriteBytes(path, bytes));
    const std::string stagedImage = folder.Path("staged-image");
    const std::string stagedFifo = folder.Path("staged-fifo");
    ExpectCleanChild([&] {
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::thread renamer([&] {
            while (!stop.load()) {
                // A new name for the image's file, renamed over the FIFO.
                link(master.c_str(), stagedImage.c_str());
                std::rename(stagedImage.c_str(), path.c_str());
                mkfifo(stagedFifo.c_str(), 0600);
                std::rename(stagedFifo.c_str(), path.c_str());
                swaps.fetch_add(1);
            }
        });
        int failures = 0, loaded = 0, refused = 0;
        // At least 1500 loads, and more until both outcomes were seen (a busy
        // machine may starve the renamer for a while).
        for (int round = 0; (round < 1500 || loaded == 0 || refused == 0) && round < 30000 && failures < 10;
             ++round) {
            ImageIO image;
            const ImageIOResult result = (round % 3 == 2) ? image.LoadInfo(path.c_str(), true)
                                                          : image.Load(path.c_str(), round % 3 == 1, true);
            if (result.code == LoadOk) {
                ++loaded;
                failures += Expect(image.width == 64 && image.height == 48, "a load gave another size");
            } else {
                ++refused;
                failures += Expect(result.code == LoadFileUnreadable, "a load gave code " + std::to_string(result.code));
            }
        }
        stop.store(true);
        renamer.join();
        // Both sides of the race were met, or the test proved nothing.
        failures += Expect(loaded > 0 && refused > 0 && swaps.load() > 0,
                           "loaded " + std::to_string(loaded) + ", refused " + std::to_string(refused));
        return failures;
    });
}
