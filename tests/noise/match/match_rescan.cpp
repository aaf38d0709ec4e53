// When Auto Match scans its folder again: a changed chosen profile, large
// folders decided by folder stamps, batches, a file that never stops
// changing, and the matcher used from two threads at once.

#include <atomic>
#include <string>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "core/imagefiles/ImageIO.h"
#include "noise/match/ProfileMatcher.h"
#include "noise/support/MatchFixtures.h"
#include "noise/support/ProfileFixtures.h"

namespace {

using matching::Shot;

class MatchRescan : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.Path("profiles");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        image.exif = matching::Summary(Shot());
        image.contentFingerprint = 0x1234;
        iso800.iso = 800;
        iso3200.iso = 3200;
    }

    int32_t Match(ProfileMatcher& matcher, std::string& chosen)
    {
        return matcher.FindMatchingProfile(MatchingPriorities(), image, false, folder, chosen);
    }

    fixtures::TempDir dir;
    std::string folder;
    Dovrin::ImageIO image;
    Shot iso800;
    Shot iso3200;
};

TEST_F(MatchRescan, ChangedChosenProfileInABatchRescansOnce)
{
    const std::string a = folder + "/a.dnp";
    const std::string b = folder + "/b.dnp";
    matching::WriteProfile(a, &iso800, 0);
    matching::WriteProfile(b, &iso3200, 0);
    matching::SetStamp(a, 1600000000);

    ProfileMatcher matcher;
    matcher.SetBatchMode(true);
    std::string chosen;
    ASSERT_EQ(Match(matcher, chosen), 0);
    EXPECT_EQ(chosen, a);
    EXPECT_EQ(matcher.RescanCount(), 1);
    EXPECT_TRUE(matcher.BatchScanned());
    // The rest of the series uses the cache.
    ASSERT_EQ(Match(matcher, chosen), 0);
    EXPECT_EQ(matcher.RescanCount(), 1);

    // a.dnp is replaced by a profile of another camera: the stamp check of
    // the chosen file notices, one rescan follows, and b.dnp is chosen.
    Shot other;
    other.model = "Q9";
    matching::WriteProfile(a, &other, 0);
    matching::SetStamp(a, 1600000100);
    ASSERT_EQ(Match(matcher, chosen), 0);
    EXPECT_EQ(chosen, b);
    EXPECT_EQ(matcher.RescanCount(), 2);
    EXPECT_FALSE(matcher.RescanRequested());
    EXPECT_TRUE(matcher.CacheChanged());

    // Ending the batch: small folders are scanned by every match.
    matcher.SetBatchMode(false);
    ASSERT_EQ(Match(matcher, chosen), 0);
    EXPECT_EQ(matcher.RescanCount(), 3);
    EXPECT_FALSE(matcher.BatchScanned());
}

TEST_F(MatchRescan, LargeFoldersAreJudgedByFolderStamps)
{
    // 100 profiles in two folders; only the last one matches the image well.
    const std::string sub = folder + "/more";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    Shot far;
    far.iso = 12800;
    for (int k = 0; k < 99; ++k)
        matching::WriteProfile((k % 2 ? folder : sub) + "/p" + std::to_string(k) + ".dnp", &far, 0);
    const std::string best = sub + "/best.dnp";
    matching::WriteProfile(best, &iso800, 0);
    matching::SetStamp(best, 1600000000);
    matching::SetStamp(sub, 1600000000);
    matching::SetStamp(folder, 1600000000);

    ProfileMatcher matcher;
    std::string chosen;
    ASSERT_EQ(Match(matcher, chosen), 0);
    EXPECT_EQ(chosen, best);
    ASSERT_EQ(matcher.Profiles().size(), 100u);
    EXPECT_EQ(matcher.RescanCount(), 1);
    ASSERT_EQ(Match(matcher, chosen), 0);
    EXPECT_EQ(matcher.RescanCount(), 1);

    // Touching the chosen profile leaves the folders as they were: exactly
    // one rescan, from the check of the chosen file.
    matching::SetStamp(best, 1600000050);
    ASSERT_EQ(Match(matcher, chosen), 0);
    EXPECT_EQ(chosen, best);
    EXPECT_EQ(matcher.RescanCount(), 2);
    ASSERT_EQ(Match(matcher, chosen), 0);
    EXPECT_EQ(matcher.RescanCount(), 2);

    // A new, better profile in a sub-folder changes that folder's stamp.
    const std::string exact = sub + "/exact.dnp";
    matching::WriteProfile(exact, nullptr, 0x1234);
    matching::SetStamp(sub, 1600000200);
    ASSERT_EQ(Match(matcher, chosen), 0);
    EXPECT_EQ(chosen, exact);
    EXPECT_EQ(matcher.RescanCount(), 3);

    // Saving a profile invalidates the matcher.
    matcher.Invalidate();
    EXPECT_TRUE(matcher.RescanRequested());
    ASSERT_EQ(Match(matcher, chosen), 0);
    EXPECT_EQ(matcher.RescanCount(), 4);
    EXPECT_FALSE(matcher.RescanRequested());
}

// A matcher whose view of one file's stamp changes at every look, as if the
// file were rewritten over and over.
class RestlessMatcher : public ProfileMatcher {
public:
    explicit RestlessMatcher(std::string path) : restless(std::move(path)) {}
    std::atomic<int64_t> looks{0};

protected:
    int64_t CurrentStamp(const std::string& path) override
    {
        if (path == restless)
            return 1000 + looks.fetch_add(1);
        return ProfileMatcher::CurrentStamp(path);
    }

private:
    std::string restless;
};

TEST_F(MatchRescan, AFileThatKeepsChangingEndsAfterTheBoundedRetries)
{
    const std::string a = folder + "/a.dnp";
    matching::WriteProfile(a, &iso800, 0);
    RestlessMatcher matcher(a);
    matcher.SetBatchMode(true);
    std::string chosen;
    EXPECT_EQ(Match(matcher, chosen), 0);
    EXPECT_EQ(chosen, a);
    EXPECT_EQ(matcher.RescanCount(), ProfileMatcher::MaxSearchPasses);
    // The next match starts over with a rescan.
    EXPECT_TRUE(matcher.RescanRequested());
}

TEST_F(MatchRescan, MatchingFromTwoThreadsAtOnce)
{
    const std::string a = folder + "/a.dnp";
    const std::string b = folder + "/b.dnp";
    matching::WriteProfile(a, &iso800, 0);
    matching::WriteProfile(b, &iso3200, 0);
    ProfileMatcher matcher;
    std::atomic<int> wrong{0};
    auto work = [&](bool invalidate) {
        for (int k = 0; k < 40; ++k) {
            std::string chosen;
            if (invalidate)
                matcher.Invalidate();
            if (matcher.FindMatchingProfile(MatchingPriorities(), image, false, folder, chosen) != 0 || chosen != a)
                wrong.fetch_add(1);
        }
    };
    std::thread engine(work, false);
    work(true);
    engine.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(matcher.Profiles().size(), 2u);
}

} // namespace
