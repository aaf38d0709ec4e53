// Without overwriting, a save never replaces a file that is at its path
// when the save completes, also one that appeared while it was writing;
// with overwriting, the last complete file wins and is always whole.
#include "core/files/SafeOutputFile.h"
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "core/support/ImageFileFixtures.h"
#include "core/support/SaveFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

using namespace Dovrin;

namespace {

// Checks what a save leaves at its path when something else writes there at the same time. Some
// tests use the hook of SafeOutputFile to put a file at the target just before the final step,
// which makes the race happen on every run; others let eight threads save different images to one
// name. Results are compared byte for byte with reference files saved alone, and the folder must
// hold nothing but the target. The last two tests call the move and the output file directly.
const char* const AllFormats[] = {"jpg", "png", "tif", "bmp"};

const std::vector<uint8_t> UserBytes = {'m', 'i', 'n', 'e', '\n'};

// What the hook puts at the target just before the final step.
void PutUserFile(const std::string& target) { WriteBytes(target, UserBytes); }

// The hook is static and so shared by every SafeOutputFile. The destructor clears it even when an
// ASSERT leaves the test early; otherwise later saves would find the user's file at their target.
class HookGuard {
public:
    explicit HookGuard(SafeOutputFile::FinalStepHook hook) { SafeOutputFile::SetBeforeFinalStepHook(hook); }
    ~HookGuard() { SafeOutputFile::SetBeforeFinalStepHook(nullptr); }
};

// Image k of a set: the save pattern with every sample shifted by k, so the
// images differ everywhere.
void FillNumbered(ImageIO& image, int k) {
    FillSavePattern(image, 61, 37, BitDepth8, false, false);
    for (int p = 0; p < 3; ++p)
        for (int64_t i = 0; i < image.width * image.height; ++i)
            image.plane[p][i] = uint8_t(image.plane[p][i] + 29 * k);
}

// Which of the reference files the file equals byte for byte, or -1.
int WhichImage(const std::string& path, const std::vector<std::vector<uint8_t>>& references) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // Empty content never counts as a match, so a save that left an empty file is reported as -1.
    for (size_t k = 0; k < references.size(); ++k)
        if (!bytes.empty() && bytes == references[k]) return int(k);
    return -1;
}

class SaveNoOverwriteRace : public ::testing::Test {
protected:
    static constexpr int Threads = 8;
    std::string Path(const std::string& name) const { return folder.Path(name); }
    // Path("") ends with a separator, which is cut off to get the folder's own name.
    std::string Folder() const { return Path("").substr(0, Path("").size() - 1); }
    // Eight different images, and each one's file of the format saved alone.
    void MakeImages(const char* ext) {
        // Called again for each format. Both lists start over, so that index k means the same
        // image in images and in references.
        images.clear();
        references.clear();
        for (int k = 0; k < Threads; ++k) {
            images.emplace_back(new ImageIO());
            FillNumbered(*images.back(), k);
            // References go to a second folder, so they do not show up when the tests list the
            // first one. The name is reused, as the bytes are read before the next image
            // overwrites it.
            const std::string ref = elsewhere.Path("ref." + std::string(ext));
            ASSERT_EQ(images.back()->Save(ref.c_str(), false, true, false).code, SaveOk) << ext;
            references.push_back(ReadBytes(ref));
        }
    }
    // All eight save to one path at once; their codes.
    std::vector<int32_t> SaveAtOnce(const std::string& path, bool allowOverwrite) {
        // A starting gate: each thread counts itself in and waits for the rest. Without it the
        // first saves could be finished before the last thread exists.
        std::atomic<int> ready{0};
        std::vector<int32_t> codes(Threads, -1);
        std::vector<std::thread> savers;
        for (int k = 0; k < Threads; ++k)
            savers.emplace_back([&, k] {
                ready.fetch_add(1);
                while (ready.load() < Threads) std::this_thread::yield();
                // Each thread writes only its own element and the vector is never resized, so no
                // lock is needed. The codes are read after the joins.
                codes[size_t(k)] = images[size_t(k)]->Save(path.c_str(), false, allowOverwrite, false).code;
            });
        for (std::thread& t : savers) t.join();
        return codes;
    }
    ScratchFolder folder;
    ScratchFolder elsewhere;
    std::vector<std::unique_ptr<ImageIO>> images;
    std::vector<std::vector<uint8_t>> references;
};

}  // namespace

TEST_F(SaveNoOverwriteRace, FileAppearingWhileSavingIsKeptWithoutOverwrite) {
    ImageIO image;
    FillSavePattern(image, 40, 30, BitDepth8, false, false);
    HookGuard hook(PutUserFile);
    for (const char* ext : AllFormats) {
        const std::string name = std::string("out.") + ext;
        // The path is free when the save starts, so a check made only at the beginning would miss
        // the file. The refusal has to come from the final step itself.
        EXPECT_EQ(image.Save(Path(name).c_str(), true, false, false).code, SaveExists) << ext;
        EXPECT_EQ(ReadBytes(Path(name)), UserBytes) << ext;
        EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{name}) << ext;
        std::remove(Path(name).c_str());
    }
}

TEST_F(SaveNoOverwriteRace, FileAppearingWhileSavingIsReplacedWithOverwrite) {
    ImageIO image;
    FillSavePattern(image, 40, 30, BitDepth8, false, false);
    for (const char* ext : AllFormats) {
        const std::string name = std::string("out.") + ext;
        const std::string reference = elsewhere.Path(name);
        ASSERT_EQ(image.Save(reference.c_str(), false, true, false).code, SaveOk) << ext;
        // Set after the reference is saved and cleared at the end of each pass, so the hook never
        // touches a reference file.
        HookGuard hook(PutUserFile);
        ASSERT_EQ(image.Save(Path(name).c_str(), false, true, false).code, SaveOk) << ext;
        EXPECT_EQ(ReadBytes(Path(name)), ReadBytes(reference)) << ext;
        EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{name}) << ext;
        std::remove(Path(name).c_str());
    }
}

TEST_F(SaveNoOverwriteRace, EightThreadsOneNameWithoutOverwriteGiveOneWholeFile) {
    for (const char* ext : AllFormats) {
        MakeImages(ext);
        // Which thread wins depends on timing, so the race is run three times. The file is removed
        // after each round to leave the name free again.
        for (int round = 0; round < 3; ++round) {
            const std::string name = std::string("shared.") + ext;
            const std::vector<int32_t> codes = SaveAtOnce(Path(name), false);
            int winner = -1;
            int refused = 0;
            for (int k = 0; k < Threads; ++k) {
                if (codes[size_t(k)] == SaveOk) {
                    EXPECT_EQ(winner, -1) << ext << ": two saves succeeded";
                    winner = k;
                } else if (codes[size_t(k)] == SaveExists) {
                    ++refused;
                }
            }
            ASSERT_NE(winner, -1) << ext;
            // Any code other than SaveOk and SaveExists is counted in neither variable, so it
            // shows up here as a count below 7.
            EXPECT_EQ(refused, Threads - 1) << ext;
            // The file must be that of the very thread that was told SaveOk, not just any whole
            // image.
            EXPECT_EQ(WhichImage(Path(name), references), winner) << ext;
            EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{name}) << ext;
            std::remove(Path(name).c_str());
        }
    }
}

TEST_F(SaveNoOverwriteRace, EightThreadsOneNameWithOverwriteLeaveOneCompleteImage) {
    for (const char* ext : AllFormats) {
        MakeImages(ext);
        const std::string name = std::string("shared.") + ext;
        const std::vector<int32_t> codes = SaveAtOnce(Path(name), true);
        // Each save replaces what it finds, so all eight succeed. Which one is last is open, so
        // below any reference will do, but a mixture of two matches none.
        for (int k = 0; k < Threads; ++k) EXPECT_EQ(codes[size_t(k)], SaveOk) << ext << " thread " << k;
        EXPECT_GE(WhichImage(Path(name), references), 0) << ext;
        EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{name}) << ext;
        std::remove(Path(name).c_str());
    }
}

TEST_F(SaveNoOverwriteRace, PreparedFileIsNotMovedOverAnExistingOne) {
    // The move a prepared output file takes, on its own.
    const std::string from = Path("prepared.tmp");
    const std::string to = Path("out.png");
    ASSERT_TRUE(WriteBytes(from, {1, 2, 3}));
    ASSERT_TRUE(WriteBytes(to, UserBytes));
    // Failure is returned as the errno value and success as 0. A refused move must leave both
    // files as they were.
    EXPECT_EQ(MoveWithoutReplacing(from, to), EEXIST);
    EXPECT_EQ(ReadBytes(to), UserBytes);
    EXPECT_EQ(ReadBytes(from), (std::vector<uint8_t>{1, 2, 3}));
    // With the target gone the same call goes through, and the folder listing shows that the
    // source name has disappeared.
    std::remove(to.c_str());
    EXPECT_EQ(MoveWithoutReplacing(from, to), 0);
    EXPECT_EQ(ReadBytes(to), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"out.png"});
}

TEST_F(SaveNoOverwriteRace, SettingFilesStillReplaceTheirTarget) {
    // Profiles and presets are replaced by their own program on purpose.
    SafeOutputFile output(Path("p.dfp").c_str());
    // The target exists before Create, so Commit has to replace it.
    ASSERT_TRUE(WriteBytes(Path("p.dfp"), UserBytes));
    ASSERT_TRUE(output.Create());
    ASSERT_TRUE(output.Write("new", 3));
    ASSERT_TRUE(output.Commit());
    EXPECT_EQ(ReadBytes(Path("p.dfp")), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"p.dfp"});
}
