// Profiles of older file formats measured again from their stored sample.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/image/Image.h"
#include "noise/autoprofile/ProfileRebuild.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/profile/SampleImageCodec.h"
#include "noise/support/ProfileFixtures.h"
#include "noise/support/SyntheticScene.h"

namespace {

using fixtures::Bytes;

// Noisy 8-bit planes of a flat grey, as a uniform area looks.
std::vector<Bytes> NoisyPlanes(int32_t width, int32_t height)
{
    std::vector<Bytes> planes;
    for (int c = 0; c < 3; ++c) {
        // Seeds 17, 18 and 19 and sigmas 3, 4 and 5 make each plane different but the same on
        // every run, so a test can call this again and get identical bytes.
        const synthetic::Plane noise = synthetic::GaussianNoise(width, height, 3.0f + c, 17u + uint32_t(c));
        Bytes plane(size_t(width) * size_t(height));
        for (size_t i = 0; i < plane.size(); ++i) {
            const float v = 110.0f + 20.0f * c + noise.data[i];
            // Clamping comes before the cast, since converting an out-of-range float to uint8_t is
            // undefined. Adding 0.5 rounds to nearest: 109.7 becomes 110.2 and is stored as 110,
            // while 255 becomes 255.5 and still truncates to 255.
            plane[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f);
        }
        planes.push_back(plane);
    }
    return planes;
}

// Codes one plane as a profile file stores it. The buffer starts at twice the plane plus 64 bytes,
// and is then cut to the length Encode returns, so the vector's size is the coded size.
Bytes Code(const Bytes& plane)
{
    Bytes coded(plane.size() * 2 + 64);
    coded.resize(size_t(SampleImageCodec::Encode(plane.data(), int64_t(plane.size()), coded.data(),
                                                 int64_t(coded.size()))));
    return coded;
}

// Each test writes an old-format file, loads it into `profile` and lets `engine` rebuild that same
// object in place, so the results are read from `profile` afterwards.
class ProfileRebuild : public ::testing::Test {
protected:
    // Writes a "301" profile (older format with a sample) and loads it.
    void LoadOld(int32_t width, int32_t height, const std::vector<Bytes>& coded)
    {
        fixtures::DnpSpec spec;
        spec.code = "301";
        spec.sampleWidth = width;
        spec.sampleHeight = height;
        for (int c = 0; c < 3; ++c)
            spec.samplePlanes[c] = coded[size_t(c)];
        fixtures::WriteFileBytes(path, fixtures::MakeDnp(spec));
        // Starts as the opposite of the expected answer, so the check below passes only if Load
        // sets it.
        bool needsRebuild = false;
        ASSERT_EQ(profile.Load(path.c_str(), needsRebuild), 0);
        ASSERT_TRUE(needsRebuild);
        ASSERT_EQ(profile.hasProfile, 0);
        engine.SetProfile(&profile);
    }

    // Keeps the uncoded pixels in `planes`, so that a test can compare them with the sample stored
    // after the rebuild.
    void LoadOld(int32_t width, int32_t height)
    {
        planes = NoisyPlanes(width, height);
        std::vector<Bytes> coded;
        for (const Bytes& plane : planes)
            coded.push_back(Code(plane));
        LoadOld(width, height, coded);
    }

    // Members are initialised in the order declared, so `dir` must stay ahead of `path`, which is
    // built from it.
    fixtures::TempDir dir;
    std::string path = dir.Path("old.dnp");
    std::vector<Bytes> planes;
    NoiseProfile profile;
    FilterEngine engine;
};

TEST_F(ProfileRebuild, LargeSampleRebuildsFromItsTopLeftAndStoresIt)
{
    LoadOld(512, 300);
    // Taken before the rebuild, which writes into `profile` itself; the checks below need the
    // texts, EXIF and equalizer as they were loaded.
    const NoiseProfile loaded = profile;
    ASSERT_EQ(engine.RebuildProfile(), RebuildDone);
    EXPECT_EQ(profile.hasProfile, 1);
    EXPECT_EQ(profile.scaleCount, 4);
    // Both sides of the 512 x 300 sample exceed 256 and are cut to it.
    EXPECT_EQ(profile.sampleWidth, 256);
    EXPECT_EQ(profile.sampleHeight, 256);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(profile.meanLevel[c], 110.0f + 20.0f * c, 1.0f);
    // Texts, EXIF copy and equalizer stay as loaded.
    EXPECT_STREQ(profile.deviceName, loaded.deviceName);
    EXPECT_STREQ(profile.exifText, loaded.exifText);
    ASSERT_EQ(profile.exif.length, loaded.exif.length);
    EXPECT_EQ(std::memcmp(profile.exif.data, loaded.exif.data, loaded.exif.length), 0);
    EXPECT_EQ(std::memcmp(&profile.equalizer.points, &loaded.equalizer.points, sizeof loaded.equalizer.points), 0);

    // The stored sample is the measured area, pixel for pixel.
    Image sample;
    ASSERT_TRUE(profile.DecodeSampleImage(sample));
    // The two sides have different row lengths: 256 bytes in the stored sample, 512 in the
    // original plane. Row 2 compares bytes 512 to 767 of the sample with bytes 1024 to 1279 of the
    // original, which holds only if the area starts at the top left corner.
    for (int c = 0; c < 3; ++c)
        for (int64_t y = 0; y < 256; ++y)
            ASSERT_EQ(std::memcmp(sample.plane[c] + y * 256, planes[size_t(c)].data() + y * 512, 256), 0)
                << "plane " << c << " row " << y;

    // Saved again, it loads in the current format without a rebuild.
    const std::string again = dir.Path("again.dnp");
    ASSERT_EQ(profile.Save(again.c_str(), true), 0);
    NoiseProfile reloaded;
    bool needsRebuild = true;
    ASSERT_EQ(reloaded.Load(again.c_str(), needsRebuild), 0);
    EXPECT_FALSE(needsRebuild);
    EXPECT_EQ(reloaded.sampleWidth, 256);
    EXPECT_EQ(reloaded.sampleHeight, 256);
    EXPECT_EQ(std::memcmp(reloaded.AnalysisBlock(), profile.AnalysisBlock(), NoiseProfile::AnalysisBlockSize), 0);

    // A second rebuild measures the same area again: the same analysis.
    std::vector<uint8_t> first(profile.AnalysisBlock(), profile.AnalysisBlock() + NoiseProfile::AnalysisBlockSize);
    // This time the source is the stored 256 x 256 sample, no longer the 512 x 300 one. The
    // earlier analysis had to be copied out first, because the rebuild writes over the block it
    // came from.
    ASSERT_EQ(engine.RebuildProfile(), RebuildDone);
    EXPECT_EQ(std::memcmp(first.data(), profile.AnalysisBlock(), first.size()), 0);
    EXPECT_EQ(profile.sampleWidth, 256);
}

TEST_F(ProfileRebuild, SmallSampleIsUsedWhole)
{
    // Both sides are below 256, so nothing is cut off.
    LoadOld(200, 120);
    ASSERT_EQ(engine.RebuildProfile(), RebuildDone);
    EXPECT_EQ(profile.sampleWidth, 200);
    EXPECT_EQ(profile.sampleHeight, 120);
    // The height decides here: a 200 x 150 sample rebuilds with four scales in the Smart Profile
    // tests, this one of 200 x 120 with three.
    EXPECT_EQ(profile.scaleCount, 3);
    EXPECT_EQ(profile.hasProfile, 1);
}

TEST_F(ProfileRebuild, UnusableSamplesFailCleanly)
{
    // Coded once and copied by the cases that damage it, each spoiling a different plane while the
    // other two stay decodable.
    const std::vector<Bytes> good = [] {
        std::vector<Bytes> coded;
        for (const Bytes& plane : NoisyPlanes(512, 300))
            coded.push_back(Code(plane));
        return coded;
    }();
    struct Case {
        const char* name;
        int32_t width, height;
        std::vector<Bytes> coded;
    };
    std::vector<Case> cases;
    {
        std::vector<Bytes> coded = good;
        coded[1].resize(coded[1].size() / 2);  // the plane ends half-way
        cases.push_back({"short plane", 512, 300, coded});
    }
    {
        std::vector<Bytes> coded = good;
        // The coded length stays right, so this case can only be told by decoding, unlike the ones
        // that shorten a plane.
        std::fill(coded[2].begin() + 40, coded[2].end(), uint8_t(0xFF));  // garbage after the start
        cases.push_back({"overwritten plane", 512, 300, coded});
    }
    {
        std::vector<Bytes> coded = good;
        coded[0].resize(1);
        cases.push_back({"one-byte plane", 512, 300, coded});
    }
    {
        // Here the coding is intact and only the sample's size makes it unusable.
        std::vector<Bytes> coded;
        for (const Bytes& plane : NoisyPlanes(4, 4))
            coded.push_back(Code(plane));
        cases.push_back({"4 x 4 sample", 4, 4, coded});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadOld(c.width, c.height, c.coded);
        // A failed rebuild must leave the profile as loaded: the sample's size, the checksum and
        // the whole analysis block are compared with this copy.
        const NoiseProfile loaded = profile;
        EXPECT_EQ(engine.RebuildProfile(), RebuildSampleUnusable);
        EXPECT_EQ(profile.hasProfile, 0);
        EXPECT_EQ(profile.sampleWidth, c.width);
        EXPECT_EQ(profile.sampleHeight, c.height);
        EXPECT_EQ(profile.contentChecksum, loaded.contentChecksum);
        EXPECT_EQ(std::memcmp(profile.AnalysisBlock(), loaded.AnalysisBlock(), NoiseProfile::AnalysisBlockSize), 0);
    }
    // A plane that codes to nothing (the file format cannot say so, a caller
    // can).
    LoadOld(64, 64);
    const NoiseProfile copy = profile;
    // The pointers come from the copy because SetSample writes to `profile`, and its input should
    // not lie in the object being changed.
    const uint8_t* planes[3] = {copy.samplePlane[0], copy.samplePlane[1], copy.samplePlane[2]};
    const int32_t sizes[3] = {copy.samplePlaneSize[0], 0, copy.samplePlaneSize[2]};
    profile.SetSample(planes, sizes, 64, 64);
    EXPECT_EQ(engine.RebuildProfile(), RebuildSampleUnusable);
    // Without any sample there is nothing to rebuild from.
    NoiseProfile empty;
    empty.Clear();
    engine.SetProfile(&empty);
    EXPECT_EQ(engine.RebuildProfile(), RebuildSampleUnusable);
}

} // namespace
