// Auto Match's choice among the profiles of a folder, the score behind it,
// and the files that are not profiles at all.

#include <cfloat>
#include <cmath>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/imagefiles/ImageIO.h"
#include "noise/match/MatchingPriority.h"
#include "noise/match/ProfileMatchErrorText.h"
#include "noise/match/ProfileMatchScore.h"
#include "noise/match/ProfileMatcher.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/support/MatchFixtures.h"
#include "noise/support/ProfileFixtures.h"

namespace {

using matching::Shot;

// Shared by the image and the "self" profile, whose EXIF facts disagree with the image. If that
// profile is chosen, the fingerprint decided it.
constexpr uint32_t ImageFingerprint = 0x51E55EED;

// Sets device and ISO separately and gives the other four criteria one common level, low unless
// the caller names another.
MatchingPriorities Priorities(int32_t device, int32_t iso, int32_t other = MatchingLow)
{
    MatchingPriorities p;
    p.device = device;
    p.iso = iso;
    p.compression = p.resolution = p.sharpness = p.exposure = other;
    return p;
}

// The image: a Z100 at ISO 400. The folder: the same camera at ISO 1600,
// another model at ISO 400, and a profile built from this very image whose
// EXIF block says something else entirely.
class MatchChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.Path("profiles");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        // The "self" profile lies in this subfolder, so finding it also shows that the search
        // descends below the given folder.
        ASSERT_EQ(mkdir((folder + "/nested").c_str(), 0700), 0);
        Shot iso1600;
        iso1600.iso = 1600;
        Shot otherModel;
        otherModel.model = "Z200";
        Shot self;
        self.make = "Other";
        self.model = "Camera";
        self.iso = 6400;
        matching::WriteProfile(Path("iso1600"), &iso1600, 0x1111);
        matching::WriteProfile(Path("other-model"), &otherModel, 0x2222);
        matching::WriteProfile(Path("self"), &self, ImageFingerprint);
        image.exif = matching::Summary(Shot());
        image.contentFingerprint = ImageFingerprint;
    }

    std::string Path(const std::string& name) const
    {
        // Keeps the location of "self" in one place, for writing the profiles and for comparing
        // the chosen path.
        return folder + (name == "self" ? "/nested/" : "/") + name + ".dnp";
    }

    fixtures::TempDir dir;
    std::string folder;
    Dovrin::ImageIO image;
    // One matcher serves a whole test, so later calls may meet what earlier ones cached. The
    // expected choices must not depend on that.
    ProfileMatcher matcher;
};

TEST_F(MatchChoice, ChoicesUnderPriorities)
{
    struct Case {
        const char* name;
        MatchingPriorities priorities;
        bool sameImage;
        bool acceptAny;
        int32_t result;
        const char* chosen;  // null: no path; "" the first cached profile
    };
    // The fingerprint overrides even "must match" on device and ISO, though "self" names another
    // camera at ISO 6400. With the defaults the ISO 1600 profile costs 4 * 0.75 = 3 (ISO weight 4,
    // relative difference 1200 / 1600), which has to be less than the cost of a different model.
    // When both must match, no profile has the right camera and the right ISO together, and
    // accepting any profile turns result 1 into 0.
    const Case cases[] = {
        {"built from this image", MatchingPriorities(), true, false, 0, "self"},
        {"built from this image, device must match", Priorities(MatchingMatch, MatchingMatch), true, false, 0,
         "self"},
        {"defaults: same model, other ISO", MatchingPriorities(), false, false, 0, "iso1600"},
        {"ISO must match: the other model", Priorities(MatchingLow, MatchingMatch), false, false, 0,
         "other-model"},
        {"ISO high, device low: the other model", Priorities(MatchingLow, MatchingHigh), false, false, 0,
         "other-model"},
        {"device and ISO high: same model", Priorities(MatchingHigh, MatchingLow), false, false, 0, "iso1600"},
        {"both must match: none", Priorities(MatchingMatch, MatchingMatch), false, false, 1, nullptr},
        {"both must match, accept any", Priorities(MatchingMatch, MatchingMatch), false, true, 0, ""},
    };
    for (const Case& c : cases) {
        // Adding 1 gives a fingerprint that none of the three profiles carries, so the choice
        // falls back to comparing EXIF facts.
        image.contentFingerprint = c.sameImage ? ImageFingerprint : ImageFingerprint + 1;
        // A leftover text shows whether the call clears its output when it finds no match.
        std::string chosen = "stale";
        EXPECT_EQ(matcher.FindMatchingProfile(c.priorities, image, c.acceptAny, folder, chosen), c.result)
            << c.name;
        // Null and the empty string mean different things in the table: null expects an empty
        // result, while "" expects the path that comes first among the cached profiles.
        if (c.chosen == nullptr)
            EXPECT_EQ(chosen, "") << c.name;
        else if (*c.chosen == 0)
            EXPECT_EQ(chosen, matcher.Profiles().begin()->first) << c.name;
        else
            EXPECT_EQ(chosen, Path(c.chosen)) << c.name;
    }
}

TEST_F(MatchChoice, ProfilesWithoutExifAreNeverChosen)
{
    fixtures::TempDir bare;
    matching::WriteProfile(bare.Path("a.dnp"), nullptr, 0);
    matching::WriteProfile(bare.Path("b.dnp"), nullptr, 0);
    // An unset fingerprint (0) says nothing, even for an image whose own
    // fingerprint happens to be 0.
    image.contentFingerprint = 0;
    // With each listed criterion ignored nothing could speak against these profiles, so a refusal
    // can come only from their missing EXIF facts.
    const MatchingPriorities ignoreAll = Priorities(MatchingIgnore, MatchingIgnore, MatchingIgnore);
    std::string chosen;
    // Result 1 means that profiles were found but none matches; an empty folder would give 4. With
    // "accept any" the same folder yields its first profile.
    EXPECT_EQ(matcher.FindMatchingProfile(ignoreAll, image, false, bare.Path(""), chosen), 1);
    EXPECT_EQ(matcher.FindMatchingProfile(ignoreAll, image, true, bare.Path(""), chosen), 0);
    EXPECT_EQ(chosen, bare.Path("a.dnp"));
}

TEST_F(MatchChoice, BrokenHugeAndHostileFilesAreSkipped)
{
    fixtures::TempDir mixed;
    Shot shot;
    matching::WriteProfile(mixed.Path("good.dnp"), &shot, 0x3333);
    const fixtures::Bytes good = fixtures::ReadFileBytes(mixed.Path("good.dnp"));
    // Makes sure that cutting the file to 100 bytes really shortens it; otherwise the truncated
    // copy would be a good profile.
    ASSERT_GT(good.size(), 100u);
    fixtures::WriteFileBytes(mixed.Path("truncated.dnp"), fixtures::Bytes(good.begin(), good.begin() + 100));
    fixtures::WriteFileBytes(mixed.Path("empty.dnp"), {});
    fixtures::Bytes noise(5000);
    // A fixed byte pattern, the same on each run. Its first 600 bytes serve again below as a
    // broken EXIF block.
    for (size_t k = 0; k < noise.size(); ++k)
        noise[k] = uint8_t(k * 131 + 7);
    fixtures::WriteFileBytes(mixed.Path("noise.DNP"), noise);
    // Far larger than any profile can be; sparse, so nothing is written.
    fixtures::WriteFileBytes(mixed.Path("huge.dnp"), good);
    // Extends a copy of the good profile to 4 GiB. Its beginning is valid, so the size is what
    // must rule it out.
    ASSERT_EQ(truncate(mixed.Path("huge.dnp").c_str(), off_t(1) << 32), 0);
    // A directory with a profile's name must not be taken for a file.
    ASSERT_EQ(mkdir(mixed.Path("folder.dnp").c_str(), 0700), 0);
    // A profile whose EXIF block is garbage loads but has no facts.
    {
        NoiseProfile hostile;
        hostile.Clear();
        hostile.exif.Assign(noise.data(), 600);
        ASSERT_EQ(hostile.Save(mixed.Path("hostile-exif.dnp").c_str(), false), 0);
    }

    std::string chosen;
    EXPECT_EQ(matcher.FindMatchingProfile(MatchingPriorities(), image, false, mixed.Path(""), chosen), 0);
    EXPECT_EQ(chosen, mixed.Path("good.dnp"));
    const auto profiles = matcher.Profiles();
    // The two entries are the good profile and the one with the broken EXIF block. The latter is
    // cached with an empty summary, so it cannot match but still counts as a profile.
    EXPECT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles.count(mixed.Path("hostile-exif.dnp")), 1u);
    EXPECT_FALSE(profiles.at(mixed.Path("hostile-exif.dnp")).summary.present);

    // Nothing loadable at all: the folder counts as holding no profiles.
    std::remove(mixed.Path("good.dnp").c_str());
    std::remove(mixed.Path("hostile-exif.dnp").c_str());
    // The same matcher has to notice that both files are gone and not answer from its earlier
    // list. The files that remain cannot be loaded, so even "accept any" has nothing to return.
    EXPECT_EQ(matcher.FindMatchingProfile(MatchingPriorities(), image, true, mixed.Path(""), chosen), 4);
    EXPECT_EQ(chosen, "");
}

TEST_F(MatchChoice, EmptyOrMissingFolderHoldsNoProfiles)
{
    fixtures::TempDir empty;
    std::string chosen;
    // A missing folder gives the same code as an empty one, and "accept any" helps in neither
    // case.
    EXPECT_EQ(matcher.FindMatchingProfile(MatchingPriorities(), image, true, empty.Path(""), chosen), 4);
    EXPECT_EQ(matcher.FindMatchingProfile(MatchingPriorities(), image, true, empty.Path("missing"), chosen), 4);
}

TEST(MatchScore, RelativeDifferences)
{
    struct Case {
        float a, b, expected;
    };
    // The expected values are the distance divided by the larger magnitude, with 1 as the upper
    // limit: 400 and 1600 give 1200 / 1600 = 0.75, and -2 and 2 would give 4 / 2 but stop at 1.
    // Two zeros and two equal infinities count as equal, while a NaN counts as fully different.
    const Case cases[] = {
        {400, 400, 0},  {400, 1600, 0.75f}, {1600, 400, 0.75f}, {0, 5, 1},  {5, 0, 1},       {-2, 2, 1},
        {-2, -4, 0.5f}, {0, 0, 0},          {NAN, 3, 1},        {INFINITY, 3, 1}, {INFINITY, INFINITY, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(RelativeDifference(c.a, c.b), c.expected) << c.a << " " << c.b;
    // With both values present the relative difference applies, here 1 / 2. One missing value
    // counts as a full difference, and two missing values as none, whatever numbers are stored
    // beside the flags.
    EXPECT_EQ(PresentDifference(true, 1, true, 2), 0.5f);
    EXPECT_EQ(PresentDifference(true, 1, false, 1), 1.0f);
    EXPECT_EQ(PresentDifference(false, 1, true, 1), 1.0f);
    EXPECT_EQ(PresentDifference(false, 1, false, 9), 0.0f);
}

TEST(MatchScore, ScoresAndTheirMaximum)
{
    const Dovrin::ExifSummary image = matching::Summary(Shot());
    Shot iso800;
    // The score is a sum of penalties, so 0 is a perfect match. ISO 800 against 400 differs by
    // 0.5, times the weight 4 gives 2. The maximum is 9 + 4 + 1 + 1 + 1 + 1 plus a fixed 7, which
    // is 24.
    iso800.iso = 800;
    bool acceptable = false;
    float maximum = 0;
    // Defaults: weights 9, 4, 1, 1, 1, 1; only ISO differs, by half.
    EXPECT_FLOAT_EQ(ProfileMatcher::ScoreProfile(matching::Summary(iso800), image, MatchingPriorities(), acceptable,
                                                 maximum),
                    2.0f);
    EXPECT_TRUE(acceptable);
    EXPECT_FLOAT_EQ(maximum, 24.0f);

    // All "Ignore": only software, noise reduction, light, contrast and
    // saturation count, and M is 7 (8 with two different software texts).
    Dovrin::ExifSummary p = matching::Summary(iso800);
    Dovrin::ExifSummary i = image;
    const MatchingPriorities ignoreAll = Priorities(MatchingIgnore, MatchingIgnore, MatchingIgnore);
    // The ISO values still differ, but an ignored criterion adds neither to the score nor to the
    // maximum.
    EXPECT_EQ(ProfileMatcher::ScoreProfile(p, i, ignoreAll, acceptable, maximum), 0.0f);
    EXPECT_EQ(maximum, 7.0f);
    snprintf(p.software, sizeof p.software, "v1 ");
    snprintf(i.software, sizeof i.software, " v2");
    p.highIsoNoiseReductionPresent = 1;
    p.contrastPresent = i.contrastPresent = 1;
    p.contrast = 1;
    i.contrast = 2;
    // Software differs and adds 1, noise reduction is present on one side only and adds 4,
    // contrast 1 against 2 adds 0.5. These sums are exact in binary, so plain equality will do.
    EXPECT_EQ(ProfileMatcher::ScoreProfile(p, i, ignoreAll, acceptable, maximum), 1.0f + 4.0f + 0.5f);
    EXPECT_EQ(maximum, 8.0f);
    EXPECT_TRUE(acceptable);
    // Blanks around the texts do not count.
    snprintf(i.software, sizeof i.software, "  v1");
    snprintf(i.make, sizeof i.make, " Zeta  ");
    // Software now agrees, which removes its 1 from the earlier 5.5. The make agrees as well once
    // trimmed, so the mandatory device criterion is met.
    EXPECT_EQ(ProfileMatcher::ScoreProfile(p, i, Priorities(MatchingMatch, MatchingIgnore, MatchingIgnore),
                                           acceptable, maximum),
              4.0f + 0.5f);
    EXPECT_TRUE(acceptable);

    // An image without ISO and exposure index against a profile with ISO.
    i = image;
    i.isoPresent = 0;
    // ISO is mandatory here, yet the profile stays acceptable: an image that offers neither value
    // gives nothing to compare, so the criterion is left out.
    EXPECT_EQ(ProfileMatcher::ScoreProfile(matching::Summary(iso800), i, Priorities(MatchingIgnore, MatchingMatch),
                                           acceptable, maximum),
              0.0f);
    EXPECT_TRUE(acceptable);
    // Exposure index on the image side only: the ISO criterion differs.
    i.exposureIndexPresent = 1;
    i.exposureIndex = 400;
    // The score itself is not looked at; what matters is that the mandatory criterion now rejects
    // the profile.
    ProfileMatcher::ScoreProfile(matching::Summary(iso800), i, Priorities(MatchingIgnore, MatchingMatch), acceptable,
                                 maximum);
    EXPECT_FALSE(acceptable);

    // Out-of-range priorities weigh nothing and mandate nothing.
    MatchingPriorities odd = Priorities(7, -3, 1000000);
    EXPECT_EQ(ProfileMatcher::ScoreProfile(matching::Summary(iso800), image, odd, acceptable, maximum), 0.0f);
    EXPECT_EQ(maximum, 7.0f);
    EXPECT_STREQ(MatchingPriorityName(7), "");
    EXPECT_STREQ(MatchingPriorityName(MatchingHigh), "High");
}

TEST(MatchScore, ForAProfile)
{
    const Dovrin::ExifSummary image = matching::Summary(Shot());
    NoiseProfile profile;
    profile.Clear();
    // -1 means that no comparison was possible, here because the profile has no EXIF block. It is
    // kept apart from 0, which stands for a profile that a mandatory criterion rejects.
    EXPECT_EQ(ProfileMatcher::MatchScore(MatchingPriorities(), 77, image, profile), -1.0f);
    profile.sourceFingerprint = 77;
    // An equal fingerprint gives the full score even though the profile still has no EXIF block.
    EXPECT_EQ(ProfileMatcher::MatchScore(MatchingPriorities(), 77, image, profile), 1.0f);
    profile.sourceFingerprint = 78;
    Shot iso800;
    iso800.iso = 800;
    const auto block = matching::ExifBlock(iso800);
    profile.exif.Assign(block.data(), block.size());
    // The penalty is turned into a share of the maximum: (24 - 2) / 24, about 0.917. Unlike in
    // ScoreProfile, higher is better here.
    EXPECT_FLOAT_EQ(ProfileMatcher::MatchScore(MatchingPriorities(), 77, image, profile), 22.0f / 24.0f);
    EXPECT_EQ(ProfileMatcher::MatchScore(Priorities(MatchingMatch, MatchingMatch), 77, image, profile), 0.0f);
    Dovrin::ExifSummary none;
    none.Clear();
    // The profile has its facts by now, but the image has none, so the answer is -1 again.
    EXPECT_EQ(ProfileMatcher::MatchScore(MatchingPriorities(), 77, none, profile), -1.0f);
}

TEST(MatchMessages, TextsByCode)
{
    Dovrin::ImageIO image;
    image.exif = matching::Summary(Shot());
    const std::string head = "Dovrin tried to find a matching profile for the image:\n /a/b.jpg\n\n";
    const std::string noMatch = "Dovrin could not find a device noise profile that matches this image.\n\n";
    // An image with a known ISO leaves one possible reason, so the heading is singular. Without
    // ISO a second reason joins it and the heading becomes plural.
    EXPECT_EQ(ProfileMatchErrorText("/a/b.jpg", "/p", 1, &image),
              head + noMatch
                  + "Possible reason:\n\n- the folder used for profile matching contains no suitable profiles\n"
                    "  (please check the profile matching settings in Dovrin Preferences).");
    image.exif.isoPresent = 0;
    const std::string withoutIso = ProfileMatchErrorText("", "/p", 1, &image);
    // Calling rfind with position 0 can match at the very start only, so this tests the beginning
    // of the text and leaves the rest open.
    EXPECT_EQ(withoutIso.rfind("Dovrin tried to find a matching profile for the input image.\n" + noMatch
                                   + "Possible reasons:\n\n",
                               0),
              0u);
    EXPECT_NE(withoutIso.find("the ISO rate is not available"), std::string::npos);
    // A missing image is treated like an image without ISO, so a null pointer must be accepted
    // here.
    EXPECT_EQ(ProfileMatchErrorText("", "/p", 1, nullptr), withoutIso);
    EXPECT_EQ(ProfileMatchErrorText("/a/b.jpg", "", 2, nullptr),
              head + "Automatic profile matching is not possible because the input image contains no EXIF "
                     "information.");
    EXPECT_EQ(ProfileMatchErrorText("/a/b.jpg", "", 3, nullptr),
              head + "Dovrin could not match device noise profile because there is no image.");
    const std::string tail = "\n\nPlease either put some noise profiles to that folder or adjust its location\n"
                             "(you can adjust its location in the Matching section \nin Dovrin Preferences).";
    EXPECT_EQ(ProfileMatchErrorText("/a/b.jpg", "/p/q", 4, nullptr),
              head + "Dovrin found no noise profiles in the folder used for matching:\n /p/q" + tail);
    // With an empty folder name the line for it stays in place, holding just its leading blank.
    EXPECT_EQ(ProfileMatchErrorText("/a/b.jpg", "", 4, nullptr),
              head + "Dovrin found no noise profiles in the folder used for matching:\n " + tail);
    // Code 0 has no explanation of its own, so the text ends after the opening lines.
    EXPECT_EQ(ProfileMatchErrorText("/a/b.jpg", "/p", 0, nullptr), head);
}

} // namespace
