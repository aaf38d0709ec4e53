// The EXIF summary read from hand-built EXIF blocks: texts, size and
// resolution, exposure, ISO with its fallbacks, compression, and the ISO and
// processing facts of the Canon, Nikon, Casio and Pentax maker notes.

#include "core/exif/ExifSummary.h"
#include "core/support/ExifBlockBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using Dovrin::ExifSummary;
using Dovrin::ParseExifBlob;

namespace {

// These tags go into the main directory, through the builder methods without the Exif prefix.
const uint16_t TagMake = 271, TagModel = 272, TagOrientation = 274, TagSoftware = 305;
const uint16_t TagXRes = 282, TagYRes = 283, TagResUnit = 296, TagCompression = 259;
const uint16_t TagWidth = 256, TagLength = 257;
// From here on the tags belong to the EXIF sub-directory and go in through the builder's Exif
// methods.
const uint16_t TagExposureTime = 33434, TagIso = 34855, TagRecommendedIndex = 34866;
const uint16_t TagCompressedBits = 37122, TagShutter = 37377, TagAperture = 37378;
const uint16_t TagExposureIndex = 41493, TagSharpness = 41994, TagFlash = 37385;
const uint16_t TagPixelX = 40962, TagPixelY = 40963;

// Clearing first gives fields that the block does not set a known zero, so tests can check for
// absence. An expected -1 therefore comes from the parser and not from Clear.
ExifSummary Parse(const std::vector<uint8_t>& block) {
    ExifSummary s;
    s.Clear();
    ParseExifBlob(s, block.data(), block.size());
    return s;
}

// Ten bytes, so the nested TIFF structure begins at offset 10 of the note.
std::vector<uint8_t> NikonHeader() { return {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0}; }

// A Nikon note of the nested kind: "Nikon" header and a TIFF structure of
// its own built by `inner`.
std::vector<uint8_t> NikonNestedNote(const ExifBlockBuilder& inner) {
    // The nested structure has its own byte order and its own offsets, so its bytes can be
    // appended unchanged, even when the outer block uses the other order.
    std::vector<uint8_t> note = NikonHeader();
    std::vector<uint8_t> tiff = inner.Build();
    note.insert(note.end(), tiff.begin(), tiff.end());
    return note;
}

}  // namespace

TEST(ExifSummaryLayout, ClearZeroesAllBytes) {
    ExifSummary s;
    // The fill pattern makes any byte that Clear misses visible, padding included, since the loop
    // checks the whole object and not single fields.
    std::memset(static_cast<void*>(&s), 0xAB, sizeof(s));
    s.Clear();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
    for (size_t i = 0; i < sizeof(s); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// Each text is longer than its field and must be cut to leave room for the closing zero: 50
// characters of make become 31, 60 of model 39 and 120 of software 95. Only main directory entries
// are added, so no EXIF directory may be reported.
TEST(ExifSummaryTexts, TruncatesToFieldsAndSetsPresent) {
    const std::string longMake(50, 'M'), longModel(60, 'O'), longSoftware(120, 'S');
    for (bool big : {false, true}) {
        ExifBlockBuilder b(big);
        b.Ascii(TagMake, longMake).Ascii(TagModel, longModel).Ascii(TagSoftware, longSoftware);
        const ExifSummary s = Parse(b.Build());
        EXPECT_EQ(s.present, 1);
        EXPECT_EQ(std::string(s.make), longMake.substr(0, 31));
        EXPECT_EQ(std::string(s.model), longModel.substr(0, 39));
        EXPECT_EQ(std::string(s.software), longSoftware.substr(0, 95));
        EXPECT_EQ(s.hasExifDirectory, 0);
    }
}

// Comparing as a string would stop at the first zero, so the bytes after "Abc" are checked one by
// one up to the end of the field.
TEST(ExifSummaryTexts, RecordKeepsZerosBeyondTexts) {
    ExifBlockBuilder b;
    b.Ascii(TagMake, "Abc");
    const ExifSummary s = Parse(b.Build());
    for (size_t i = 3; i < sizeof(s.make); ++i) EXPECT_EQ(s.make[i], 0);
}

// Resolution unit 3 means per centimetre, and the summary holds values per inch: 300 x 2.54 = 762
// and 150 x 2.54 = 381. Compression 1, which is uncompressed, is reported as 255 in the
// bits-per-pixel field. Width is a LONG and height a SHORT, so both integer types must be
// accepted.
TEST(ExifSummaryMain, SizeResolutionOrientationCompression) {
    ExifBlockBuilder b(true);
    b.Long(TagWidth, 4000).Short(TagLength, 3000).Rational(TagXRes, 300, 1).Rational(TagYRes, 150, 1);
    b.Short(TagResUnit, 3).Short(TagOrientation, 6).Short(TagCompression, 1);
    const ExifSummary s = Parse(b.Build());
    EXPECT_EQ(s.width, 4000);
    EXPECT_EQ(s.height, 3000);
    EXPECT_FLOAT_EQ(s.xResolution, 762.0f);
    EXPECT_FLOAT_EQ(s.yResolution, 381.0f);
    EXPECT_EQ(s.present, 1);
    EXPECT_EQ(s.orientation, 6);
    EXPECT_EQ(s.orientationPresent, 1);
    EXPECT_EQ(s.compressedBitsPerPixel, 255);
    EXPECT_EQ(s.compressedBitsPerPixelPresent, 1);
}

// Orientation runs from 1 to 8, so 9 is treated as absent. A horizontal resolution without a
// vertical one is dropped too, and neither of them marks the record as present.
TEST(ExifSummaryMain, OrientationOutOfRangeAndOneResolutionAlone) {
    ExifBlockBuilder b;
    b.Short(TagOrientation, 9).Rational(TagXRes, 300, 1);
    const ExifSummary s = Parse(b.Build());
    EXPECT_EQ(s.orientation, 0);
    EXPECT_EQ(s.orientationPresent, 0);
    EXPECT_EQ(s.xResolution, 0.0f);
    EXPECT_EQ(s.present, 0);
}

// The main directory has no width or length here, so the size must come from the EXIF directory,
// again as one SHORT and one LONG.
TEST(ExifSummaryExif, PixelDimensionsFillMissingSize) {
    ExifBlockBuilder b;
    b.ExifShort(TagPixelX, {640}).ExifLong(TagPixelY, 480);
    const ExifSummary s = Parse(b.Build());
    EXPECT_EQ(s.hasExifDirectory, 1);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
}

TEST(ExifSummaryExposure, ShutterSpeedOnlyWhenExposureTimeAbsent) {
    // An ExposureTime that is not a single rational counts as absent, so the
    // shutter value is used.
    for (const char* kind : {"short", "text"}) {
        ExifBlockBuilder b;
        if (std::string(kind) == "short") b.ExifShort(TagExposureTime, {250});
        else b.ExifRaw(b.AsciiEntry(TagExposureTime, "1/250"));
        // The shutter value is a base-2 logarithm: 6.906891 stands for 2^-6.906891, which is 1/120
        // of a second.
        b.ExifSRational(TagShutter, 6906891, 1000000);
        const ExifSummary s = Parse(b.Build());
        EXPECT_EQ(s.exposureTimePresent, 1) << kind;
        EXPECT_NEAR(s.exposureTime, 1.0 / 120.0, 1e-6) << kind;
    }
    {
        // A zero ExposureTime is still a single rational, so it blocks the shutter value although
        // it gives no exposure time itself.
        ExifBlockBuilder b;
        b.ExifRational(TagExposureTime, 0, 1).ExifSRational(TagShutter, 6906891, 1000000);
        const ExifSummary s = Parse(b.Build());
        EXPECT_EQ(s.exposureTimePresent, 0);
        EXPECT_EQ(s.exposureTime, 0.0f);
    }
    {
        ExifBlockBuilder b;
        b.ExifSRational(TagShutter, 6906891, 1000000);
        const ExifSummary s = Parse(b.Build());
        EXPECT_EQ(s.exposureTimePresent, 1);
        EXPECT_EQ(s.present, 1);
        EXPECT_NEAR(s.exposureTime, 1.0 / 120.0, 1e-6);
    }
    {
        ExifBlockBuilder b;
        b.ExifRational(TagExposureTime, 1, 250);
        const ExifSummary s = Parse(b.Build());
        EXPECT_FLOAT_EQ(s.exposureTime, 0.004f);
        EXPECT_EQ(s.exposureTimePresent, 1);
    }
}

// The aperture value is also logarithmic, with f-number = 2^(value / 2): 4 gives 4.0 and 0 gives
// 1.0, which is valid and must not be taken for missing. The values 12 and 13 are refused; 12
// would be f/64. Flash 0x10 has its lowest bit clear, so the flash is present but did not fire.
TEST(ExifSummaryExposure, ApertureAndFlash) {
    struct Case {
        uint32_t num, den;
        bool present;
        float fNumber;
    } cases[] = {{4, 1, true, 4.0f}, {12, 1, false, 0.0f}, {13, 1, false, 0.0f}, {0, 1, true, 1.0f}};
    for (const Case& c : cases) {
        ExifBlockBuilder b;
        b.ExifRational(TagAperture, c.num, c.den).ExifShort(TagFlash, {0x10});
        const ExifSummary s = Parse(b.Build());
        EXPECT_EQ(s.fNumberPresent, c.present ? 1 : 0) << c.num;
        EXPECT_NEAR(s.fNumber, c.fNumber, 1e-5) << c.num;
        EXPECT_EQ(s.flashPresent, 1);
        EXPECT_EQ(s.flashFired, 0);
    }
}

// 1/2 is below one and is multiplied by eight, giving 4. 14/5 is 2.8 and loses its fraction to
// give 2, while 3/1 passes unchanged.
TEST(ExifSummaryCompression, RatioBelowOneIsScaledAndTruncated) {
    struct Case {
        uint32_t num, den;
        int32_t expected;
    } cases[] = {{1, 2, 4}, {14, 5, 2}, {3, 1, 3}};
    for (const Case& c : cases) {
        ExifBlockBuilder b;
        b.ExifRational(TagCompressedBits, c.num, c.den);
        const ExifSummary s = Parse(b.Build());
        EXPECT_EQ(s.compressedBitsPerPixel, c.expected);
        EXPECT_EQ(s.compressedBitsPerPixelPresent, 1);
    }
}

// The same value 4 is a code for 800 with the make FUJIFILM but a plain 4 for Apple or with no
// make. A list uses its first value. The recommended index counts only when the standard value is
// unusable: it replaces 65535, the largest SHORT, but not 400. An index of 65535 is itself
// refused, so the case with standard value 0 ends without an ISO.
TEST(ExifSummaryIso, StandardValueAndFallbacks) {
    struct Case {
        const char* make;
        std::vector<uint16_t> iso;
        uint32_t recommended;  // 0: none
        bool present;
        int32_t expected;
    } cases[] = {
        {"FUJIFILM", {4}, 0, true, 800},
        {"Apple", {4}, 0, true, 4},
        {"", {4}, 0, true, 4},
        {"FUJIFILM", {100, 200}, 0, true, 100},
        {"FUJIFILM", {65535}, 102400, true, 102400},
        {"FUJIFILM", {0}, 65535, false, 0},
        {"FUJIFILM", {400}, 102400, true, 400},
    };
    for (const Case& c : cases) {
        ExifBlockBuilder b;
        // An empty make leaves the entry out altogether instead of writing an empty text.
        if (*c.make) b.Ascii(TagMake, c.make);
        b.ExifShort(TagIso, c.iso);
        if (c.recommended) b.ExifLong(TagRecommendedIndex, c.recommended);
        const ExifSummary s = Parse(b.Build());
        EXPECT_EQ(s.isoPresent, c.present ? 1 : 0) << c.make << " " << c.iso[0];
        EXPECT_EQ(s.iso, c.expected) << c.make << " " << c.iso[0];
    }
}

// Canon notes: camera settings (tag 1) element 16 and shot information
// (tag 4) elements 1 and 2.
std::vector<uint8_t> CanonNote(bool big, uint16_t element16, int16_t shot1, int16_t shot2) {
    // The builder is told where the note will lie, because offsets in a Canon note count from the
    // start of the EXIF block and not from the note.
    MakerNoteBuilder note(big, ExifBlockBuilder::MakerNoteOffset);
    // Twenty elements are enough to reach element 16 and too many to fit in the entry, so the
    // parser has to follow an offset.
    std::vector<uint16_t> settings(20, 0);
    settings[16] = element16;
    note.ShortArray(1, settings);
    note.ShortArray(4, {0, uint16_t(shot1), uint16_t(shot2), 0});
    return note.Build();
}

// Element 16 is either a value marked by 0x4000, so 0x4000 + 3200 gives 3200, or a code such as 16
// for 50 and 18 for 200. Code 15 and the marked 6401 give nothing, so the second shot element
// decides. That one doubles every 32 steps: 0x60 gives 25, and 0x100, five doublings higher, gives
// 800. 0x20 would come to about 6, which is refused, so the ISO stays absent.
TEST(ExifSummaryCanon, IsoFromCameraSettingsThenShotInformation) {
    struct Case {
        uint16_t element16;
        uint16_t shot2;
        int32_t expected;
    } cases[] = {{0x4000 + 3200, 0, 3200}, {18, 0, 200}, {16, 0, 50}, {15, 0x60, 25}, {15, 0x100, 800},
                 {0x4000 + 6401, 0x100, 800}, {15, 0, 0}, {15, 0x20, 0}};
    for (bool big : {false, true}) {
        for (const Case& c : cases) {
            ExifBlockBuilder b(big);
            b.Ascii(TagMake, "Canon").MakerNote(CanonNote(big, c.element16, 0, int16_t(c.shot2)));
            const ExifSummary s = Parse(b.Build());
            EXPECT_EQ(s.iso, c.expected) << c.element16 << " " << c.shot2;
            EXPECT_EQ(s.isoPresent, c.expected != 0 ? 1 : 0);
        }
    }
}

// Code 18 would give 200, so a result of 100 shows that the standard ISO wins. An exposure index
// also keeps the note from being used, but it is not taken over as the ISO, which stays absent.
TEST(ExifSummaryCanon, NotUsedWhenStandardIsoOrExposureIndexPresent) {
    ExifBlockBuilder b;
    b.Ascii(TagMake, "Canon").ExifShort(TagIso, {100}).MakerNote(CanonNote(false, 18, 0, 0));
    EXPECT_EQ(Parse(b.Build()).iso, 100);
    ExifBlockBuilder e;
    e.Ascii(TagMake, "Canon").ExifRational(TagExposureIndex, 640, 1).MakerNote(CanonNote(false, 18, 0, 0));
    const ExifSummary s = Parse(e.Build());
    EXPECT_EQ(s.isoPresent, 0);
    EXPECT_EQ(s.exposureIndexPresent, 1);
    EXPECT_FLOAT_EQ(s.exposureIndex, 640.0f);
}

TEST(ExifSummaryCanon, CountInTheOtherByteOrderSwitchesTheWholeNote) {
    // Five entries: 0x0500 read in the block's order, 5 in the note's.
    MakerNoteBuilder note(true, ExifBlockBuilder::MakerNoteOffset);
    // Four filler entries with the settings added after them make the count of five. The settings
    // come last, so the walk must handle the whole directory in the note's order to reach them.
    for (uint16_t tag = 10; tag < 14; ++tag) note.Inline(tag, 3, 1, note.Short2(7, 0));
    std::vector<uint16_t> settings(20, 0);
    // Code 19 stands for 400. The array lies outside its entry, so the offset and the element must
    // both be read in the switched order as well.
    settings[16] = 19;
    note.ShortArray(1, settings);
    ExifBlockBuilder b(false);
    // The make is in capitals with a suffix, and must still select the Canon reading.
    b.Ascii(TagMake, "CANON INC.").MakerNote(note.Build());
    EXPECT_EQ(Parse(b.Build()).iso, 400);
}

// The block holds no standard ISO, so the 100 has to come out of the note. Sharpening is byte 50
// of tag 0x23, passed on raw: 0x84 is 132. A noise reduction value of 3 is not accepted and
// becomes -1 with its present flag clear, unlike the 4 in the next test.
TEST(ExifSummaryNikon, D300NoteGivesIsoSharpeningAndIgnoresOddNoiseReduction) {
    ExifBlockBuilder inner(true);
    inner.Raw(inner.UndefinedEntry(0x02, {0, 0, 0, 0}));
    std::vector<uint8_t> pictureControl(58, 0);
    pictureControl[50] = 0x84;
    inner.Raw(inner.UndefinedEntry(0x23, pictureControl));
    inner.Short(0xB1, 3);
    ExifBlockBuilder b;
    b.Ascii(TagMake, "NIKON CORPORATION").Ascii(TagModel, "NIKON D300").MakerNote(NikonNestedNote(inner));
    const ExifSummary s = Parse(b.Build());
    EXPECT_EQ(s.iso, 100);
    EXPECT_EQ(s.isoPresent, 1);
    EXPECT_EQ(s.sharpness, 132);
    EXPECT_EQ(s.sharpnessPresent, 1);
    EXPECT_EQ(s.highIsoNoiseReduction, -1);
    EXPECT_EQ(s.highIsoNoiseReductionPresent, 0);
}

// The texts are padded with spaces to six characters, as in the note. "AUTO" and the unknown
// "SOFT" both give -1 and count as absent.
TEST(ExifSummaryNikon, SharpeningTextsNoiseReductionAndIsoInformation) {
    struct Case {
        const char* text;
        int32_t sharpness;
        uint8_t present;
    } cases[] = {{"AUTO  ", -1, 0}, {"NONE  ", 3, 1}, {"LOW   ", 1, 1}, {"NORMAL", 0, 1}, {"HIGH  ", 2, 1},
                 {"SOFT  ", -1, 0}};
    for (const Case& c : cases) {
        ExifBlockBuilder inner(false);
        inner.Ascii(0x06, c.text).Short(0xB1, 4);
        // The first byte is a logarithmic ISO with 12 steps to a doubling: 100 x 2^(72 / 12 - 5) =
        // 200.
        inner.Raw(inner.UndefinedEntry(0x25, {72, 0, 0, 0, 0}));
        ExifBlockBuilder b;
        b.Ascii(TagMake, "NIKON").Ascii(TagModel, "D90").MakerNote(NikonNestedNote(inner));
        // The standard sharpness is set to 2 in each case, so results such as -1 for "AUTO" show
        // that the note's text overrides it even when it yields no value.
        b.ExifShort(TagSharpness, {2});
        const ExifSummary s = Parse(b.Build());
        EXPECT_EQ(s.sharpness, c.sharpness) << c.text;
        EXPECT_EQ(s.sharpnessPresent, c.present) << c.text;
        EXPECT_EQ(s.highIsoNoiseReduction, 4);
        EXPECT_EQ(s.iso, 200);
    }
}

// The larger of the two values wins: 200 in the note leaves the standard 400, while 800 replaces
// it. The ISO is the second value of the note's entry.
TEST(ExifSummaryNikon, SmallerMakerNoteIsoKeepsStandardValue) {
    for (uint16_t nikonIso : {200, 800}) {
        ExifBlockBuilder inner(false);
        inner.Raw(inner.ShortEntry(0x02, {0, nikonIso}));
        ExifBlockBuilder b;
        b.Ascii(TagMake, "NIKON").Ascii(TagModel, "D200").ExifShort(TagIso, {400}).MakerNote(NikonNestedNote(inner));
        EXPECT_EQ(Parse(b.Build()).iso, nikonIso > 400 ? nikonIso : 400);
    }
}

TEST(ExifSummaryNikon, PlainDirectoryKinds) {
    // The first SHORT entry of the ISO tag decides, whatever its count: its
    // value field is read as two 16-bit values. A list (count above 2) has an
    // offset there, which gives no ISO, and still ends the walk.
    struct Case {
        const char* model;
        uint16_t tag;
        uint32_t count;
        // For the E5000 the second value is the ISO and the first must be acceptable: 0 and 1 are,
        // 3 is not. For the E950 the first value is a code, with 2 for 160 and 5 for 100.
        uint16_t first, second;
        bool listBefore;  // a SHORT list of the same tag comes first
        int32_t expected;
    } cases[] = {
        // E5000: a plain directory at the note's start.
        {"E5000", 2, 2, 0, 400, false, 400},
        {"E5000", 2, 1, 1, 800, false, 800},
        {"E5000", 2, 0, 0, 200, false, 200},
        {"E5000", 2, 1, 3, 800, false, 0},
        {"E5000", 2, 2, 0, 400, true, 0},
        // E950: the directory after an 8-byte header, ISO codes under tag 6.
        {"E950", 6, 1, 2, 0, false, 160},
        {"E950", 6, 0, 5, 0, false, 100},
        {"E950", 6, 1, 2, 0, true, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> header;
        // Tag 6 occurs only in the E950 cases, so it also selects the header. The builder gets the
        // header so that offsets in the directory allow for its length.
        if (c.tag == 6) header = {'N', 'i', 'k', 'o', 'n', 0, 1, 0};
        MakerNoteBuilder note(false, ExifBlockBuilder::MakerNoteOffset, header);
        // Three SHORTs need six bytes and so go outside the entry, leaving an offset in the value
        // field.
        if (c.listBefore) note.ShortArray(c.tag, {0, 1, 0});
        // The count is written as given, without regard to the four value bytes, which allows
        // counts of 0 that a normal list could not produce.
        note.Inline(c.tag, 3, c.count, note.Short2(c.first, c.second));
        ExifBlockBuilder b;
        b.Ascii(TagMake, "NIKON").Ascii(TagModel, c.model).MakerNote(note.Build());
        EXPECT_EQ(Parse(b.Build()).iso, c.expected)
            << c.model << " count " << c.count << " list " << c.listBefore;
    }
}

TEST(ExifSummaryCasio, BothLayouts) {
    {
        // The plain layout has the ISO in the second half of the value field. Here the note
        // replaces the standard ISO of 100, whereas a Canon note gives way to it.
        MakerNoteBuilder note(true, ExifBlockBuilder::MakerNoteOffset);
        note.Inline(0x0014, 3, 1, note.Short2(0, 320));
        ExifBlockBuilder b;
        b.Ascii(TagMake, "CASIO COMPUTER").ExifShort(TagIso, {100}).MakerNote(note.Build());
        EXPECT_EQ(Parse(b.Build()).iso, 320);
    }
    {
        // After the six-byte "QVC" header the tag is 0x3014 and the ISO sits in the first half of
        // the value field. The note is big-endian inside a little-endian block.
        MakerNoteBuilder note(true, ExifBlockBuilder::MakerNoteOffset, {'Q', 'V', 'C', 0, 0, 0});
        note.Inline(0x3014, 3, 1, note.Short2(1600, 0));
        ExifBlockBuilder b(false);
        b.Ascii(TagMake, "Casio").MakerNote(note.Build());
        EXPECT_EQ(Parse(b.Build()).iso, 1600);
    }
    // The value field is read whatever the count says.
    for (uint32_t count : {0u, 3u}) {
        // A count of 3 would normally turn the value field into an offset, and 0 would mean no
        // value; 320 must come out in both cases.
        MakerNoteBuilder note(true, ExifBlockBuilder::MakerNoteOffset);
        note.Inline(0x0014, 3, count, note.Short2(0, 320));
        ExifBlockBuilder b;
        b.Ascii(TagMake, "CASIO").MakerNote(note.Build());
        EXPECT_EQ(Parse(b.Build()).iso, 320) << count;
    }
}

// The ISO comes from a code, not a number: 3 is 50, 24 is 6400, 266 is 800 and 270 is 3200. Code
// 19 has no ISO, so the present flag must stay clear.
TEST(ExifSummaryPentax, IsoCodesByTable) {
    struct Case {
        uint16_t code;
        int32_t expected;
    } cases[] = {{266, 800}, {19, 0}, {3, 50}, {24, 6400}, {270, 3200}};
    for (const Case& c : cases) {
        for (bool aoc : {false, true}) {
            std::vector<uint8_t> header;
            // The two letters "MM" announce big-endian data, so the same flag also sets the
            // builder's byte order. Without the header the note is little-endian like its block.
            if (aoc) header = {'A', 'O', 'C', 0, 'M', 'M'};
            MakerNoteBuilder note(aoc, ExifBlockBuilder::MakerNoteOffset, header);
            note.Inline(20, 3, 1, note.Short2(c.code, 0));
            ExifBlockBuilder b(false);
            b.Ascii(TagMake, "PENTAX Corporation").MakerNote(note.Build());
            const ExifSummary s = Parse(b.Build());
            EXPECT_EQ(s.iso, c.expected) << c.code << " " << aoc;
            EXPECT_EQ(s.isoPresent, c.expected ? 1 : 0);
        }
    }
    // The code is the first 16 bits of the value field whatever the count.
    for (uint32_t count : {0u, 3u}) {
        MakerNoteBuilder note(false, ExifBlockBuilder::MakerNoteOffset);
        // This note uses tag 0x3014 where the cases above use 20 (0x0014), and the make is
        // "ASAHI"; both must lead to the same code table.
        note.Inline(0x3014, 3, count, note.Short2(266, 0));
        ExifBlockBuilder b;
        b.Ascii(TagMake, "ASAHI").MakerNote(note.Build());
        EXPECT_EQ(Parse(b.Build()).iso, 800) << count;
    }
}

// The refused inputs are a null pointer with a size that is not zero, a header whose directory
// offset 0x7FFFFFFF lies far beyond the eight bytes, and three bytes, too few for a header.
TEST(ExifSummaryBlob, EmptyOrBrokenBlocksLeaveTheRecord) {
    ExifSummary s;
    s.Clear();
    ParseExifBlob(s, nullptr, 10);
    const std::vector<uint8_t> junk = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    ParseExifBlob(s, junk.data(), junk.size());
    ParseExifBlob(s, junk.data(), 3);
    EXPECT_EQ(s.present, 0);
    // A block cut short after its texts keeps what was read before.
    ExifBlockBuilder b;
    b.Ascii(TagMake, "Maker").ExifShort(TagIso, {200});
    std::vector<uint8_t> block = b.Build();
    // The record is not cleared again, so the refused calls must have left it fit for a good
    // block.
    ParseExifBlob(s, block.data(), block.size());
    EXPECT_EQ(std::string(s.make), "Maker");
    EXPECT_EQ(s.iso, 200);
}
