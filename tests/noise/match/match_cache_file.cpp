// The matcher's cache file: its exact bytes, reading it back, and what a
// damaged file does.

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/imagefiles/ImageIO.h"
#include "core/memory/StandardAllocator.h"
#include "core/streams/Checksum.h"
#include "core/streams/MemFile.h"
#include "noise/match/ProfileMatcher.h"
#include "noise/support/MatchFixtures.h"
#include "noise/support/ProfileFixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first through shifts, whatever the host's byte order: 0x0102 becomes 02 01.
// PutU32 and PutI64 follow the same order.
void PutU16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void PutU32(Bytes& b, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b.push_back(uint8_t(v >> (8 * k)));
}

void PutI64(Bytes& b, int64_t v)
{
    for (int k = 0; k < 8; ++k)
        b.push_back(uint8_t(uint64_t(v) >> (8 * k)));
}

// Writes a 16-bit length and then the characters, without a terminator. The cast would cut a
// length above 65535, so callers must pass short texts.
void PutText(Bytes& b, const std::string& s)
{
    PutU16(b, uint16_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// The checksum covers what the buffer holds at the moment of the call. It therefore has to come
// last: a byte changed or appended afterwards no longer agrees with it.
void PutTrailer(Bytes& b)
{
    PutU32(b, ComputeChecksum(b.data(), int64_t(b.size())));
}

Bytes StreamBytes(const MemFile& stream)
{
    return Bytes(stream.Data(), stream.Data() + stream.Size());
}

// Passes the bytes through a memory stream and returns the matcher's verdict. An empty vector may
// have a null data pointer, so nothing is written for it, and the seek puts the position back at
// the start before reading.
bool ReadBytes(ProfileMatcher& matcher, const Bytes& bytes)
{
    MemFile stream(&DefaultStandardAllocator);
    if (!bytes.empty())
        stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.Seek(0, false);
    return matcher.ReadFrom(stream);
}

Bytes Written(ProfileMatcher& matcher)
{
    MemFile stream(&DefaultStandardAllocator);
    matcher.WriteTo(stream);
    return StreamBytes(stream);
}

// The state a refused file must leave behind: no half-read entries, a rescan asked for, and the
// cache marked as changed although nothing was loaded.
void ExpectDropped(ProfileMatcher& matcher)
{
    EXPECT_TRUE(matcher.Profiles().empty());
    EXPECT_TRUE(matcher.Folders().empty());
    EXPECT_TRUE(matcher.RescanRequested());
    EXPECT_TRUE(matcher.CacheChanged());
    EXPECT_FALSE(matcher.BatchScanned());
}

// One folder holding one profile of a known camera, with known stamps, and
// the cache file a scan of it must produce, assembled by hand.
class CacheFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path goes into the file as text, so the expected bytes differ in length from one
        // temporary directory to another. Offsets into them must be computed from folder.size().
        folder = dir.Path("profiles");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        profilePath = folder + "/Zeta Z100 ISO 400.dnp";
        matching::WriteProfile(profilePath, &shot, 0x0BADCAFE);
        matching::SetStamp(profilePath, 1700000123);
        // Creating the profile changes the folder's own modification time, so the folder is
        // stamped after the file has been written.
        matching::SetStamp(folder, 1700000456);

        expected.clear();
        // The format version, which the "version 2" case below alters.
        PutU16(expected, 1);
        // The folder that was matched against. The same path follows again further down as the one
        // entry of the list of scanned folders, there with its stamp.
        PutText(expected, folder);
        expected.push_back(1);  // batchMode
        expected.push_back(1);  // batchScanned
        expected.push_back(0);  // rescanRequested
        PutU16(expected, 1);
        PutText(expected, folder);
        PutI64(expected, 1700000456);
        PutU16(expected, 1);
        PutText(expected, profilePath);
        PutI64(expected, 1700000123);
        const Dovrin::ExifSummary summary = matching::Summary(shot);
        // The summary is stored as its memory image, so the size and field order of ExifSummary
        // are part of the file format. A change to that struct changes these bytes too.
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&summary);
        expected.insert(expected.end(), raw, raw + sizeof summary);
        PutU32(expected, 0x0BADCAFE);
        PutTrailer(expected);
    }

    // Scans the folder as a batch would.
    void Scan(ProfileMatcher& matcher)
    {
        // Batch mode is set before the match because both batch flags are expected as 1 in the
        // file. A failed ASSERT here leaves just this helper, and the calling test runs on.
        Dovrin::ImageIO image;
        image.exif = matching::Summary(shot);
        matcher.SetBatchMode(true);
        std::string chosen;
        ASSERT_EQ(matcher.FindMatchingProfile(MatchingPriorities(), image, false, folder, chosen), 0);
        ASSERT_EQ(chosen, profilePath);
    }

    fixtures::TempDir dir;
    matching::Shot shot;
    std::string folder;
    std::string profilePath;
    // The complete file including its 4-byte trailer. Tests that edit the entries first strip
    // those 4 bytes and then compute a new trailer.
    Bytes expected;
};

TEST_F(CacheFile, ScanWritesTheHandAssembledBytes)
{
    ProfileMatcher matcher;
    // A matcher that has neither read nor scanned anything already reports a changed cache; a
    // successful read is what clears the flag, as the next test shows.
    EXPECT_TRUE(matcher.CacheChanged());
    Scan(matcher);
    EXPECT_TRUE(matcher.CacheChanged());
    EXPECT_EQ(Written(matcher), expected);
}

TEST_F(CacheFile, ReadingRestoresTheCache)
{
    ProfileMatcher matcher;
    ASSERT_TRUE(ReadBytes(matcher, expected));
    EXPECT_FALSE(matcher.CacheChanged());
    EXPECT_FALSE(matcher.RescanRequested());
    EXPECT_TRUE(matcher.BatchMode());
    EXPECT_TRUE(matcher.BatchScanned());
    EXPECT_EQ(matcher.Folder(), folder);
    const auto folders = matcher.Folders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.at(folder), 1700000456);
    const auto profiles = matcher.Profiles();
    ASSERT_EQ(profiles.size(), 1u);
    const ProfileInfo& info = profiles.at(profilePath);
    EXPECT_EQ(info.path, profilePath);
    EXPECT_EQ(info.stamp, 1700000123);
    EXPECT_EQ(info.sourceFingerprint, 0x0BADCAFEu);
    EXPECT_STREQ(info.summary.model, "Z100");
    EXPECT_EQ(info.summary.iso, 400);
    // Writing straight after reading must give back the same bytes, so a load followed by a save
    // loses nothing.
    EXPECT_EQ(Written(matcher), expected);

    // The restored cache serves a batch match without scanning the folder.
    Dovrin::ImageIO image;
    image.exif = matching::Summary(shot);
    std::string chosen;
    EXPECT_EQ(matcher.FindMatchingProfile(MatchingPriorities(), image, false, folder, chosen), 0);
    EXPECT_EQ(chosen, profilePath);
    // The stamps in the file equal those on disk, so the match is answered from the restored
    // entries.
    EXPECT_EQ(matcher.RescanCount(), 0);
}

TEST_F(CacheFile, AnyFlippedByteDropsTheCacheAndTheNextMatchRescans)
{
    // The trailer alone misses bit 7 of the byte 17 from the end for some
    // contents; that byte is reserved in the last record, whose own checks
    // catch it.
    for (size_t at = 0; at < expected.size(); ++at) {
        // The masks flip the lowest bit, the highest bit and all eight bits. The loop runs over
        // the trailer as well, so a damaged checksum is tried along with damaged entries.
        for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            Bytes damaged = expected;
            damaged[at] ^= mask;
            ProfileMatcher matcher;
            EXPECT_FALSE(ReadBytes(matcher, damaged)) << "byte " << at;
            ExpectDropped(matcher);
        }
    }
    ProfileMatcher matcher;
    Bytes damaged = expected;
    damaged[damaged.size() / 2] ^= 0x10;
    ASSERT_FALSE(ReadBytes(matcher, damaged));
    // After a refused read the same matcher must recover by itself: one scan rebuilds the cache,
    // and the result is byte for byte the undamaged file.
    Scan(matcher);
    EXPECT_EQ(matcher.RescanCount(), 1);
    EXPECT_EQ(Written(matcher), expected);
}

TEST_F(CacheFile, WrongShapesWithAValidTrailerAreDropped)
{
    // The entries without their trailer. The edited cases below append a fresh checksum, so the
    // refusal has to come from the checks on the structure and not from the trailer.
    const size_t body = expected.size() - 4;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"trailer only", Bytes(4, 0)});
    {
        Bytes b(expected.begin(), expected.begin() + body);
        b[0] = 2;  // version 2
        PutTrailer(b);
        cases.push_back({"version 2", b});
    }
    {
        Bytes b(expected.begin(), expected.begin() + body);
        // Ten bytes take away the 4-byte fingerprint and the last 6 bytes of the summary before
        // it.
        b.resize(b.size() - 10);  // the last entry is cut short
        PutTrailer(b);
        cases.push_back({"short entry", b});
    }
    {
        Bytes b(expected.begin(), expected.begin() + body);
        b.push_back(0);  // a byte after the last entry
        PutTrailer(b);
        cases.push_back({"trailing byte", b});
    }
    {
        Bytes b(expected.begin(), expected.begin() + body);
        // Offset of the low byte of the profile count: version 2, length 2, folder text, three
        // flags, folder count 2, length 2, the folder text again, stamp 8.
        const size_t profileCount = 2 + 2 + folder.size() + 3 + 2 + 2 + folder.size() + 8;
        b[profileCount] = 2;  // two profiles announced, one stored
        PutTrailer(b);
        cases.push_back({"count too large", b});
    }
    {
        Bytes b(expected.begin(), expected.begin() + body);
        b[2] = 0xFF;  // folder length beyond the file
        b[3] = 0xFF;
        PutTrailer(b);
        cases.push_back({"length too large", b});
    }
    {
        Bytes b(expected.begin(), expected.begin() + body);
        // The folder text begins at offset 4, after the version and its length, so this replaces
        // its fourth character and leaves the length valid.
        b[4 + 3] = 0;  // a NUL inside the folder path
        PutTrailer(b);
        cases.push_back({"NUL in a path", b});
    }
    // The summary is followed by the 4-byte fingerprint, which ends the body; counting back from
    // there finds its first byte.
    const size_t summaryAt = body - 4 - sizeof(Dovrin::ExifSummary);
    {
        Bytes b(expected.begin(), expected.begin() + body);
        b[summaryAt + offsetof(Dovrin::ExifSummary, reserved305) + 2] = 0x80;
        PutTrailer(b);
        cases.push_back({"reserved byte set", b});
    }
    {
        Bytes b(expected.begin(), expected.begin() + body);
        b[summaryAt + offsetof(Dovrin::ExifSummary, isoPresent)] = 2;
        PutTrailer(b);
        cases.push_back({"flag byte 2", b});
    }
    for (const Case& c : cases) {
        ProfileMatcher matcher;
        EXPECT_FALSE(ReadBytes(matcher, c.bytes)) << c.name;
        ExpectDropped(matcher);
    }
}

TEST_F(CacheFile, SummaryTextsWithoutTerminatorAreEnded)
{
    Bytes b;
    PutU16(b, 1);
    PutText(b, folder);
    // Three cleared flags, then an empty folder list and a single profile: a file can name a
    // profile without listing any scanned folder.
    b.insert(b.end(), {0, 0, 0});
    PutU16(b, 0);
    PutU16(b, 1);
    PutText(b, profilePath);
    PutI64(b, 5);
    Dovrin::ExifSummary summary = matching::Summary(shot);
    // Fills the arrays to their last byte, leaving no NUL. The reader must accept this and give up
    // the final character for a terminator, hence the sizeof - 1 lengths expected below.
    std::memset(summary.make, 'M', sizeof summary.make);
    std::memset(summary.model, 'N', sizeof summary.model);
    std::memset(summary.software, 'S', sizeof summary.software);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&summary);
    b.insert(b.end(), raw, raw + sizeof summary);
    PutU32(b, 0);
    PutTrailer(b);

    ProfileMatcher matcher;
    ASSERT_TRUE(ReadBytes(matcher, b));
    const ProfileInfo info = matcher.Profiles().at(profilePath);
    EXPECT_EQ(std::string(info.summary.make), std::string(sizeof summary.make - 1, 'M'));
    EXPECT_EQ(std::string(info.summary.model), std::string(sizeof summary.model - 1, 'N'));
    EXPECT_EQ(std::string(info.summary.software), std::string(sizeof summary.software - 1, 'S'));
}

TEST_F(CacheFile, MutatedEntriesWithAValidTrailerReadSafely)
{
    // What a fuzzer does, briefly: damage the entries, keep the trailer
    // valid, and demand that whatever reads writes back the same way.
    std::mt19937 rng(7);
    const size_t body = expected.size() - 4;
    for (int round = 0; round < 400; ++round) {
        Bytes b(expected.begin(), expected.begin() + body);
        const int changes = 1 + int(rng() % 4);
        for (int k = 0; k < changes; ++k) {
            const size_t at = rng() % b.size();
            switch (rng() % 3) {
            case 0:
                b[at] = uint8_t(rng());
                break;
            case 1:
                b.resize(at);
                break;
            default:
                b.insert(b.begin() + long(at), uint8_t(rng()));
                break;
            }
            // A cut at position 0 empties the buffer, and the next change would then compute rng()
            // % 0.
            if (b.empty())
                break;
        }
        PutTrailer(b);
        ProfileMatcher matcher;
        if (!ReadBytes(matcher, b)) {
            ExpectDropped(matcher);
            continue;
        }
        // The comparison starts from the first rewrite and not from the damaged input, because
        // reading may normalise an entry, such as a text without terminator. From then on, reading
        // and writing must change nothing.
        const Bytes written = Written(matcher);
        ProfileMatcher again;
        ASSERT_TRUE(ReadBytes(again, written));
        EXPECT_EQ(Written(again), written);
    }
}

TEST(CacheFileLimits, ACacheTooLargeForItsLengthsIsWrittenAsARescanRequest)
{
    // A folder text longer than the 16-bit length field: no cut length may
    // reach the file.
    const std::string folder = "/nonexistent-" + std::string(70000, 'f');
    ProfileMatcher matcher;
    Dovrin::ImageIO image;
    std::string chosen;
    EXPECT_EQ(matcher.FindMatchingProfile(MatchingPriorities(), image, false, folder, chosen), 4);
    const Bytes bytes = Written(matcher);
    ProfileMatcher reader;
    ASSERT_TRUE(ReadBytes(reader, bytes));
    // The file that was written is valid but carries no folder and no profiles, so its reader
    // starts over with a scan.
    EXPECT_TRUE(reader.RescanRequested());
    EXPECT_TRUE(reader.Folder().empty());
    EXPECT_TRUE(reader.Profiles().empty());
}

} // namespace
