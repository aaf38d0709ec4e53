// Output formats of the filtering run: JPEG quality, PNG compression level
// and bit depth, TIFF bit depths, EXIF kept or dropped, file times kept.

#include <gtest/gtest.h>

#include "support/CliTestSupport.h"
#include "support/NoisyImages.h"

namespace {

using clitest::LoadedImage;
using clitest::TempFolder;

// Runs DovrinCL with different output switches and inspects the files it saves. The fixture
// prepares one dated JPEG with EXIF data, and Filter runs the program on it and loads the result,
// leaving each test to check what its switches should change. Calls within a test name different
// output folders, so their results can be compared afterwards. In a loaded image bitDepth is a
// code: 0 for 8 bits, 1 for 16 and 2 for 32. The last test does without the fixture, as it needs
// 16-bit sources.
class OutputFormats : public ::testing::Test {
protected:
    static constexpr long long SourceTime = 1000000000; // 2001-09-09

    void SetUp() override
    {
        // A noisy shot of a camera with EXIF data, dated long ago.
        const clitest::RgbImage noisy = clitest::AddNoise(clitest::CleanPicture(384, 256), 10.0, 17);
        clitest::WriteJpeg(folder / "shot.jpg", noisy, 95, clitest::ExifTiffBytes({"Acme", "Cam 7", 400}));
        // The time is set after the file is written, since writing would replace it with the
        // current time.
        clitest::SetFileTime(folder / "shot.jpg", SourceTime);
    }

    // Filters shot.jpg with Auto Profile and the switches into the folder
    // `out`; returns the loaded output.
    LoadedImage Filter(const std::string& out, const std::vector<std::string>& switches,
                       const std::string& extension)
    {
        std::vector<std::string> arguments = {"-ap", "-o=" + out};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        arguments.push_back("shot.jpg");
        const clitest::RunResult run =
            clitest::RunProgram(DOVRINCL_PATH, arguments, folder.Path(),
                                {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
        // These checks are EXPECT and not ASSERT because a fatal assertion returns without a
        // value, which a function with a result can't do. After a failure the caller still
        // receives the image and goes on.
        EXPECT_EQ(run.exitCode, 0) << run.out;
        const LoadedImage image = clitest::LoadImage(OutputPath(out, extension));
        EXPECT_EQ(image.code, 0) << OutputPath(out, extension);
        EXPECT_EQ(image.width, 384);
        EXPECT_EQ(image.height, 256);
        return image;
    }

    std::string OutputPath(const std::string& out, const std::string& extension) const
    {
        return folder / (out + "/shot_filtered." + extension);
    }

    size_t FileSize(const std::string& path) const { return clitest::ReadFile(path).size(); }

    TempFolder folder;
};

TEST_F(OutputFormats, JpegQualityExifAndFileTimes)
{
    const LoadedImage kept = Filter("high", {"-f=jpg", "-q=98", "-e+", "-pt+"}, "jpg");
    EXPECT_EQ(kept.bitDepth, 0);
    EXPECT_TRUE(kept.exifPresent);
    EXPECT_EQ(kept.model, "Cam 7");
    EXPECT_EQ(kept.iso, 400);
    EXPECT_EQ(clitest::FileModifyTime(OutputPath("high", "jpg")), SourceTime);

    // The extension passed to Filter is the one the program writes, not the word in the switch:
    // -f=jpeg also saves a .jpg file.
    const LoadedImage dropped = Filter("low", {"-f=jpeg", "-q=60", "-e-", "-pt-"}, "jpg");
    EXPECT_FALSE(dropped.exifPresent);
    EXPECT_NE(clitest::FileModifyTime(OutputPath("low", "jpg")), SourceTime);
    EXPECT_GT(FileSize(OutputPath("high", "jpg")), FileSize(OutputPath("low", "jpg")));
}

TEST_F(OutputFormats, PngLevelsAndBitDepths)
{
    const LoadedImage stored = Filter("c0", {"-f=png", "-c=0"}, "png");
    EXPECT_EQ(stored.bitDepth, 0);
    Filter("c9", {"-f=png", "-c=9"}, "png");
    // PNG compression is lossless, so the level shows in the file size and not in the pixels.
    EXPECT_GT(FileSize(OutputPath("c0", "png")), FileSize(OutputPath("c9", "png")));
    const LoadedImage wide = Filter("p16", {"-f=png", "-b=16"}, "png");
    EXPECT_EQ(wide.bitDepth, 1);
    // The same picture at both depths.
    EXPECT_LT(clitest::RmsDifference(stored.rgb8, wide.rgb8), 1.0);
}

TEST_F(OutputFormats, TiffAtEveryBitDepth)
{
    struct Case {
        const char* out;
        const char* depth;
        int loaded;
    };
    // The "tm" row matches the input, and the source is a JPEG with 8 bits per channel, hence code
    // 0.
    const Case cases[] = {{"t8", "-b=8", 0}, {"t16", "-b=16", 1}, {"t32", "-b=32", 2}, {"tm", "-b=m", 0}};
    for (const Case& c : cases) {
        const LoadedImage image = Filter(c.out, {"-f=tif", c.depth}, "tif");
        EXPECT_EQ(image.bitDepth, c.loaded) << c.depth;
    }
}

TEST(SourceDepth, MatchInputKeepsSixteenBitsAndGreyStaysGrey)
{
    TempFolder folder;
    const clitest::RgbImage clean = clitest::CleanPicture(384, 256);
    const clitest::RgbImage noisy = clitest::AddNoise(clean, 10.0, 23);
    clitest::WritePng16(folder / "deep.png", noisy, false);
    clitest::WritePng16(folder / "grey.png", noisy, true);
    const clitest::RunResult run =
        clitest::RunProgram(DOVRINCL_PATH, {"-ap", "-f=tif", "-b=m", "deep.png", "grey.png"}, folder.Path(),
                            {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
    // A warning is tolerated for either image, so the text below is matched only up to the error
    // count.
    EXPECT_LE(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("Filtered: 2, errors: 0"), std::string::npos) << run.out;
    const LoadedImage deep = clitest::LoadImage(folder / "deep_filtered.tif");
    ASSERT_EQ(deep.code, 0);
    EXPECT_EQ(deep.bitDepth, 1);
    EXPECT_LT(clitest::RmsDifference(deep.rgb8, clean), 0.5 * clitest::RmsDifference(noisy, clean));
    const LoadedImage grey = clitest::LoadImage(folder / "grey_filtered.tif");
    ASSERT_EQ(grey.code, 0);
    EXPECT_EQ(grey.bitDepth, 1);
    // The grey image is loaded as RGB, so grey means three equal bytes per pixel. The index steps
    // by 3 and is a byte offset: 300 is pixel 100. ASSERT stops at the first mismatch instead of
    // reporting thousands.
    for (size_t i = 0; i < grey.rgb8.rgb.size(); i += 3)
        ASSERT_TRUE(grey.rgb8.rgb[i] == grey.rgb8.rgb[i + 1] && grey.rgb8.rgb[i] == grey.rgb8.rgb[i + 2]) << i;
}

} // namespace
