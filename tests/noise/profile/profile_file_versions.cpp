/*
 * Checks how noise profiles are read from their file formats: which versions load, which load only
 * for a rebuild from their sample, and which are refused with what code. A DnpSpec describes a
 * file, MakeDnp turns it into bytes, and ReadBytes passes them to NoiseProfile::ReadFrom through a
 * memory stream. Tests of refused input first fill the target with MakeTarget and then look for
 * that content again. The rebuild flag is often preset to the opposite of the expected value, so
 * that the read has to set it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/StandardAllocator.h"
#include "core/streams/MemFile.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/profile/ProfileVersion.h"
#include "noise/profile/SampleImageCodec.h"
#include "noise/support/ProfileFixtures.h"

using namespace fixtures;

namespace {

int32_t ReadBytes(NoiseProfile& profile, const Bytes& bytes, bool& rebuild)
{
    MemFile stream(&DefaultStandardAllocator);
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.Seek(0, false);
    return profile.ReadFrom(stream, rebuild);
}

// A target with content of its own, to see that a failed read keeps it.
void MakeTarget(NoiseProfile& p)
{
    std::strcpy(p.deviceName, "keep me");
    p.colourSpace = 0;
    p.hasProfile = 1;
    p.sourceFingerprint = 77;
    // Brings contentChecksum in line with the content just set, so that a later recomputation can
    // tell whether a failed read changed anything.
    p.UpdateChecksum();
}

} // namespace

TEST(ProfileFileVersions, VersionTable)
{
    const uint8_t old0[3] = {0x40, 0x20, 0x2E}, old1[3] = {0x40, 0x20, 0x3B};
    EXPECT_EQ(ProfileVersionIndex(old0), 0);
    EXPECT_EQ(ProfileVersionIndex(old1), 1);
    const char* codes[] = {"10h", "11h", "20p", "20q", "20r", "301", "502"};
    // The two codes above hold indexes 0 and 1, so the text codes start at 2: "10h" is 2 and "502"
    // is 8.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ProfileVersionIndex(reinterpret_cast<const uint8_t*>(codes[i])), i + 2);
    // A code just past the newest one gives -1, not the nearest known version.
    EXPECT_EQ(ProfileVersionIndex(reinterpret_cast<const uint8_t*>("503")), -1);
}

TEST(ProfileFileVersions, CurrentFormatGivesEveryField)
{
    DnpSpec spec;
    Bytes file = MakeDnp(spec);
    NoiseProfile p;
    bool rebuild = true;
    ASSERT_EQ(ReadBytes(p, file, rebuild), 0);
    EXPECT_FALSE(rebuild);
    EXPECT_EQ(p.hasProfile, 1);
    EXPECT_STREQ(p.deviceName, "Test camera");
    EXPECT_STREQ(p.exifText, "ISO 800, 1/60 s");
    EXPECT_EQ(p.colourSpace, 2);
    // The stride of 37 looks at entries 0, 37, 74, 111 and 148 of each row. Row and entry both go
    // into the value, so a shifted table fails: row 2, entry 37 must be 2.287.
    for (int r = 0; r < 6; ++r)
        for (int i = 0; i < 160; i += 37)
            EXPECT_FLOAT_EQ(p.bandStats[r][i], 0.25f + r + i / 1000.0f);
    EXPECT_FLOAT_EQ(p.blockDispersion[2][34], -0.25f - 2 - 0.34f);
    EXPECT_EQ(p.scaleCount, 3);
    EXPECT_EQ(p.areaClipped[0], 1);
    EXPECT_EQ(p.areaClipped[1], 0);
    EXPECT_FLOAT_EQ(p.meanLevel[2], 200.25f);
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k) {
            // Channel and point both shape the expected values: channel 2, point 4 has
            // measureCount 22. autoFilled marks the odd points, clipped the middle channel and
            // suspect the last point, so the three flags cannot be mixed up unnoticed.
            const EqPoint& q = p.equalizer.points[c][k];
            EXPECT_EQ(q.scale, PointScale(c, k));
            EXPECT_EQ(q.bandFactor[3], 1.0f + k);
            EXPECT_EQ(q.measureCount, c * 9 + k);
            EXPECT_EQ(q.autoFilled, k & 1);
            EXPECT_EQ(q.clipped, c == 1);
            EXPECT_EQ(q.suspect, k == 8);
        }
    EXPECT_EQ(p.equalizer.mergeMode, Replace);
    // A freshly loaded equalizer offers no undo step, and its undo point holds a neutral scale of
    // 1.
    EXPECT_EQ(p.equalizer.undoAvailable, 0);
    EXPECT_EQ(p.equalizer.undoPoints[0][0].scale, 1.0f);
    ASSERT_EQ(p.hasSample, 1);
    EXPECT_EQ(p.sampleWidth, 7);
    EXPECT_EQ(p.sampleHeight, 5);
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(p.samplePlaneSize[c], int32_t(spec.samplePlanes[c].size()));
        EXPECT_EQ(0, std::memcmp(p.samplePlane[c], spec.samplePlanes[c].data(), spec.samplePlanes[c].size()));
        // 7 * 5 pixels decode to 35 bytes per plane. The last is 34 * (c + 3), so 102, 136 and
        // 170; checking the end shows that decoding got through the whole plane.
        Bytes decoded(35);
        EXPECT_EQ(SampleImageCodec::Decode(p.samplePlane[c], p.samplePlaneSize[c], decoded.data(), 35), 0);
        EXPECT_EQ(decoded[34], uint8_t(34 * (c + 3)));
    }
    ASSERT_EQ(p.exif.length, spec.exif.size());
    EXPECT_EQ(0, std::memcmp(p.exif.data, spec.exif.data(), spec.exif.size()));
    EXPECT_EQ(p.sourceFingerprint, 0xCAFEF00Du);
}

TEST(ProfileFileVersions, PlainKeyAndFlagVariants)
{
    struct Case {
        uint8_t flags;
        uint8_t key;
        uint8_t hasProfile;
        uint8_t hasSample;
        bool exif;
    } cases[] = {
        {0x0F, 0, 1, 1, true},   // key 0: stored plain
        {0x07, 0x91, 0, 1, true}, // bit 2 set, bit 3 clear: hasProfile 0
        {0x03, 0x91, 1, 1, true}, // bit 2 clear: hasProfile 1 whatever bit 3 says
        {0x0C, 0x91, 1, 0, false},
    };
    // 0x0C leaves bits 0 and 1 clear and expects neither a sample nor EXIF data.
    for (const Case& c : cases) {
        DnpSpec spec;
        spec.flags = c.flags;
        spec.key = c.key;
        NoiseProfile p;
        bool rebuild = true;
        ASSERT_EQ(ReadBytes(p, MakeDnp(spec), rebuild), 0) << int(c.flags);
        EXPECT_EQ(p.hasProfile, c.hasProfile) << int(c.flags);
        EXPECT_EQ(p.hasSample, c.hasSample) << int(c.flags);
        EXPECT_EQ(p.exif.length != 0, c.exif) << int(c.flags);
        // The same in every case: neither the key nor an absent block may disturb the other
        // fields.
        EXPECT_EQ(p.scaleCount, 3);
        EXPECT_EQ(p.equalizer.points[2][4].scale, PointScale(2, 4));
    }
}

TEST(ProfileFileVersions, OlderFormatsWithSampleLoadForRebuild)
{
    struct Case {
        const char* code;
        uint32_t fingerprint;
    } cases[] = {{"301", 0xCAFEF00D}, {"20q", 0}, {"20r", 0}};
    for (const Case& c : cases) {
        DnpSpec spec;
        spec.code = c.code;
        NoiseProfile p;
        bool rebuild = false;
        ASSERT_EQ(ReadBytes(p, MakeDnp(spec), rebuild), 0) << c.code;
        EXPECT_TRUE(rebuild);
        // The read succeeds, yet hasProfile is 0 and rebuild is true: the stored profile does not
        // count as usable, but the sample is there to make a new one from.
        EXPECT_EQ(p.hasProfile, 0);
        EXPECT_EQ(p.hasSample, 1);
        // Only "301" hands on its fingerprint; the two older codes give 0.
        EXPECT_EQ(p.sourceFingerprint, c.fingerprint) << c.code;
        EXPECT_EQ(p.colourSpace, 2);
        EXPECT_FLOAT_EQ(p.meanLevel[1], 128.0f);
        EXPECT_EQ(p.equalizer.points[1][3].scale, PointScale(1, 3));
        EXPECT_STREQ(p.deviceName, "Test camera");
        EXPECT_EQ(p.exif.length, spec.exif.size());
    }
}

TEST(ProfileFileVersions, OlderFormatWithoutSampleGivesSix)
{
    DnpSpec spec;
    spec.code = "20r";
    // Bit 0 is clear, so the file brings no sample. An old format then leaves nothing to rebuild
    // from, which is code 6, and rebuild has to go from true to false.
    spec.flags = 0x02;
    NoiseProfile p;
    bool rebuild = true;
    EXPECT_EQ(ReadBytes(p, MakeDnp(spec), rebuild), 6);
    EXPECT_FALSE(rebuild);
    EXPECT_EQ(p.hasProfile, 0);
    EXPECT_EQ(p.hasSample, 0);
    // The partly loaded profile is there for the caller to clear.
    EXPECT_STREQ(p.deviceName, "Test camera");
}

TEST(ProfileFileVersions, RefusedHeadersGiveTheirCodes)
{
    struct Case {
        const char* code;
        uint16_t magic;
        int32_t expected;
    } cases[] = {
        {"\x40\x20\x2E", 0xA38C, 4}, {"\x40\x20\x2E", 0x0000, 4},
        {"\x40\x20\x3B", 0xA38C, 4}, {"\x40\x20\x3B", 0x1234, 4},
        {"10h", 0xA38C, 4},          {"10h", 0x0000, 4}, // read up to the colour byte first
        {"11h", 0xA38C, 4},          {"11h", 0x0000, 3},
        {"20p", 0xA38C, 4},          {"20p", 0x0000, 3},
        {"503", 0xA38C, 5},          {"503", 0x0000, 3},
        {"20q", 0x2DFA, 3},          {"PK\x03", 0x0403, 3},
    };
    // The two oldest codes give 4 whatever the magic is. From "11h" on a wrong magic gives 3, and
    // only with the right one does the version decide: 4 for too old, 5 for unknown. "20q" is a
    // supported code, but 0x2DFA is the magic of presets.
    for (const Case& c : cases) {
        DnpSpec spec;
        spec.code = std::string(c.code, 3);
        spec.magic = c.magic;
        NoiseProfile p;
        MakeTarget(p);
        bool rebuild = false;
        EXPECT_EQ(ReadBytes(p, MakeDnp(spec), rebuild), c.expected) << c.code << " " << c.magic;
        EXPECT_STREQ(p.deviceName, "keep me");
        EXPECT_EQ(p.sourceFingerprint, 77u);
    }
    // "10h" without magic must read the texts and the colour byte before it
    // is refused: with them missing it is a read error.
    NoiseProfile p;
    bool rebuild = false;
    Bytes header = {'1', '0', 'h', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ReadBytes(p, header, rebuild), 2);
    // 11 bytes are one short of the 12-byte header.
    EXPECT_EQ(ReadBytes(p, Bytes(11, 0), rebuild), 2);
}

TEST(ProfileFileVersions, LimitsAndBadValuesGiveReadError)
{
    auto expectTwo = [](DnpSpec spec, const char* what) {
        NoiseProfile p;
        MakeTarget(p);
        const uint32_t before = p.contentChecksum;
        bool rebuild = false;
        EXPECT_EQ(ReadBytes(p, MakeDnp(spec), rebuild), 2) << what;
        // Recomputed over the content as it now stands: an equal checksum means that the failed
        // read left the target alone.
        p.UpdateChecksum();
        EXPECT_EQ(p.contentChecksum, before) << what;
        EXPECT_EQ(p.colourSpace, 0) << what;
    };
    // Samples 3, 44, 85 and so on up to 249; the valid colour spaces end at 2.
    for (int space = 3; space < 256; space += 41) {
        DnpSpec spec;
        spec.colourSpace = uint8_t(space);
        expectTwo(spec, "colour space");
    }
    DnpSpec wide;
    // One past the limit of 512. The other side is 1, so the area stays small and the side length
    // alone is put to the test.
    wide.sampleWidth = 513;
    wide.sampleHeight = 1;
    expectTwo(wide, "width");
    DnpSpec high;
    high.sampleWidth = 1;
    high.sampleHeight = 513;
    expectTwo(high, "height");
    DnpSpec plane;
    // 0x40001 is 262145, or 512 * 512 + 1.
    plane.samplePlanes[1] = Bytes(0x40001, 0);
    expectTwo(plane, "plane size");
    DnpSpec exif;
    // 0xC0001 is 786433, one byte over 768 KiB.
    exif.exif = Bytes(0xC0001, 1);
    expectTwo(exif, "exif size");
    DnpSpec name;
    name.deviceName = std::string(51, 'n'); // no NUL within the 51-byte field
    expectTwo(name, "device name");
    DnpSpec text;
    text.exifText = std::string(501, 't');
    expectTwo(text, "exif text");

    // The largest values the limits allow still load.
    DnpSpec edge;
    // 50 characters and their NUL fill the 51-byte field exactly. The text has the same margin:
    // 500 characters load, 501 do not.
    edge.deviceName = std::string(50, 'n');
    edge.exifText = std::string(500, 't');
    edge.sampleWidth = 512;
    // A height of 0 is legal, even beside the largest width.
    edge.sampleHeight = 0;
    NoiseProfile p;
    bool rebuild = true;
    EXPECT_EQ(ReadBytes(p, MakeDnp(edge), rebuild), 0);
    EXPECT_EQ(p.sampleWidth, 512);
    EXPECT_EQ(p.sampleHeight, 0);
    EXPECT_EQ(std::strlen(p.deviceName), 50u);
}

TEST(ProfileFileVersions, LoadFromFileChecksSizeAndPath)
{
    TempDir dir;
    DnpSpec spec;
    Bytes good = MakeDnp(spec);
    WriteFileBytes(dir.Path("good.dnp"), good);
    NoiseProfile p;
    bool rebuild = true;
    EXPECT_EQ(p.Load(dir.Path("good.dnp").c_str(), rebuild), 0);
    NoiseProfile fresh;
    // Recomputing the checksum on a copy shows that Load already left contentChecksum matching the
    // content.
    fresh = p;
    fresh.UpdateChecksum();
    EXPECT_EQ(p.contentChecksum, fresh.contentChecksum);

    EXPECT_EQ(p.Load(dir.Path("missing.dnp").c_str(), rebuild), 1);
    EXPECT_EQ(p.Load(dir.Path("").c_str(), rebuild), 1); // a folder

    // Longer than any profile can be: refused without being parsed, even
    // though its start is a valid profile.
    Bytes huge = good;
    // 4 << 20 is 4194304 bytes, with zeros after the valid profile.
    huge.resize(4 << 20, 0);
    WriteFileBytes(dir.Path("huge.dnp"), huge);
    EXPECT_EQ(p.Load(dir.Path("huge.dnp").c_str(), rebuild), 2);
    // The failed loads must not clear what the first load brought in.
    EXPECT_STREQ(p.deviceName, "Test camera");
}
