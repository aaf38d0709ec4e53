/*
 * Takes noise profiles through save and load, in memory and on disk, and compares the result field
 * by field and byte by byte. Most tests fill a profile from a seeded generator, write it, read it
 * into another profile and hand both to the shared comparison helper. Damaged or cut input must
 * give an error code and leave the receiving profile as it was. The later tests leave the file
 * format aside and check the record itself: its defaults, what its checksum covers, deep copying,
 * clearing, the EXIF blob and the decoding of the sample planes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/image/Image.h"
#include "core/memory/StandardAllocator.h"
#include "core/streams/MemFile.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/profile/SampleImageCodec.h"
#include "noise/support/ProfileFixtures.h"

using namespace fixtures;

namespace {

// Serialises into a memory stream and copies the bytes out, because the stream and its buffer end
// with this function.
Bytes WriteBytes(const NoiseProfile& p, bool includeSample)
{
    MemFile stream(&DefaultStandardAllocator);
    p.WriteTo(stream, includeSample);
    return Bytes(stream.Data(), stream.Data() + stream.Size());
}

// Feeds exactly n bytes to the reader, so a caller can cut a file by passing a smaller n. Writing
// leaves the stream position at the end; without the seek back to 0 the reader would find nothing.
int32_t ReadBytes(NoiseProfile& p, const uint8_t* bytes, size_t n, bool& rebuild)
{
    MemFile stream(&DefaultStandardAllocator);
    stream.Write(bytes, int64_t(n));
    stream.Seek(0, false);
    return p.ReadFrom(stream, rebuild);
}

// Compares floats as raw bytes, so even a changed sign of zero counts as a difference. The merge
// mode and the checksum are not compared here; callers that care check them separately. A failing
// ASSERT leaves this helper but not the test that called it.
void ExpectSameContent(const NoiseProfile& a, const NoiseProfile& b)
{
    EXPECT_EQ(0, std::memcmp(a.AnalysisBlock(), b.AnalysisBlock(), NoiseProfile::AnalysisBlockSize));
    EXPECT_EQ(0, std::memcmp(a.equalizer.points, b.equalizer.points, sizeof a.equalizer.points));
    EXPECT_STREQ(a.deviceName, b.deviceName);
    EXPECT_STREQ(a.exifText, b.exifText);
    // The flags must agree before the planes are touched, and the sizes must agree before memcmp,
    // which reads the same number of bytes from both sides.
    ASSERT_EQ(a.hasSample, b.hasSample);
    if (a.hasSample) {
        EXPECT_EQ(a.sampleWidth, b.sampleWidth);
        EXPECT_EQ(a.sampleHeight, b.sampleHeight);
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(a.samplePlaneSize[c], b.samplePlaneSize[c]);
            EXPECT_EQ(0, std::memcmp(a.samplePlane[c], b.samplePlane[c], size_t(a.samplePlaneSize[c])));
        }
    }
    ASSERT_EQ(a.exif.length, b.exif.length);
    // An empty blob has a null data pointer, which must not be passed to memcmp.
    if (a.exif.length) {
        EXPECT_EQ(0, std::memcmp(a.exif.data, b.exif.data, a.exif.length));
    }
    EXPECT_EQ(a.sourceFingerprint, b.sourceFingerprint);
}

} // namespace

TEST(ProfileRoundtrip, SaveLoadSaveIsByteIdentical)
{
    TempDir dir;
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        NoiseProfile original;
        FillProfile(original, rng, 20 + int32_t(seed), 9);
        // Seed 2 covers a profile without the flag, seeds 1 and 3 one with it. The checksum is
        // renewed afterwards because the field was changed after filling.
        original.hasProfile = uint8_t(seed != 2); // hasProfile travels in the flags
        original.UpdateChecksum();
        const std::string first = dir.Path("first.dnp"), second = dir.Path("second.dnp");
        ASSERT_EQ(original.Save(first.c_str(), true), 0);

        NoiseProfile loaded;
        // Starts as true so that the check below proves that Load itself sets it to false.
        bool rebuild = true;
        ASSERT_EQ(loaded.Load(first.c_str(), rebuild), 0);
        EXPECT_FALSE(rebuild);
        ExpectSameContent(original, loaded);
        EXPECT_EQ(loaded.contentChecksum, original.contentChecksum);
        EXPECT_EQ(loaded.equalizer.mergeMode, Replace); // not stored: as a new profile

        ASSERT_EQ(loaded.Save(second.c_str(), true), 0);
        // The second file comes from the loaded profile, so anything lost or altered by loading
        // would show as a difference between the two files.
        const Bytes a = ReadFileBytes(first), b = ReadFileBytes(second);
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, WriteBytes(original, true)); // the writer is deterministic
        EXPECT_NE(a[7], 0) << "the key byte is never 0";
        // Byte 6 holds the section flags: bit 0 for the sample, bit 1 for the EXIF data and bit 3
        // for hasProfile. With hasProfile the value is 0x0F, without it 0x07, a difference of
        // 0x08.
        EXPECT_EQ(a[6], original.hasProfile ? 0x0F : 0x07);
    }
}

TEST(ProfileRoundtrip, OptionalSectionsFollowTheirFlags)
{
    std::mt19937 rng(9);
    NoiseProfile p;
    FillProfile(p, rng, 10, 10);
    // The profile does own a sample here, so the cleared bit comes from the argument and not from
    // missing data.
    Bytes without = WriteBytes(p, false);
    EXPECT_EQ(without[6] & 1, 0);
    NoiseProfile back;
    bool rebuild;
    ASSERT_EQ(ReadBytes(back, without.data(), without.size(), rebuild), 0);
    EXPECT_EQ(back.hasSample, 0);
    EXPECT_EQ(back.exif.length, p.exif.length);

    // Now the reverse case: the sample is asked for, but there is none to write, so the flag must
    // stay clear.
    p.exif.Clear();
    p.FreeSample();
    Bytes bare = WriteBytes(p, true);
    EXPECT_EQ(bare[6] & 3, 0);
    // The target still holds the EXIF data of the previous read. A file without that section must
    // remove it rather than leave the old bytes in place.
    ASSERT_EQ(ReadBytes(back, bare.data(), bare.size(), rebuild), 0);
    EXPECT_EQ(back.hasSample, 0);
    EXPECT_EQ(back.exif.length, 0u);
    EXPECT_EQ(back.exif.data, nullptr);
}

TEST(ProfileRoundtrip, EveryTruncationGivesReadErrorAndKeepsTarget)
{
    std::mt19937 rng(5);
    NoiseProfile source;
    FillProfile(source, rng, 12, 6);
    const Bytes file = WriteBytes(source, true);

    NoiseProfile target;
    FillProfile(target, rng, 4, 4);
    // The copy owns its own planes and EXIF bytes, so a change to the target cannot reach it
    // through a shared pointer.
    const NoiseProfile snapshot = target;
    // Runs from an empty file up to one byte short of the whole. The same target is used for every
    // cut, so the comparison after the loop covers the whole series.
    for (size_t n = 0; n < file.size(); ++n) {
        bool rebuild = false;
        ASSERT_EQ(ReadBytes(target, file.data(), n, rebuild), 2) << "cut at " << n;
    }
    ExpectSameContent(snapshot, target);
    EXPECT_EQ(snapshot.contentChecksum, target.contentChecksum);
    // The complete bytes load into the same target, which shows that the errors above came from
    // the cuts and not from the data.
    bool rebuild;
    EXPECT_EQ(ReadBytes(target, file.data(), file.size(), rebuild), 0);
}

// A profile's sample is its whole build area; the file only takes 512 x 512
// and 0x40000 bytes a plane. What is saved must load again, keeping the
// top-left corner that a rebuild measures.
TEST(ProfileRoundtrip, OversizedSampleIsStoredAsItsTopLeftCorner)
{
    // storedSide limits both sides separately: 700 x 530 is stored as 512 x 512, while 513 x 20
    // loses one column and keeps its 20 rows. For noise, 512 x 512 is 262144 samples, exactly
    // 0x40000, and random bytes do not compress, so the coded plane passes the limit; 256 x 256 is
    // well below it.
    struct Case {
        int32_t width, height;
        bool noisy;
        int32_t storedSide;
    } cases[] = {
        {700, 530, false, 512}, // smooth: 512 x 512 fits
        {600, 600, true, 256},  // noise codes to more than 0x40000 at 512 x 512
        {513, 20, false, 512},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const int64_t count = int64_t(c.width) * c.height;
        std::mt19937 rng(uint32_t(c.width));
        Bytes planes[3], coded[3];
        const uint8_t* codedPtr[3];
        int32_t sizes[3];
        for (int k = 0; k < 3; ++k) {
            planes[k].resize(size_t(count));
            for (int64_t i = 0; i < count; ++i)
                planes[k][size_t(i)] = c.noisy ? uint8_t(rng()) : uint8_t((i % c.width) / 3 + (i / c.width) / 5 + k);
            // Noise codes to slightly more than its own size, hence the extra tenth: 360000
            // samples get 396016 bytes.
            coded[k].resize(size_t(count) * 11 / 10 + 16);
            // The argument is evaluated first, while the buffer still has its full size; the
            // resize then trims it to the bytes written.
            coded[k].resize(size_t(SampleImageCodec::Encode(planes[k].data(), count, coded[k].data(),
                                                            int64_t(coded[k].size()))));
            codedPtr[k] = coded[k].data();
            sizes[k] = int32_t(coded[k].size());
        }
        NoiseProfile p;
        p.SetSample(codedPtr, sizes, c.width, c.height);
        const std::string path = dir.Path("big.dnp");
        ASSERT_EQ(p.Save(path.c_str(), true), 0);
        NoiseProfile back;
        bool rebuild;
        ASSERT_EQ(back.Load(path.c_str(), rebuild), 0) << c.width;
        ASSERT_EQ(back.hasSample, 1);
        EXPECT_EQ(back.sampleWidth, std::min(c.width, c.storedSide));
        EXPECT_EQ(back.sampleHeight, std::min(c.height, c.storedSide));
        for (int k = 0; k < 3; ++k) {
            Bytes decoded(size_t(back.sampleWidth) * size_t(back.sampleHeight));
            EXPECT_EQ(SampleImageCodec::Decode(back.samplePlane[k], back.samplePlaneSize[k], decoded.data(),
                                               int64_t(decoded.size())),
                      0);
            // The rows are compared one at a time because the strides differ: the stored plane is
            // sampleWidth wide, the source c.width.
            for (int32_t y = 0; y < back.sampleHeight; ++y)
                ASSERT_EQ(0, std::memcmp(decoded.data() + size_t(y) * size_t(back.sampleWidth),
                                         planes[k].data() + size_t(y) * size_t(c.width), size_t(back.sampleWidth)))
                    << "row " << y;
        }
        // The in-memory profile keeps its whole sample.
        EXPECT_EQ(p.sampleWidth, c.width);
    }
}

TEST(ProfileRoundtrip, FailedSaveKeepsTheOldFile)
{
    TempDir dir;
    std::mt19937 rng(11);
    NoiseProfile p;
    FillProfile(p, rng, 8, 8);
    const std::string path = dir.Path("keep.dnp");
    ASSERT_EQ(p.Save(path.c_str(), true), 0);
    const Bytes before = ReadFileBytes(path);
    // The folder in this path does not exist, so the save cannot succeed and reports 1.
    EXPECT_EQ(p.Save(dir.Path("no/such/folder.dnp").c_str(), true), 1);
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(NoiseProfileRecord, NewProfileDefaults)
{
    NoiseProfile p;
    EXPECT_EQ(p.colourSpace, 1);
    EXPECT_EQ(p.equalizer.mergeMode, Replace);
    EXPECT_EQ(p.hasProfile, 0);
    EXPECT_EQ(p.hasSample, 0);
    EXPECT_STREQ(p.deviceName, "");
    EXPECT_STREQ(p.exifText, "");
    EXPECT_TRUE(p.exif.Empty());
    EXPECT_EQ(p.contentChecksum, 0u);
    EXPECT_EQ(p.equalizer.points[2][8].scale, 1.0f);
    // Padding of the analysis block is zero, so two new profiles checksum alike.
    NoiseProfile q;
    p.UpdateChecksum();
    q.UpdateChecksum();
    EXPECT_EQ(p.contentChecksum, q.contentChecksum);
    EXPECT_EQ(0, std::memcmp(p.AnalysisBlock(), q.AnalysisBlock(), NoiseProfile::AnalysisBlockSize));
}

TEST(NoiseProfileRecord, ChecksumIgnoresUndoMergeModeAndFingerprint)
{
    std::mt19937 rng(21);
    NoiseProfile a;
    FillProfile(a, rng, 6, 6);
    NoiseProfile b = a;
    // These four fields may change without making the profile count as different. The checksum is
    // recomputed afterwards, since it is a stored value.
    b.equalizer.undoPoints[1][2].scale = 9.0f;
    b.equalizer.mergeMode = Average;
    b.equalizer.undoAvailable = 1;
    b.sourceFingerprint ^= 0xFFFF;
    b.UpdateChecksum();
    EXPECT_EQ(a.contentChecksum, b.contentChecksum);

    struct Change {
        const char* what;
        void (*apply)(NoiseProfile&);
    } changes[] = {
        {"analysis", [](NoiseProfile& p) { p.bandStats[4][100] += 1.0f; }},
        {"points", [](NoiseProfile& p) { p.equalizer.points[2][0].clipped ^= 1; }},
        {"name", [](NoiseProfile& p) { p.deviceName[0] = 'X'; }},
        {"exif", [](NoiseProfile& p) { p.exif.data[0] ^= 1; }},
        {"sample", [](NoiseProfile& p) { p.samplePlane[1][0] ^= 1; }},
    };
    // Every change is applied to a fresh copy, so one part at a time differs and the message names
    // the part the checksum missed. The copies own their data, so flipping a byte through a
    // pointer leaves the original intact.
    for (const Change& change : changes) {
        NoiseProfile c = a;
        change.apply(c);
        c.UpdateChecksum();
        EXPECT_NE(c.contentChecksum, a.contentChecksum) << change.what;
    }
}

TEST(NoiseProfileRecord, AssignmentCopiesOwnedDataAndSurvivesSelf)
{
    std::mt19937 rng(31);
    NoiseProfile a;
    FillProfile(a, rng, 5, 4);
    NoiseProfile b;
    b = a;
    ExpectSameContent(a, b);
    // Equal content behind different pointers proves a deep copy. With shared pointers both
    // destructors would release the same memory.
    EXPECT_NE(a.samplePlane[0], b.samplePlane[0]);
    EXPECT_NE(a.exif.data, b.exif.data);
    EXPECT_EQ(a.contentChecksum, b.contentChecksum);

    // Assigning to itself must not release the planes before they are copied, or the content would
    // be lost.
    NoiseProfile& alias = b;
    b = alias;
    ExpectSameContent(a, b);

    NoiseProfile empty;
    b = empty; // from no sample into one with a sample
    EXPECT_EQ(b.hasSample, 0);
    EXPECT_EQ(b.samplePlane[0], nullptr);
    EXPECT_TRUE(b.exif.Empty());
}

TEST(NoiseProfileRecord, ClearAndClearData)
{
    std::mt19937 rng(41);
    NoiseProfile p;
    FillProfile(p, rng, 5, 5);
    const float band = p.bandStats[0][0];
    p.ClearData();
    // ClearData keeps the two texts but drops the sample, the EXIF data and the equalizer
    // settings. The expected strings are those set by the fixture, with the accented letter in
    // UTF-8.
    EXPECT_STREQ(p.deviceName, "Camera \xc3\xa9 one");
    EXPECT_STREQ(p.exifText, "f/2.8 ISO 3200");
    EXPECT_EQ(p.hasProfile, 0);
    EXPECT_EQ(p.hasSample, 0);
    EXPECT_TRUE(p.exif.Empty());
    EXPECT_EQ(p.sourceFingerprint, 0u);
    EXPECT_EQ(p.equalizer.points[0][0].scale, 1.0f);
    EXPECT_EQ(p.bandStats[0][0], band); // the analysis values stay
    // Recomputing must give the same number, so ClearData has already brought the checksum up to
    // date.
    const uint32_t kept = p.contentChecksum;
    p.UpdateChecksum();
    EXPECT_EQ(p.contentChecksum, kept);

    p.Clear();
    EXPECT_STREQ(p.deviceName, "");
    EXPECT_STREQ(p.exifText, "");
    EXPECT_NE(p.contentChecksum, kept);
}

TEST(NoiseProfileRecord, ExifBlobOperations)
{
    ExifBlob blob;
    blob.Allocate(0);
    EXPECT_EQ(blob.data, nullptr);
    const uint8_t bytes[] = {1, 2, 3, 4};
    blob.Assign(bytes, 4);
    // The source lies inside the buffer being replaced, so its bytes must be taken before that
    // buffer is released or overwritten. Two bytes from offset 1 of {1, 2, 3, 4} give {2, 3}.
    blob.Assign(blob.data + 1, 2); // from its own bytes
    ASSERT_EQ(blob.length, 2u);
    EXPECT_EQ(blob.data[0], 2);
    EXPECT_EQ(blob.data[1], 3);
    // A null source gives an empty blob even with a length of 5, and the earlier content is
    // dropped.
    blob.Assign(nullptr, 5);
    EXPECT_TRUE(blob.Empty());

    TempDir dir;
    blob.Assign(bytes, 4);
    ASSERT_TRUE(blob.SaveToFile(dir.Path("exif.tif").c_str()));
    EXPECT_EQ(ReadFileBytes(dir.Path("exif.tif")), Bytes(bytes, bytes + 4));
    ExifBlob empty;
    EXPECT_TRUE(empty.SaveToFile(dir.Path("none.tif").c_str()));
    EXPECT_TRUE(ReadFileBytes(dir.Path("none.tif")).empty());
}

TEST(NoiseProfileRecord, DecodeSampleImageGivesThePlanes)
{
    const int32_t width = 9, height = 4;
    Bytes planes[3], coded[3];
    const uint8_t* codedPtr[3];
    int32_t sizes[3];
    for (int c = 0; c < 3; ++c) {
        // The channels start at 0, 50 and 100, so swapped planes would be noticed. The values wrap
        // at 256: the last one of channel 2 is 35 * 7 + 100 = 345, stored as 89.
        for (int i = 0; i < width * height; ++i)
            planes[c].push_back(uint8_t(i * 7 + c * 50));
        coded[c].resize(200);
        coded[c].resize(size_t(SampleImageCodec::Encode(planes[c].data(), width * height, coded[c].data(), 200)));
        codedPtr[c] = coded[c].data();
        sizes[c] = int32_t(coded[c].size());
    }
    NoiseProfile p;
    p.SetSample(codedPtr, sizes, width, height);
    Image image;
    ASSERT_TRUE(p.DecodeSampleImage(image));
    ASSERT_TRUE(image.HoldsPixels());
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.bitDepth, BitDepth8);
    EXPECT_FALSE(image.singlePlane);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Bytes(image.plane[c], image.plane[c] + width * height), planes[c]);

    // A damaged plane decodes as far as it can and says so.
    const uint8_t corrupt[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Just the middle plane is damaged, so the checks below can show that decoding goes on to the
    // plane after it.
    const uint8_t* damaged[3] = {codedPtr[0], corrupt, codedPtr[2]};
    const int32_t damagedSizes[3] = {sizes[0], 4, sizes[2]};
    p.SetSample(damaged, damagedSizes, width, height);
    EXPECT_FALSE(p.DecodeSampleImage(image));
    EXPECT_EQ(Bytes(image.plane[2], image.plane[2] + width * height), planes[2]);
    EXPECT_EQ(Bytes(image.plane[1], image.plane[1] + width * height), Bytes(size_t(width * height), 0));

    p.FreeSample();
    // The image still holds the pixels of the previous call; without a sample they must be gone,
    // not left as a stale result.
    EXPECT_FALSE(p.DecodeSampleImage(image));
    EXPECT_FALSE(image.HoldsPixels());
}
