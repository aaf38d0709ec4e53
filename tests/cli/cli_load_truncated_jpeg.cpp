// DovrinCL given a JPEG that was cut short reports it as unreadable, exits
// with 2 and writes nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/CliTestSupport.h"
#include "support/NoisyImages.h"

namespace {

TEST(LoadTruncatedJpeg, CutInputIsAnErrorAndWritesNothing)
{
    clitest::TempFolder folder;
    clitest::WriteJpeg(folder / "whole.jpg", clitest::AddNoise(clitest::CleanPicture(384, 256), 10.0, 4), 95);
    const std::string whole = clitest::ReadFile(folder / "whole.jpg");
    clitest::WriteFile(folder / "in/cut.jpg", whole.substr(0, whole.size() / 2));
    const clitest::RunResult run =
        clitest::RunProgram(DOVRINCL_PATH, {"-ap", "-f=png", "-o=out", "in/cut.jpg"}, folder.Path(),
                            {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.out.find("Processing in/cut.jpg...\n"
                           "  ERROR: \n"
                           "    Dovrin tried to load image from file:\n"
                           "     in/cut.jpg.\n"
                           "    Specified file could not be read as JPEG.\n"
                           "!!! Failed !!!\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nFiltered: 0, errors: 1, warnings: 0\n"), std::string::npos) << run.out;
    EXPECT_FALSE(clitest::FileExists(folder / "out/cut_filtered.png"));
    // The output folder may have been made; nothing is in it.
    EXPECT_TRUE(!std::filesystem::exists(folder / "out") || std::filesystem::is_empty(folder / "out"));
}

} // namespace
