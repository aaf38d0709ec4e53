// Building device noise profiles from calibration-target shots: where each
// profile goes and what it is called, and DovrinCL -apt end to end.

#include <gtest/gtest.h>

#include "CommandLineOptions.h"
#include "ProfileDestination.h"
#include "support/CliTestSupport.h"

namespace {

using clitest::TempFolder;
using clitest::WriteFile;
using Dovrin::CommandLineOptions;

TEST(ProfileDestination, MirrorsTheInputTreeUnderTheDestination)
{
    CommandLineOptions o;
    o.targetMode = true;
    o.profileDestination = 2;
    o.profileFolder = "prof";
    o.targetInputRoot = "shots";
    EXPECT_EQ(Dovrin::ProfileFolderFor("shots/a/b/t.png", o), "prof/a/b");
    EXPECT_EQ(Dovrin::ProfileFolderFor("shots/t.png", o), "prof/");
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
    EXPECT_EQ(Dovrin::ProfileFolderFor("shots/a/t.png", o), "shots/a");
    EXPECT_EQ(Dovrin::ProfileFolderFor("t.png", o), "");
}

TEST(ProfileDestination, FileNamesFromExifOrTheImage)
{
    TempFolder folder;
    const std::string dir = folder.Path();
    EXPECT_EQ(Dovrin::ProfileFilePath(dir, "IMG.tif", false, ""), dir + "/IMG.tif.dnp");
    EXPECT_EQ(Dovrin::ProfileFilePath("", "IMG.tif", false, ""), "IMG.tif.dnp");
    EXPECT_EQ(Dovrin::ProfileFilePath(dir, "IMG_1.JPG", true, "Cam (ISO400)"), dir + "/Cam (ISO400).dnp");
    WriteFile(dir + "/Cam (ISO400).dnp", "taken");
    EXPECT_EQ(Dovrin::ProfileFilePath(dir + "/", "IMG_2.JPG", true, "Cam (ISO400)"),
              dir + "/Cam (ISO400).IMG_2.JPG.dnp");
}

} // namespace
