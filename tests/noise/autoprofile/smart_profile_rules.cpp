// Smart Profile's choice between the auto profile and the matched one: the
// decision table itself, then whole runs on a noisy image with a folder of
// profiles, cancellation and the progress stages.

#include <cmath>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/imagefiles/ImageIO.h"
#include "noise/autoprofile/SmartProfiler.h"
#include "noise/filter/FilterEngine.h"
#include "noise/match/ProfileMatcher.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/profile/SampleImageCodec.h"
#include "noise/support/MatchFixtures.h"
#include "noise/support/ProfileFixtures.h"
#include "noise/support/SyntheticScene.h"
#include "noise/support/TexturedPhotos.h"

namespace {

using Choice = SmartProfiler::Choice;
constexpr Choice Nothing = SmartProfiler::ChooseNothing;
constexpr Choice Auto = SmartProfiler::ChooseAutoProfile;
constexpr Choice Matched = SmartProfiler::ChooseMatchedProfile;

TEST(SmartProfileDecision, Table)
{
    struct Case {
        int32_t kind;
        int32_t autoStatus;
        bool matchFailed;
        float mismatch;
        Choice expected;
    };
    const Case cases[] = {
        // The match failed: the auto profile when it was built at all.
        {0, 0, true, 0.0f, Auto},
        {1, 3, true, 0.0f, Auto},
        {2, 4, true, 0.0f, Auto},
        {0, 1, true, 0.0f, Nothing},
        {2, 2, true, 0.0f, Nothing},
        // Matched, and the auto profile failed, found no area or no uniform one.
        {0, 1, false, 0.0f, Matched},
        {1, 2, false, 0.0f, Matched},
        {1, 4, false, 0.0f, Matched},
        {9, 4, false, 0.0f, Matched},
        // Both good: kind 0 by the mismatch, just below and at the limit.
        {0, 0, false, 0.49f, Matched},
        {0, 0, false, std::nextafter(0.5f, 0.0f), Matched},
        {0, 0, false, 0.5f, Auto},
        {0, 0, false, 7.0f, Auto},
        {0, 0, false, NAN, Auto},
        {0, 3, false, 0.9f, Matched},
        {1, 0, false, 0.0f, Auto},
        {1, 3, false, 0.0f, Matched},
        {2, 0, false, 0.9f, Matched},
        {2, 3, false, 0.9f, Matched},
        {3, 0, false, 0.0f, Nothing},
        {-1, 3, false, 0.0f, Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmartProfiler::Decide(c.kind, c.autoStatus, c.matchFailed, c.mismatch), c.expected)
            << "kind " << c.kind << " auto " << c.autoStatus << " failed " << c.matchFailed << " mismatch "
            << c.mismatch;
}

// Records the progress calls; may cancel at a given stage.
class RecordingProfiler : public SmartProfiler {
public:
    using SmartProfiler::SmartProfiler;
    void OnStart(int64_t total) override { starts.push_back(total); }
    void OnStageBegin(int64_t volume) override
    {
        stages.push_back(volume);
        ++open;
        if (int(stages.size()) == cancelAtStage)
            Cancel();
    }
    void OnStageEnd() override { --open; }
    std::vector<int64_t> starts;
    std::vector<int64_t> stages;
    int open = 0;
    int cancelAtStage = -1;
};

// A noisy, evenly lit 8-bit image of the given size.
void MakeNoisyImage(Dovrin::ImageIO& image, int64_t width, int64_t height, uint32_t seed, float sigma = 3.0f)
{
    ASSERT_TRUE(image.Allocate(width, height, BitDepth8, false, false, true));
    for (int c = 0; c < 3; ++c) {
        const synthetic::Plane noise = synthetic::GaussianNoise(width, height, sigma, seed + uint32_t(c));
        for (int64_t i = 0; i < width * height; ++i) {
            const float v = 100.0f + 25.0f * c + noise.data[size_t(i)];
            image.plane[c][i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f);
        }
    }
    image.UpdateFingerprint();
    image.exif = matching::Summary(matching::Shot());
}

class SmartProfileRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.Path("profiles");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        MakeNoisyImage(image, 256, 256, 5);
        target.Clear();
        targetChecksum = target.contentChecksum;
    }

    // A measured profile of the same camera, saved in the matching folder:
    // measured on noise of the given sigma, its equalizer then set to
    // `scale` at every brightness.
    std::string SaveMatchingProfile(const std::string& name, float sigma = 3.0f, float scale = 1.0f)
    {
        Dovrin::ImageIO area;
        MakeNoisyImage(area, 160, 160, 99, sigma);
        NoiseProfile profile;
        profile.Clear();
        FilterEngine builder;
        builder.SetProfile(&profile);
        EXPECT_EQ(builder.BuildProfile(area, 1), 1);
        for (auto& channel : profile.equalizer.points)
            for (EqPoint& point : channel)
                point.scale = scale;
        const std::vector<uint8_t> block = matching::ExifBlock(matching::Shot());
        profile.exif.Assign(block.data(), block.size());
        const std::string path = folder + "/" + name;
        EXPECT_EQ(profile.Save(path.c_str(), true), 0);
        return path;
    }

    std::unique_ptr<RecordingProfiler> Profiler(int32_t kind)
    {
        auto profiler = std::make_unique<RecordingProfiler>(engine, target, image, kind, MatchingPriorities(),
                                                            dir.Path("image.jpg"), folder, false);
        profiler->SetMatcher(matcher);
        return profiler;
    }

    fixtures::TempDir dir;
    std::string folder;
    Dovrin::ImageIO image;
    NoiseProfile target;
    uint32_t targetChecksum = 0;
    FilterEngine engine;
    ProfileMatcher matcher;
};

TEST_F(SmartProfileRuns, NoMatchUsesTheAutoProfile)
{
    auto profiler = Profiler(0);
    ASSERT_TRUE(profiler->Run());
    EXPECT_EQ(profiler->autoStatus, SmartProfiler::AutoBuilt);
    EXPECT_EQ(profiler->matchStatus, ProfileMatcher::NoProfilesInFolder);
    EXPECT_TRUE(profiler->useAutoProfile);
    EXPECT_FALSE(profiler->failed);
    EXPECT_GE(profiler->area[2], 128);
    EXPECT_EQ(profiler->area[2], profiler->area[3]);
    EXPECT_EQ(target.hasProfile, 1);
    EXPECT_EQ(target.sourceFingerprint, image.contentFingerprint);
    EXPECT_EQ(engine.profile, &target);
    EXPECT_NE(profiler->message.find("Dovrin found no noise profiles in the folder used for matching:\n " + folder),
              std::string::npos);

    // Progress: a, b, m, b with a + 2 b + m announced first, every stage closed.
    const int64_t a = engine.AreaSearchVolume(image);
    const int64_t b = engine.AutoFineTuneVolume(image);
    const int64_t m = int64_t(a * 0.05);
    EXPECT_EQ(profiler->starts, std::vector<int64_t>({a + 2 * b + m}));
    EXPECT_EQ(profiler->stages, std::vector<int64_t>({a, b, m, b}));
    EXPECT_EQ(profiler->open, 0);
}

TEST_F(SmartProfileRuns, PreferringTheMatchUsesTheFineTunedMatchedProfile)
{
    const std::string path = SaveMatchingProfile("camera.dnp");
    auto profiler = Profiler(2);
    ASSERT_TRUE(profiler->Run());
    EXPECT_EQ(profiler->autoStatus, SmartProfiler::AutoBuilt);
    EXPECT_EQ(profiler->matchStatus, 0);
    EXPECT_EQ(profiler->loadStatus, 0);
    EXPECT_EQ(profiler->matchedPath, path);
    EXPECT_FALSE(profiler->useAutoProfile);
    EXPECT_EQ(target.sampleWidth, 160);
    EXPECT_NE(target.sourceFingerprint, image.contentFingerprint);
}

TEST_F(SmartProfileRuns, ImageTooSmallForAutoProfile)
{
    MakeNoisyImage(image, 127, 300, 7);
    {
        auto profiler = Profiler(1);
        EXPECT_FALSE(profiler->Run());
        EXPECT_EQ(profiler->autoStatus, SmartProfiler::AutoNoArea);
        EXPECT_EQ(profiler->matchStatus, ProfileMatcher::NoProfilesInFolder);
        EXPECT_TRUE(profiler->failed);
        EXPECT_EQ(profiler->area[0], -1);
        EXPECT_EQ(target.contentChecksum, targetChecksum);
        EXPECT_EQ(target.hasProfile, 0);
    }
    const std::string path = SaveMatchingProfile("camera.dnp");
    auto profiler = Profiler(1);
    EXPECT_TRUE(profiler->Run());
    EXPECT_EQ(profiler->autoStatus, SmartProfiler::AutoNoArea);
    EXPECT_FALSE(profiler->useAutoProfile);
    EXPECT_FALSE(profiler->failed);
    EXPECT_EQ(profiler->matchedPath, path);
    EXPECT_EQ(target.hasProfile, 1);
}

TEST_F(SmartProfileRuns, AFailedLoadFallsBackToTheAutoProfile)
{
    // The matched file is chosen, then fails to load: its message is kept
    // and the auto profile is used.
    const std::string path = SaveMatchingProfile("camera.dnp");
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(path);
    bytes.resize(bytes.size() / 2);
    // A batch has scanned the folder; the file is then damaged without its
    // stamp changing, so the match still picks it.
    matcher.SetBatchMode(true);
    std::string chosen;
    ASSERT_EQ(matcher.FindMatchingProfile(MatchingPriorities(), image, false, folder, chosen), 0);
    const int64_t stamp = ProfileMatcher::PathStamp(path);
    fixtures::WriteFileBytes(path, bytes);
    matching::SetStamp(path, stamp);
    auto profiler = Profiler(2);
    EXPECT_TRUE(profiler->Run());
    EXPECT_EQ(profiler->loadStatus, 2);
    EXPECT_TRUE(profiler->useAutoProfile);
    EXPECT_EQ(profiler->message.rfind("Dovrin tried to load device noise profile from file:\n " + path, 0), 0u);
}

TEST_F(SmartProfileRuns, OlderMatchedProfilesAreRebuiltOrRefused)
{
    // "301" profiles of the same camera with a noisy 200 x 150 sample.
    auto writeOld = [&](const std::string& name, bool damaged) {
        fixtures::DnpSpec spec;
        spec.code = "301";
        spec.sampleWidth = 200;
        spec.sampleHeight = 150;
        spec.fingerprint = 0;
        const std::vector<uint8_t> block = matching::ExifBlock(matching::Shot());
        spec.exif.assign(block.begin(), block.end());
        Dovrin::ImageIO sample;
        MakeNoisyImage(sample, 200, 150, 11);
        for (int c = 0; c < 3; ++c) {
            std::vector<uint8_t> coded(200 * 150 * 2);
            coded.resize(size_t(SampleImageCodec::Encode(sample.plane[c], 200 * 150, coded.data(),
                                                         int64_t(coded.size()))));
            if (damaged && c == 1)
                coded.resize(coded.size() / 3);
            spec.samplePlanes[c] = coded;
        }
        fixtures::WriteFileBytes(folder + "/" + name, fixtures::MakeDnp(spec));
    };
    writeOld("old.dnp", false);
    {
        auto profiler = Profiler(2);
        ASSERT_TRUE(profiler->Run());
        EXPECT_EQ(profiler->loadStatus, 0);
        EXPECT_FALSE(profiler->rebuildFailed);
        EXPECT_FALSE(profiler->useAutoProfile);
        EXPECT_EQ(target.hasProfile, 1);
        EXPECT_EQ(target.sampleWidth, 200);
        EXPECT_EQ(target.scaleCount, 4);
    }
    writeOld("old.dnp", true);
    matching::SetStamp(folder + "/old.dnp", 1500000000);
    auto profiler = Profiler(2);
    ASSERT_TRUE(profiler->Run());
    EXPECT_EQ(profiler->loadStatus, 0);
    EXPECT_TRUE(profiler->rebuildFailed);
    EXPECT_TRUE(profiler->useAutoProfile);
    EXPECT_EQ(target.sourceFingerprint, image.contentFingerprint);
}

TEST_F(SmartProfileRuns, ACancelChoosesNothing)
{
    SaveMatchingProfile("camera.dnp");
    for (int stage : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(stage);
        auto profiler = Profiler(0);
        if (stage == 0)
            profiler->Cancel();
        else
            profiler->cancelAtStage = stage;
        EXPECT_FALSE(profiler->Run());
        EXPECT_FALSE(profiler->failed);
        EXPECT_FALSE(profiler->useAutoProfile);
        EXPECT_EQ(profiler->open, 0);
        EXPECT_EQ(target.contentChecksum, targetChecksum);
        EXPECT_EQ(target.hasProfile, 0);
        EXPECT_EQ(engine.profile, &target);
    }
}

TEST_F(SmartProfileRuns, MatchingInTheImageFolderAcceptsAnyProfile)
{
    // The image's folder holds one profile of another camera.
    const std::string imagePath = folder + "/photo.jpg";
    matching::Shot other;
    other.model = "Q9";
    SaveMatchingProfile("camera.dnp");
    image.exif = matching::Summary(other);
    MakeNoisyImage(image, 127, 127, 3);
    image.exif = matching::Summary(other);
    RecordingProfiler profiler(engine, target, image, 0, MatchingPriorities(), imagePath, "/elsewhere", true);
    profiler.SetMatcher(matcher);
    EXPECT_EQ(profiler.matchFolder, folder);
    EXPECT_TRUE(profiler.Run());
    EXPECT_EQ(profiler.matchedPath, folder + "/camera.dnp");
}

TEST_F(SmartProfileRuns, BothReadyTheMismatchOfTheMatchedProfileDecides)
{
    // Both profiles are ready, so kind 0 asks how well the matched profile
    // predicts the noise the auto profile measured in the image (sigma 3).
    // Each matched profile was measured on other noise and its equalizer
    // says how strong the noise is at the image's brightness; judged the
    // other way round (the auto profile predicting the matched one's
    // measurement) each would go the opposite way.
    struct Case {
        const char* what;
        float sampleSigma;
        float scale;
        bool autoChosen;
    };
    const Case cases[] = {
        {"measured at half the noise, predicting twice that", 1.5f, 2.0f, false},
        {"measured at the same noise, predicting half of it", 3.0f, 0.5f, true},
    };
    int64_t stamp = 1500000000;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string path = SaveMatchingProfile("camera.dnp", k.sampleSigma, k.scale);
        // The rewritten file must not look unchanged to the matcher.
        matching::SetStamp(path, stamp += 100);
        NoiseProfile matched;
        bool needsRebuild = true;
        ASSERT_EQ(matched.Load(path.c_str(), needsRebuild), 0);
        ASSERT_FALSE(needsRebuild);
        target.Clear();
        auto profiler = Profiler(0);
        ASSERT_TRUE(profiler->Run());
        ASSERT_EQ(profiler->autoStatus, SmartProfiler::AutoBuilt);
        ASSERT_EQ(profiler->matchStatus, 0);
        ASSERT_EQ(profiler->loadStatus, 0);
        EXPECT_EQ(profiler->matchedPath, path);
        const float forward = matched.Mismatch(profiler->autoProfile);
        const float backward = profiler->autoProfile.Mismatch(matched);
        if (k.autoChosen) {
            EXPECT_GE(forward, 0.5f);
            EXPECT_LT(backward, 0.5f);
        } else {
            EXPECT_LT(forward, 0.5f);
            EXPECT_GE(backward, 0.5f);
        }
        EXPECT_EQ(bool(profiler->useAutoProfile), k.autoChosen) << forward << " " << backward;
        EXPECT_FALSE(profiler->failed);
        if (k.autoChosen) {
            EXPECT_EQ(target.sourceFingerprint, image.contentFingerprint);
            EXPECT_EQ(target.sampleWidth, profiler->area[2]);
        } else {
            EXPECT_EQ(target.sampleWidth, 160);
            EXPECT_NE(target.sourceFingerprint, image.contentFingerprint);
        }
    }
}

// Fine texture edge to edge: the auto profile read texture as noise, is
// lowered to the noise and counts as one from an area that is not uniform.
TEST_F(SmartProfileRuns, TextureEdgeToEdgeMakesTheAutoProfileDoubtful)
{
    synthetic::Plane clean[3], noisy[3];
    textured::FurPlanes(256, 256, 50.0f, 3, clean);
    textured::AddCameraNoise(clean, 4.0f, 0.1f, 4, noisy);
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < noisy[c].data.size(); ++i) {
            const float v = noisy[c].data[i];
            image.plane[c][i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f);
        }
    image.UpdateFingerprint();
    auto profiler = Profiler(1);
    ASSERT_TRUE(profiler->Run());
    EXPECT_EQ(profiler->autoStatus, SmartProfiler::AutoNotUniform);
    EXPECT_TRUE(profiler->useAutoProfile) << "no profile to match: the lowered auto profile is used";
    EXPECT_EQ(target.hasProfile, 1);
}

} // namespace
