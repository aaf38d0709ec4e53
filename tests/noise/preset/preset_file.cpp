/*
 * Pins down the byte layout of filter preset files and the result codes of reading, writing,
 * loading and saving them. One test compares a saved default with bytes put together by hand;
 * others build files from a version code, a magic and a body and read them through a memory
 * stream. PatternBody and ExpectPatternFloats belong together: the first places known values by
 * offset, the second looks for them in the named fields. The memcmp checks rely on the record
 * having the same order in memory as in the file.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/StandardAllocator.h"
#include "core/streams/MemFile.h"
#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"
#include "noise/support/ProfileFixtures.h"

using namespace fixtures;

namespace {

// Little-endian bytes of 1.0f, 0.0f and 0.6f; the last is 0x3F19999A, hence 9A 99 19 3F.
const Bytes kOne = {0x00, 0x00, 0x80, 0x3F};
const Bytes kZero = {0x00, 0x00, 0x00, 0x00};
const Bytes kPointSix = {0x9A, 0x99, 0x19, 0x3F};

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

int32_t ReadBytes(FilterPreset& preset, const Bytes& bytes)
{
    MemFile stream(&DefaultStandardAllocator);
    stream.Write(bytes.data(), int64_t(bytes.size()));
    // Rewind, so that the reader starts at the header.
    stream.Seek(0, false);
    return ReadFilterPreset(preset, &stream);
}

// A body of known floats and option bytes; the pad bytes are 0.
// Distinct values inside every field's bound.
float PatternFloat(int i) { return 0.05f * float(i + 1); }

// Fills all 88 bytes first and cuts them to length at the end. The 19 floats take offsets 0 to 75,
// the option bytes 76 to 84, and 85 to 87 stay 0. A length of 84 thus loses wideEnergyGate and the
// padding.
Bytes PatternBody(size_t length)
{
    Bytes body(88, 0);
    for (int i = 0; i < 19; ++i) {
        const float v = PatternFloat(i);
        std::memcpy(body.data() + 4 * i, &v, 4);
    }
    body[76] = 1;
    body[77] = 0;
    body[78] = 1;
    body[79] = 1;
    body[80] = 1;
    // The opposite of what the old layouts default these options to.
    body[81] = 1;
    body[82] = 1;
    body[83] = 1;
    body[84] = 0;
    body.resize(length);
    return body;
}

// Checks entries by their index in the body: bandReduction starts at float 4, so bandReduction[3]
// must be float 7, or 0.4. Exact comparison works because the floats travel as raw bytes.
void ExpectPatternFloats(const FilterPreset& p)
{
    EXPECT_EQ(p.bandNoiseLevel[0], PatternFloat(0));
    EXPECT_EQ(p.bandReduction[3], PatternFloat(7));
    EXPECT_EQ(p.channelNoiseLevel[2], PatternFloat(10));
    EXPECT_EQ(p.channelReduction[0], PatternFloat(11));
    EXPECT_EQ(p.bandScaleFactor, PatternFloat(14));
    EXPECT_EQ(p.bandSharpening[3], PatternFloat(18));
    EXPECT_EQ(p.channelSharpen[0], 1);
    EXPECT_EQ(p.channelSharpen[1], 0);
    EXPECT_EQ(p.channelSharpen[2], 1);
    EXPECT_EQ(p.smoothEdges, 1);
    EXPECT_EQ(p.veryLowFreq, 1);
}

} // namespace

TEST(PresetFile, DefaultPresetOfYCrCbSavesAsHandAssembledBytes)
{
    // Three code characters and a zero, the magic 0x2DFA low byte first, then eight zeros: 14
    // bytes, and 102 with the 88-byte body.
    const Bytes header = {'5', '0', '2', 0x00, 0xFA, 0x2D, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes expected = Concat({header,
                                   kOne, kOne, kOne, kOne,          // bandNoiseLevel
                                   kOne, kOne, kOne, kOne,          // bandReduction
                                   kOne, kOne, kOne,                // channelNoiseLevel
                                   kPointSix, kOne, kOne,           // channelReduction
                                   kOne,                            // bandScaleFactor
                                   kOne, kZero, kZero, kZero,       // bandSharpening
                                   {0, 0, 0, 0, 0, 1, 0, 0, 1},     // channelSharpen .. wideEnergyGate
                                   {0, 0, 0}});
    ASSERT_EQ(expected.size(), 102u);
    TempDir dir;
    const std::string path = dir.Path("default.dfp");
    ASSERT_EQ(SaveFilterPreset(FilterPreset::Default(1), path.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(path), expected);

    // Offset 14 skips the header, so the record in memory is held against the same 88 bytes,
    // padding included.
    FilterPreset plain;
    EXPECT_EQ(0, std::memcmp(&plain, expected.data() + 14, 88)) << "a new preset is the YCrCb default";
}

TEST(PresetFile, DefaultsPerColourSpace)
{
    const float chroma[3] = {0.6f, 1.0f, 1.0f};
    for (int space = 0; space < 3; ++space) {
        FilterPreset p = FilterPreset::Default(space);
        EXPECT_EQ(p.channelReduction[0], 0.6f);
        EXPECT_EQ(p.channelReduction[1], chroma[space]);
        EXPECT_EQ(p.channelReduction[2], chroma[space]);
        EXPECT_EQ(p.bandSharpening[0], 1.0f);
        EXPECT_EQ(p.bandSharpening[1], 0.0f);
        EXPECT_EQ(p.highResolution, 1);
        EXPECT_EQ(p.wideEnergyGate, 1);
        EXPECT_EQ(p.veryLowFreq, 0);
    }
}

TEST(PresetFile, OlderVersionsLoadWithTheirDefaults)
{
    struct Case {
        const char* code;
        uint16_t magic;
        size_t bodyBytes;
        bool oldLayout;
    } cases[] = {
        {"20q", 0xA38C, 84, true}, // early presets carried the profile magic
        {"20q", 0x2DFA, 84, true},
        {"20r", 0x2DFA, 84, true},
        {"301", 0x2DFA, 88, false},
        {"502", 0x2DFA, 88, false},
    };
    for (const Case& c : cases) {
        FilterPreset p;
        ASSERT_EQ(ReadBytes(p, MakeDfp(c.code, c.magic, PatternBody(c.bodyBytes))), 0) << c.code;
        ExpectPatternFloats(p);
        // An 84-byte body still holds 1 at offsets 81 to 83 and has no byte 84. The values
        // expected here therefore come from the reader, not from the file.
        if (c.oldLayout) {
            EXPECT_EQ(p.highResolution, 0) << c.code;
            EXPECT_EQ(p.reducedQuality, 0);
            EXPECT_EQ(p.sharpenUnlimited, 0);
            EXPECT_EQ(p.wideEnergyGate, 1);
        } else {
            EXPECT_EQ(p.highResolution, 1) << c.code;
            EXPECT_EQ(p.reducedQuality, 1);
            EXPECT_EQ(p.sharpenUnlimited, 1);
            EXPECT_EQ(p.wideEnergyGate, 0);
        }
        EXPECT_EQ(p.pad[0] | p.pad[1] | p.pad[2], 0);
    }
}

TEST(PresetFile, RefusedFilesLeaveThePresetUntouched)
{
    struct Case {
        const char* code;
        uint16_t magic;
        size_t bodyBytes;
        int32_t expected;
    } cases[] = {
        {"301", 0xA38C, 88, 3}, // the profile magic only counts up to "20q"
        {"20r", 0xA38C, 84, 3},
        {"999", 0xA38C, 88, 5},
        {"999", 0x2DFA, 88, 5},
        {"20p", 0x2DFA, 88, 4},
        {"10h", 0xA38C, 88, 4},
        {"502", 0x1234, 88, 3},
        {"502", 0x2DFA, 80, 2},
        {"20q", 0x2DFA, 83, 2},
        {"502", 0x2DFA, 0, 2},
    };
    // The codes tell the reasons apart: 2 for a body that ends too soon, 3 for a magic that does
    // not fit the version, 4 for a version too old, 5 for an unknown one. "20q" with 83 bytes is
    // just one short of its 84.
    for (const Case& c : cases) {
        FilterPreset p = FilterPreset::Default(0);
        const FilterPreset before = p;
        EXPECT_EQ(ReadBytes(p, MakeDfp(c.code, c.magic, PatternBody(c.bodyBytes))), c.expected)
            << c.code << " " << c.magic << " " << c.bodyBytes;
        EXPECT_EQ(0, std::memcmp(&p, &before, sizeof p));
    }
    FilterPreset p;
    // One byte short of the 14-byte header. A null stream gives the same 2 on reading, but 1 on
    // writing.
    EXPECT_EQ(ReadBytes(p, Bytes(13, 0)), 2);
    EXPECT_EQ(ReadFilterPreset(p, nullptr), 2);
    EXPECT_EQ(WriteFilterPreset(p, nullptr), 1);
}

TEST(PresetFile, SaveAndLoadReproduceEveryMeaningfulByte)
{
    TempDir dir;
    FilterPreset p;
    Bytes body = PatternBody(88);
    // Default presets have highResolution at 1, so a 0 after loading can only come from the file.
    body[81] = 0;
    body[82] = 1;
    body[83] = 1;
    body[84] = 0;
    std::memcpy(static_cast<void*>(&p), body.data(), 88);
    const std::string path = dir.Path("p.dfp");
    ASSERT_EQ(SaveFilterPreset(p, path.c_str()), 0);
    FilterPreset back = FilterPreset::Default(2);
    ASSERT_EQ(LoadFilterPreset(back, path.c_str()), 0);
    // 85 bytes cover the 19 floats and nine option bytes and stop before the padding.
    EXPECT_EQ(0, std::memcmp(&back, &p, 85));

    EXPECT_EQ(LoadFilterPreset(back, dir.Path("missing.dfp").c_str()), 1);
    EXPECT_EQ(SaveFilterPreset(p, dir.Path("no/folder.dfp").c_str()), 1);
    // One extra byte makes 103, and the load refuses the file although its first 102 bytes are
    // valid.
    Bytes longer = ReadFileBytes(path);
    longer.push_back(0);
    WriteFileBytes(dir.Path("long.dfp"), longer);
    EXPECT_EQ(LoadFilterPreset(back, dir.Path("long.dfp").c_str()), 2);
}
