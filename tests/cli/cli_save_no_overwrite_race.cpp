// Two DovrinCL runs saving different images to one output name at the same
// time: without overwriting exactly one of them saves, the other reports
// that the file exists, and the file is the image of the run that saved.

#include <gtest/gtest.h>

#include "support/CliTestSupport.h"
#include "support/NoisyImages.h"

namespace {

using clitest::TempFolder;

TEST(SaveNoOverwriteRace, TwoRunsToOneOutputNameKeepOneWholeResult)
{
    TempFolder folder;
    // Told apart by their widths; close in size, so both runs reach their
    // save at about the same time.
    clitest::WritePng(folder / "a/img.png", clitest::AddNoise(clitest::CleanPicture(384, 256), 10.0, 1));
    clitest::WritePng(folder / "b/img.png", clitest::AddNoise(clitest::CleanPicture(416, 256), 10.0, 2));
    clitest::WriteFile(folder / "config/.keep", "");
    const std::string program = DOVRINCL_PATH;
    const std::string run = "\"" + program + "\" -ap -f=png -o=out -ow-";
    // Both runs start together; each one's console output and exit code go
    // to files of its own.
    const std::string script = "(" + run + " a/img.png > a.out 2>&1; echo $? > a.rc) & (" + run +
                               " b/img.png > b.out 2>&1; echo $? > b.rc) & wait";
    const clitest::RunResult shell =
        clitest::RunProgram("/bin/sh", {"-c", script}, folder.Path(),
                            {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
    ASSERT_EQ(shell.exitCode, 0) << shell.err;

    const std::string outs[2] = {clitest::ReadFile(folder / "a.out"), clitest::ReadFile(folder / "b.out")};
    const std::string codes[2] = {clitest::ReadFile(folder / "a.rc"), clitest::ReadFile(folder / "b.rc")};
    const int winner = outs[0].find("*** OK ***") != std::string::npos ? 0 : 1;
    const int loser = 1 - winner;
    EXPECT_NE(outs[winner].find("*** OK ***"), std::string::npos) << outs[0] << outs[1];
    EXPECT_EQ(outs[loser].find("*** OK ***"), std::string::npos) << outs[loser];
    EXPECT_EQ(codes[winner], "0\n") << outs[winner];
    EXPECT_EQ(codes[loser], "2\n") << outs[loser];
    EXPECT_NE(outs[loser].find("Specified file already exists on the hard drive."), std::string::npos)
        << outs[loser];

    const clitest::LoadedImage kept = clitest::LoadImage(folder / "out/img_filtered.png");
    ASSERT_EQ(kept.code, 0);
    EXPECT_EQ(kept.width, winner == 0 ? 384 : 416);
    EXPECT_EQ(kept.height, 256);
}

} // namespace
