// Building device noise profiles from calibration-target shots: where each
// profile goes and what it is called, and DovrinCL -apt end to end.

#include <gtest/gtest.h>

#include "CommandLineOptions.h"
#include "ConsoleOutput.h"
#include "ProfileDestination.h"
#include "core/files/FolderScan.h"
#include "core/imagefiles/ImageIO.h"
#include "core/text/ProfileNames.h"
#include "noise/profile/NoiseProfile.h"
#include "support/CliTestSupport.h"
#include "support/NoisyImages.h"

namespace {

using clitest::TempFolder;
using clitest::WriteFile;
using Dovrin::CommandLineOptions;

TEST(ProfileDestination, MirrorsTheInputTreeUnderTheDestination)
{
    CommandLineOptions o;
    o.targetMode = true;
    // Kind 2 puts profiles under profileFolder; kind 1, further down, puts them beside the image.
    o.profileDestination = 2;
    o.profileFolder = "prof";
    o.targetInputRoot = "shots";
    // The input root is cut off the image's folder and the rest is appended to the destination:
    // shots/a/b without shots leaves a/b, giving prof/a/b. With nothing left, as in the next
    // check, the result is the destination with a trailing slash.
    EXPECT_EQ(Dovrin::ProfileFolderFor("shots/a/b/t.png", o), "prof/a/b");
    EXPECT_EQ(Dovrin::ProfileFolderFor("shots/t.png", o), "prof/");
    // Trailing slashes on the root and the destination must not lead to a doubled slash or a lost
    // folder level.
    o.targetInputRoot = "shots/";
    o.profileFolder = "/abs/prof/";
    EXPECT_EQ(Dovrin::ProfileFolderFor("shots/a/t.png", o), "/abs/prof/a");
    // A single image given with its folder: the profile lands in the
    // destination itself.
    o.targetInputRoot = "shots/a";
    EXPECT_EQ(Dovrin::ProfileFolderFor("shots/a/t.png", o), "/abs/prof/");
    // A single image without folder part.
    o.targetInputRoot = "";
    EXPECT_EQ(Dovrin::ProfileFolderFor("t.png", o), "/abs/prof/");
    // A look-alike prefix is not the input folder.
    o.targetInputRoot = "shots";
    EXPECT_EQ(Dovrin::ProfileFolderFor("shotsX/t.png", o), "/abs/prof/");

    o.profileDestination = 1;
    // The destination and the root are still set from above and must have no influence in this
    // mode.
    EXPECT_EQ(Dovrin::ProfileFolderFor("shots/a/t.png", o), "shots/a");
    EXPECT_EQ(Dovrin::ProfileFolderFor("t.png", o), "");
}

TEST(ProfileDestination, FileNamesFromExifOrTheImage)
{
    TempFolder folder;
    const std::string dir = folder.Path();
    // Without a name from EXIF the image's whole file name is kept, extension included, so IMG.tif
    // and IMG.jpg in one folder would get different profiles.
    EXPECT_EQ(Dovrin::ProfileFilePath(dir, "IMG.tif", false, ""), dir + "/IMG.tif.dnp");
    EXPECT_EQ(Dovrin::ProfileFilePath("", "IMG.tif", false, ""), "IMG.tif.dnp");
    // Has to come before the file is written below: the plain camera name is used only while no
    // such file exists.
    EXPECT_EQ(Dovrin::ProfileFilePath(dir, "IMG_1.JPG", true, "Cam (ISO400)"), dir + "/Cam (ISO400).dnp");
    WriteFile(dir + "/Cam (ISO400).dnp", "taken");
    // The name is taken now, so the image's file name is put between the camera name and .dnp
    // instead of replacing the earlier profile.
    EXPECT_EQ(Dovrin::ProfileFilePath(dir + "/", "IMG_2.JPG", true, "Cam (ISO400)"),
              dir + "/Cam (ISO400).IMG_2.JPG.dnp");
}

// Runs DovrinCL inside the temporary folder. These tests write no preferences there, so the
// results depend on the arguments alone.
clitest::RunResult RunCli(const TempFolder& folder, const std::vector<std::string>& arguments)
{
    return clitest::RunProgram(DOVRINCL_PATH, arguments, folder.Path(),
                               {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
}

// Loads a saved profile; the load code, 0 on success.
int LoadProfile(const std::string& path, NoiseProfile& profile)
{
    // Filled in by Load. A profile just written by the program must not ask for a rebuild; the
    // returned code is left for the caller to check.
    bool needsRebuild = false;
    const int code = profile.Load(path.c_str(), needsRebuild);
    EXPECT_FALSE(needsRebuild);
    return code;
}

// A shot of the target. The search in calibration-target mode looks for
// areas of 18 % of the image width, at least 128 pixels: images narrower
// than about 712 pixels find none.
clitest::RgbImage Target(int width, int height, unsigned seed)
{
    return clitest::AddNoise(clitest::CleanPicture(width, height), 9.0, seed);
}

TEST(TargetRun, NestedShotGetsItsProfileUnderTheDestination)
{
    TempFolder folder;
    // 18 % of 720 pixels is 129.6, just above the minimum of 128, so the picture stays small but
    // areas can still be found.
    clitest::WritePng(folder / "shots/sub/t.png", Target(720, 256, 21));
    const clitest::RunResult run = RunCli(folder, {"-apt", "-sp=prof", "shots"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Found image(s) to build profiles: 1\n"
                           "Save profiles to:             prof\n"
                           "Input folder:                 shots\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Building profile for shots/sub/t.png...\n*** OK ***\n\n"
                           "\nProfiles built: 1, errors: 0, warnings: 0\n"),
              std::string::npos)
        << run.out;
    NoiseProfile profile;
    // Neither prof nor prof/sub exists before the run, so the program has to create both levels.
    // The shot carries no EXIF, hence the profile is named after the image.
    ASSERT_EQ(LoadProfile(folder / "prof/sub/t.png.dnp", profile), 0);
    EXPECT_EQ(profile.hasProfile, 1);
    EXPECT_EQ(profile.hasSample, 1);
    EXPECT_TRUE(profile.exif.Empty());
    EXPECT_NE(profile.sourceFingerprint, 0u);
}

TEST(TargetRun, TooSmallShotIsAnErrorAndBuildsNothing)
{
    TempFolder folder;
    // The width is one pixel below the smallest search area of 128, so no area fits whatever the
    // height is.
    clitest::WritePng(folder / "small.png", Target(127, 300, 4));
    const clitest::RunResult run = RunCli(folder, {"-apt", "-spi", "small.png"});
    EXPECT_EQ(run.exitCode, 2);
    // The whole output is compared except for the line starting with "Using ", which is copied
    // from the output itself, so its wording is not checked. The line must be there, though:
    // without it substr gets npos and throws, which fails the test.
    EXPECT_EQ(run.out, Dovrin::BannerText() +
                           "Found image(s) to build profiles: 1\n"
                           "Save profiles to:             Folder(s) of the input images\n" +
                           run.out.substr(run.out.find("Using ")).substr(0, run.out.substr(run.out.find("Using ")).find('\n') + 1) +
                           "\n"
                           "Building profile for small.png...\n"
                           "  ERROR: \n"
                           "    Image is too small to find a uniform area automatically.\n"
                           "    Please prepare a larger photo or scan.\n"
                           "!!! Failed !!!\n\n"
                           "\n"
                           "Profiles built: 0, errors: 1, warnings: 0\n");
    EXPECT_FALSE(clitest::FileExists(folder / "small.png.dnp"));
}

TEST(TargetRun, ShotsWithExifAreNamedAfterTheCamera)
{
    TempFolder folder;
    const std::vector<uint8_t> exif = clitest::ExifTiffBytes({"Acme", "Cam 7", 400});
    // Both shots carry the same EXIF data, so their profiles compete for one name in one folder.
    clitest::WriteJpeg(folder / "shots/a.jpg", Target(720, 256, 31), 95, exif);
    clitest::WriteJpeg(folder / "shots/b.jpg", Target(720, 256, 32), 95, exif);
    Dovrin::ImageIO shot;
    ASSERT_EQ(shot.Load((folder / "shots/a.jpg").c_str(), false, true).code, 0);
    ASSERT_TRUE(shot.exif.present);
    // The expected name is computed from the saved image with the program's own function rather
    // than spelled out. The check below makes sure that it really holds the camera model.
    const std::string name = Dovrin::ProposeProfileName(shot.exif, true, -1);
    ASSERT_NE(name.find("Cam 7"), std::string::npos);

    const clitest::RunResult run = RunCli(folder, {"-apt", "-spi", "shots"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    NoiseProfile first, second;
    ASSERT_EQ(LoadProfile(folder / ("shots/" + name + ".dnp"), first), 0);
    // a.jpg is built first and takes the plain name; b.jpg then finds it in use and gets its own
    // file name added, as in FileNamesFromExifOrTheImage.
    ASSERT_EQ(LoadProfile(folder / ("shots/" + name + ".b.jpg.dnp"), second), 0);
    EXPECT_FALSE(first.exif.Empty());
    EXPECT_STREQ(first.deviceName, "Acme Cam 7");
    EXPECT_NE(std::string(first.exifText).find("400"), std::string::npos);
}

TEST(TargetRun, ExifTooLargeForAProfileIsLeftOut)
{
    TempFolder folder;
    // An image description larger than a profile's EXIF block: the EXIF
    // writer gives up on it with an exception.
    clitest::WriteTiff(folder / "big.tif", Target(720, 256, 41), {"Acme", "Cam 7", 0}, 800000);
    {
        Dovrin::ImageIO shot;
        ASSERT_EQ(shot.Load((folder / "big.tif").c_str(), false, true).code, 0);
        // The block holds 786432 bytes, while the description alone takes 800000. This part
        // confirms that writing such EXIF really throws, as otherwise the run below would prove
        // nothing.
        std::vector<uint8_t> buffer(786432);
        EXPECT_ANY_THROW(shot.WriteExif(buffer.data(), static_cast<uint32_t>(buffer.size())));
    }
    const clitest::RunResult run = RunCli(folder, {"-apt", "-spi", "big.tif"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Building profile for big.tif...\n*** OK ***\n\n"), std::string::npos) << run.out;
    std::vector<std::string> built;
    // The profile is searched by pattern, so the test does not depend on whether it is named after
    // the camera or the image.
    FindFiles(built, folder.Path(), "*.dnp", false);
    // Stops the test unless there is exactly one profile, as built[0] is read next.
    ASSERT_EQ(built.size(), 1u) << run.out;
    NoiseProfile profile;
    ASSERT_EQ(LoadProfile(built[0], profile), 0);
    EXPECT_EQ(profile.hasProfile, 1);
    // The profile itself is complete; only the EXIF block is missing from it.
    EXPECT_TRUE(profile.exif.Empty());
}

} // namespace
