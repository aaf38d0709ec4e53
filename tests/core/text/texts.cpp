// User texts of image loading and saving, preset and profile files, EXIF
// descriptions and proposed profile names, checked byte for byte.
#include "core/exif/ExifTexts.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "core/text/PresetProfileMessages.h"
#include "core/text/ProfileNames.h"
#include "core/text/TextRoutines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Dovrin;

namespace {

// An error code and the exact reason text expected for it. Codes missing from a table are expected
// to give no reason.
struct CodeText {
    int code;
    const char* text;
};

// Codes 0, 8, 10 and 11 have no entry, and the load test walks through them as well as 14 to 20.
// The comparison is byte for byte, so blanks before line breaks count.
const CodeText LoadReasons[] = {
    {1, "Specified file does not exist on the hard drive."},
    {2, "Specified file is used by another application."},
    {3, "Specified file could not be read as JPEG."},
    {4, "Specified file could not be read as bitmap. \n\nNote: only 8-bit grascale or 24/32-bit RGB Windows 3.1 bitmaps can be opened."},
    {5, "Specified file could not be read as TIFF. \n\nNote: only 8/16/32-bit RGB or grayscale TIFFs can be opened."},
    {6, "Specified TIFF file is encoded with a compression scheme\nnot supported by Dovrin. \n\nPlease re-save the image as an uncompressed TIFF and then\nopen it with Dovrin."},
    {7, "Specified TIFF file contains several layers. \n\nPlease re-save the image as a single-layer TIFF to process it in\nthe standalone version of Dovrin or use the plug-in version of\nDovrin to apply filtration to one selected layer."},
    {9, "Specified TIFF file has an incorrect bitdepth \n(a probable reason for this error is that an alpha channel is present in the file)."},
    {12, "Specified file type is not recognized. The file should be a JPEG, TIFF or PNG."},
    {13, "Image loading was terminated by user."},
};

// Save codes are numbered apart from load codes: 6 means an existing file here and an unsupported
// compression above. Codes 0, 7 and 9 have no reason.
const CodeText SaveReasons[] = {
    {1, "Specified file does not exist on the hard drive."},
    {2, "Cannot write to specified file because it is used by another application."},
    {3, "Bad file name specified."},
    {4, "Image is not ready to be saved."},
    {5, "Error during saving image to the hard drive.\n\nPlease check whether there is enough free space on the hard drive."},
    {6, "Specified file already exists on the hard drive.\nDovrin has NOT overwritten it (according to settings in Preferences)."},
    {8, "Specified file type is not recognized. The file should be a JPEG, TIFF or PNG."},
    {10, "The file is an input image of a task.\nDovrin has NOT overwritten it."},
};

// One code with two wordings, since presets and profiles share their code numbers but not all
// their texts.
struct CodeTexts {
    int code;
    const char* preset;
    const char* profile;
};

const CodeTexts FileSaveReasons[] = {
    {1, "Cannot write to specified file because it is used by another application.", "Cannot write to specified file because it is used by another application."},
    {2, "Error during saving preset to the hard drive.", "Error during saving profile to the hard drive."},
};

// Code 6 has a text for profiles only. The empty preset entry makes the test expect the bare
// heading there.
const CodeTexts FileLoadReasons[] = {
    {1, "Specified file does not exist on the hard drive.", "Specified file does not exist on the hard drive."},
    {2, "File reading error or format error.", "File reading error or format error."},
    {3, "Specified file is not valid preset file.", "Specified file is not valid device noise profile file."},
    {4, "Specified file contains a preset saved by an older version of Dovrin.\nIt cannot be used with this version of the software.", "Specified file contains a device noise profile built with \nan older version of Dovrin.\nIt cannot be used with this version of the software."},
    {5, "Specified file contains a preset saved by a newer version of Dovrin.\nIt cannot be used with this version of the software.", "Specified file contains a device noise profile built with \na newer version of Dovrin.\nIt cannot be used with this version of the software."},
    {6, "", "Dovrin tried to load and automatically re-build a device noise profile\nbuilt with an older version of the software.\n\nRe-building this profile is impossible because it does not contain\na noise sample necessary for noise analysis."},
};

// Returns an empty string, not null, for an unlisted code, so callers can build a std::string from
// the result directly.
const char* Reason(const CodeText* table, size_t n, int code) {
    for (size_t i = 0; i < n; ++i)
        if (table[i].code == code) return table[i].text;
    return "";
}

// A camera summary with blanks around make and model, and with a slash and a colon in the model.
// The tests can thus tell trimming, which both descriptions and profile names do, from character
// replacement, which only profile names do.
ExifSummary Camera() {
    ExifSummary s;
    s.Clear();
    s.present = 1;
    std::strcpy(s.make, "  Acme ");
    std::strcpy(s.model, " Shooter 5/D:x  ");
    s.hasExifDirectory = 1;
    return s;
}

}  // namespace

// Checks each code with and without a file name. The heading appears only with a name, so an empty
// name leaves the reason alone, and an unlisted code with an empty name gives an empty string.
TEST(ImageMessages, LoadTextsByCode) {
    const std::string head = "Dovrin tried to load image from file:\n photos/a.jpg.\n\n";
    for (int code = 0; code <= 20; ++code) {
        const std::string reason = Reason(LoadReasons, sizeof(LoadReasons) / sizeof(LoadReasons[0]), code);
        EXPECT_EQ(ImageLoadErrorText("photos/a.jpg", code, nullptr), head + reason) << code;
        EXPECT_EQ(ImageLoadErrorText("", code, nullptr), reason) << code;
    }
    EXPECT_EQ(ImageLoadErrorText("photos/a.jpg", 13, nullptr),
              "Dovrin tried to load image from file:\n photos/a.jpg.\n\nImage loading was terminated by user.");
    // Code 0 carries a message through; other codes ignore it.
    EXPECT_EQ(ImageLoadErrorText("x.tif", 0, "bad EXIF"),
              "Dovrin tried to load image from file:\n x.tif.\n\nSpecified file has the following problem:\n\n bad "
              "EXIF\n\nThis problem may disable EXIF-related functions of Dovrin on this image.");
    EXPECT_EQ(ImageLoadErrorText("", 0, nullptr), "");
    EXPECT_EQ(ImageLoadErrorText("x.png", 11, "ignored"), "Dovrin tried to load image from file:\n x.png.\n\n");
}

TEST(ImageMessages, SaveTextsByCode) {
    // Unlike the load heading, this one has no blank before the path.
    const std::string head = "Dovrin tried to save image to file:\nout/b.tif.\n\n";
    for (int code = 0; code <= 20; ++code) {
        const std::string reason = Reason(SaveReasons, sizeof(SaveReasons) / sizeof(SaveReasons[0]), code);
        // The message is passed with every code, 0 included, and must not show up in any result;
        // for loading, code 0 does use it.
        EXPECT_EQ(ImageSaveErrorText("out/b.tif", code, "never used"), head + reason) << code;
        EXPECT_EQ(ImageSaveErrorText("", code, nullptr), reason) << code;
    }
    EXPECT_EQ(ImageSaveErrorText("out/b.tif", 9, nullptr), head);
}

TEST(FileMessages, PresetAndProfileTextsByCode) {
    const std::string presetSave = "Dovrin tried to save filter preset to file:\n/p/f.dfp.\n\n";
    const std::string profileSave = "Dovrin tried to save device noise profile to file:\n/p/f.dnp.\n\n";
    const std::string presetLoad = "Dovrin tried to load filter preset from file:\n /p/f.dfp.\n\n";
    const std::string profileLoad = "Dovrin tried to load device noise profile from file:\n /p/f.dnp.\n\n";
    for (int code = 0; code <= 8; ++code) {
        // Fresh for each code, so a code without a table entry keeps empty reasons and only the
        // heading is expected. In the loops below the comma operator puts both assignments under
        // the one condition.
        std::string ps, fs, pl, fl;
        for (const CodeTexts& r : FileSaveReasons)
            if (r.code == code) ps = r.preset, fs = r.profile;
        for (const CodeTexts& r : FileLoadReasons)
            if (r.code == code) pl = r.preset, fl = r.profile;
        EXPECT_EQ(PresetSaveErrorText("/p/f.dfp", code), presetSave + ps) << code;
        EXPECT_EQ(ProfileSaveErrorText("/p/f.dnp", code), profileSave + fs) << code;
        EXPECT_EQ(PresetLoadErrorText("/p/f.dfp", code), presetLoad + pl) << code;
        EXPECT_EQ(ProfileLoadErrorText("/p/f.dnp", code), profileLoad + fl) << code;
        EXPECT_EQ(PresetLoadErrorText("", code), pl) << code;
        EXPECT_EQ(ProfileSaveErrorText("", code), fs) << code;
    }
    EXPECT_EQ(PresetLoadErrorText("/p/f.dfp", 6), presetLoad);
    EXPECT_EQ(PresetSaveErrorText("/p/f.dfp", 3), presetSave);
}

TEST(ExifTexts, ValueTexts) {
    ExifSummary s = Camera();
    // The value alone would read as a name, since 0 means Normal, so the presence flag decides
    // whether there is a text at all.
    EXPECT_EQ(SharpnessText(s), "");
    s.sharpnessPresent = 1;
    // Values 128 to 137 carry a digit offset by 128: 131 gives 131 - 128 = 3. Just past that
    // range, 138 is printed as it is, and so is -1.
    const std::pair<int, const char*> sharpness[] = {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}, {3, "None"},
                                                     {128, "0"},    {131, "3"},  {137, "9"},  {138, "138"},
                                                     {-1, "-1"}};
    for (const auto& c : sharpness) {
        s.sharpness = c.first;
        EXPECT_EQ(SharpnessText(s), c.second) << c.first;
    }
    EXPECT_EQ(HighIsoNRText(s), "");
    s.highIsoNoiseReductionPresent = 1;
    const std::pair<int, const char*> nr[] = {{0, "Off"}, {2, "Low"}, {4, "Normal"}, {6, "High"}, {5, "5"}};
    for (const auto& c : nr) {
        s.highIsoNoiseReduction = c.first;
        EXPECT_EQ(HighIsoNRText(s), c.second);
    }
    // The light source text is asked for without setting its presence flag, unlike the two texts
    // above. A value without a name, such as 9, is shown as a code.
    const std::pair<int, const char*> light[] = {
        {0, "Default"},           {1, "Daylight"},          {2, "Fluorescent"}, {3, "Tungsten"},
        {17, "Standard light A"}, {18, "Standard light B"}, {19, "Standard light C"},
        {20, "D55"},              {21, "D65"},              {22, "D75"},        {9, "code(9)"}};
    for (const auto& c : light) {
        s.lightSource = c.first;
        EXPECT_EQ(LightSourceText(s), c.second);
    }
    EXPECT_EQ(CompressionText(1), "1 bit/pixel");
    EXPECT_EQ(CompressionText(2), "2 bits/pixel");
    // 255 is a marker and not a bit count, so it gets a word of its own.
    EXPECT_EQ(CompressionText(255), "Uncompressed");
    // Short times are written as a fraction from the reciprocal: 1 / 0.004 = 250. Half a second
    // stays decimal. The reciprocal of 1e-30 is far beyond a 32-bit integer and is held at
    // 2147483647.
    EXPECT_EQ(ExposureTimeText(0.004f), "1/250 sec");
    EXPECT_EQ(ExposureTimeText(0.5f), "0.50 sec");
    EXPECT_EQ(ExposureTimeText(1e-30f), "1/2147483647 sec");
}

// Sets every fact that the details can show, then compares the three styles. The full style is the
// details with separate maker and model lines in front, which is why one expected string serves
// both.
TEST(ExifTexts, DescribeStyles) {
    ExifSummary s = Camera();
    std::strcpy(s.software, " Firmware 1.1 ");
    s.iso = 800;
    s.isoPresent = 1;
    s.exposureIndex = 640;
    s.exposureIndexPresent = 1;
    s.compressedBitsPerPixel = 2;
    s.compressedBitsPerPixelPresent = 1;
    s.sharpness = 1;
    s.sharpnessPresent = 1;
    s.highIsoNoiseReduction = 4;
    s.highIsoNoiseReductionPresent = 1;
    s.exposureTime = 0.004f;
    s.exposureTimePresent = 1;
    s.lightSource = 21;
    s.lightSourcePresent = 1;
    const std::string details =
        "Software: Firmware 1.1\nISO level: 800\nExposure Index: 640\nCompression: 2 bits/pixel\nSharpness: "
        "Soft\nHigh ISO NR: Normal\nExposure time: 1/250 sec\nWhite balance: D65";
    // Outer blanks are trimmed, but the slash and colon stay; only profile names replace them.
    EXPECT_EQ(DescribeExif(s, ExifDescribeDevice), "Acme Shooter 5/D:x");
    EXPECT_EQ(DescribeExif(s, ExifDescribeDetails), details);
    EXPECT_EQ(DescribeExif(s, ExifDescribeFull), "Device maker: Acme\nDevice model: Shooter 5/D:x\n" + details);

    // Without camera data: the resolution, one line or two.
    ExifSummary scan;
    // Unlike Camera(), this summary has no make, no model and no EXIF directory flag, which leads
    // to the resolution text. Equal values share one line, while 300 and 150.5 need a line each.
    scan.Clear();
    scan.present = 1;
    scan.xResolution = 300;
    scan.yResolution = 300;
    EXPECT_EQ(DescribeExif(scan, ExifDescribeFull), "Resolution: 300.00 dpi");
    scan.yResolution = 150.5f;
    EXPECT_EQ(DescribeExif(scan, ExifDescribeDetails), "Resolution X: 300.00 dpi\nResolution Y: 150.50 dpi");
    // Nothing at all for a summary that is not present; no device line
    // without both make and model.
    scan.present = 0;
    EXPECT_EQ(DescribeExif(scan, ExifDescribeFull), "");
    ExifSummary makeOnly = Camera();
    makeOnly.model[0] = 0;
    EXPECT_EQ(DescribeExif(makeOnly, ExifDescribeDevice), "");
}

// The buffer versions have to cope with a source field that lacks a terminator and with a target
// that is too short. Targets are prefilled with z so that any byte left unwritten shows up.
TEST(ExifTexts, CharacterFieldsAreCutAndTerminated) {
    ExifSummary s = Camera();
    std::memset(s.make, 'M', sizeof(s.make));  // no terminator in the record
    std::strcpy(s.model, "Model With A Rather Long Name Indeed");
    char field[51];
    std::memset(field, 'z', sizeof(field));
    ExifDeviceText(s, field, sizeof(field));
    // The make counts as 32 characters and must not be read past its end. With the blank and the
    // 36 characters of the model the full text has 69, of which a 51-byte buffer takes 50 and a
    // terminator. The cut therefore falls after "Model With A Rath".
    const std::string expected = std::string(32, 'M') + " Model With A Rather Long Name Indeed";
    EXPECT_EQ(std::string(field), expected.substr(0, 50));
    EXPECT_EQ(field[50], 0);

    char details[501];
    std::memset(details, 'z', sizeof(details));
    s.iso = 100;
    s.isoPresent = 1;
    ExifDetailsText(s, details, sizeof(details));
    EXPECT_STREQ(details, "ISO level: 100");
    // The text takes 14 bytes, and everything from there to the end of the buffer has to be zero,
    // not just the first byte after it.
    for (size_t i = std::strlen(details); i < sizeof(details); ++i) ASSERT_EQ(details[i], 0);
    // With room for one byte, only the terminator fits.
    char one[1] = {'z'};
    ExifDetailsText(s, one, 1);
    EXPECT_EQ(one[0], 0);
}

TEST(ProfileNames, PlainAndDetailed) {
    ExifSummary s = Camera();
    // The slash becomes a hyphen and the colon a blank, and the make is left out. A quality of -1
    // means that there is none.
    EXPECT_EQ(ProposeProfileName(s, false, -1), "Shooter 5-D x");
    s.iso = 1600;
    s.isoPresent = 1;
    // The plain form adds the ISO value but ignores the quality number 7.
    EXPECT_EQ(ProposeProfileName(s, false, 7), "Shooter 5-D x ISO 1600");

    s.compressedBitsPerPixel = 4;
    s.compressedBitsPerPixelPresent = 1;
    s.sharpness = 131;
    s.sharpnessPresent = 1;
    s.highIsoNoiseReduction = 2;
    s.highIsoNoiseReductionPresent = 1;
    s.width = 4000;
    s.height = 3000;
    s.lightSource = 1;
    s.lightSourcePresent = 1;
    s.exposureTime = 0.004f;
    s.exposureTimePresent = 1;
    // The facts come in a fixed order inside the brackets. Sharpness 131 shows as 3, the exposure
    // time is spelled 1by250s so that no slash enters the name, and 42 is padded to Q042.
    EXPECT_EQ(ProposeProfileName(s, true, 42),
              "Shooter 5-D x (ISO1600; 4bpp; Sharp(3); HighIsoNR(Low); 4000x3000; WB Daylight; 1by250s; Q042)");
    s.sharpness = 0;
    s.exposureTime = 0.5f;
    // With the ISO flag off, the exposure index takes the first place in the list.
    s.isoPresent = 0;
    s.exposureIndex = 1250;
    s.exposureIndexPresent = 1;
    s.compressedBitsPerPixel = 255;
    EXPECT_EQ(ProposeProfileName(s, true, 100),
              "Shooter 5-D x (ExpIdx1250; Uncompressed; SharpNormal; HighIsoNR(Low); 4000x3000; WB Daylight; "
              "0.50s; Q100)");

    // Without camera data the resolution stands in for the size; the
    // quality number gets three digits.
    ExifSummary scan;
    scan.Clear();
    scan.present = 1;
    scan.xResolution = 300;
    scan.yResolution = 300;
    EXPECT_EQ(ProposeProfileName(scan, true, 7), "Unknown device (300.00dpi; Q007)");
    scan.yResolution = 600;
    // Differing resolutions are both named, and without a quality number the Q part goes too.
    EXPECT_EQ(ProposeProfileName(scan, true, -1), "Unknown device (X300.00dpi,Y600.00dpi)");
    // A camera summary with no facts at all keeps the bare name.
    ExifSummary bare = Camera();
    EXPECT_EQ(ProposeProfileName(bare, true, -1), "Shooter 5-D x");
    // A present value of 2 gives an empty name, although make and model are still filled in.
    bare.present = 2;
    EXPECT_EQ(ProposeProfileName(bare, true, -1), "");
}

TEST(ProfileNames, EveryForbiddenCharacter) {
    ExifSummary s = Camera();
    // Holds nine characters that may not stay in a name. Eight turn into blanks and the slash into
    // a hyphen.
    std::strcpy(s.model, "a<b>c:d\"e*f\\g|h?i/j");
    EXPECT_EQ(ProposeProfileName(s, false, -1), "a b c d e f g h i-j");
}

TEST(TextRoutines, SmallHelpers) {
    EXPECT_EQ(TrimBlanks("  a b  "), "a b");
    // Only spaces count as blanks: the leading tab stays while the trailing space goes.
    EXPECT_EQ(TrimBlanks("\ta "), "\ta");
    EXPECT_EQ(TrimBlanks("   "), "");
    EXPECT_EQ(IntToString(-42), "-42");
    EXPECT_EQ(FloatToString(0.25f), "0.25");
    EXPECT_EQ(FloatToString(1e20f), "1e+20");
    EXPECT_EQ(FloatToFixed(2, 72.009f), "72.01");
    // With no decimals the value is cut toward zero, so 72.9 gives 72 and -3.7 gives -3, whereas
    // two decimals round 72.009 up to 72.01.
    EXPECT_EQ(FloatToFixed(0, 72.9f), "72");
    EXPECT_EQ(FloatToFixed(0, -3.7f), "-3");
    EXPECT_EQ(FloatToFixed(0, 1e30f), "2147483647");
    // 3e38 has 39 digits before the point; the point and one decimal make 41, so the result must
    // not be squeezed into a short buffer.
    EXPECT_EQ(FloatToFixed(1, 3e38f).size(), 41u);

    std::string folder, name;
    // The split is at the last slash, which lands in neither part. The same two strings are reused
    // below, so a path without a folder also has to clear the old folder.
    SplitPath("/home/u/pic.jpg", folder, name);
    EXPECT_EQ(folder, "/home/u");
    EXPECT_EQ(name, "pic.jpg");
    SplitPath("pic.jpg", folder, name);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(name, "pic.jpg");
    SplitPath("dir/", folder, name);
    EXPECT_EQ(folder, "dir");
    EXPECT_EQ(name, "");
    EXPECT_EQ(RemoveTrailingSlash("/a/b/"), "/a/b");
    // Just one slash is taken off, even when two end the path.
    EXPECT_EQ(RemoveTrailingSlash("/a/b//"), "/a/b/");
    EXPECT_EQ(RemoveTrailingSlash(""), "");
}
