// The short usage and the long help of DovrinCL, checked against the expected
// texts in tests/cli/data.

#include <gtest/gtest.h>

#include "ConsoleOutput.h"
#include "support/CliTestSupport.h"

namespace {

using clitest::ReadFile;
using clitest::RunProgram;
using clitest::TempFolder;

// An empty text fails here under the file's name, apart from the comparison that follows. The
// check is not a fatal one, since gtest allows those only in functions that return void.
std::string Expected(const char* name)
{
    const std::string text = ReadFile(std::string(DOVRIN_SOURCE_DIR) + "/tests/cli/data/" + name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

// The folder is the child's working folder as well as its HOME, so relative file names on the
// command line land inside it.
clitest::RunResult RunCli(const TempFolder& folder, const std::vector<std::string>& arguments)
{
    // No preferences at all: help and usage must not depend on them.
    return RunProgram(DOVRINCL_PATH, arguments, folder.Path(),
                      {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
}

TEST(CliUsage, NoArgumentsPrintsShortUsage)
{
    TempFolder folder;
    const clitest::RunResult r = RunCli(folder, {});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Dovrin::BannerText() + Expected("usage.txt"));
    EXPECT_EQ(r.err, "");
}

TEST(CliUsage, HelpWinsOverErrorsAnywhereOnTheLine)
{
    TempFolder folder;
    const std::string help = Dovrin::BannerText() + Expected("help.txt");
    // The help switch stands first, last or in the middle, in several spellings. The output must
    // equal the help exactly, so no error message may come before or after it.
    const std::vector<std::vector<std::string>> lines = {
        {"-h", "--bogus"},
        {"--bogus", "missing.jpg", "--help"},
        {"-q=7", "-H"},
        {"-apt", "-f=gif", "--HELP", "-r", "-r"},
    };
    for (const auto& arguments : lines) {
        const clitest::RunResult r = RunCli(folder, arguments);
        EXPECT_EQ(r.exitCode, 0) << arguments[0];
        EXPECT_EQ(r.out, help) << arguments[0];
    }
}

TEST(CliUsage, EmptyArgumentIsNoUsageRequest)
{
    TempFolder folder;
    const clitest::RunResult r = RunCli(folder, {""});
    // An empty string still counts as an argument, so unlike the empty list above it leads to a
    // run without images, which ends with an error code.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("ERROR:   No images to process\n"), std::string::npos) << r.out;
}

TEST(CliUsage, LogReceivesBannerAndHelp)
{
    TempFolder folder;
    const clitest::RunResult r = RunCli(folder, {"-l=run.log", "-h"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(folder / "run.log"), Dovrin::BannerText() + Expected("help.txt"));
    // The console gets the banner once, not twice.
    EXPECT_EQ(r.out, Dovrin::BannerText() + Expected("help.txt"));
}

TEST(CliUsage, BannerNamesProgramVersionAndCopyright)
{
    const std::string& banner = Dovrin::BannerText();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(banner.rfind("DovrinCL ", 0), 0u);
    EXPECT_NE(banner.find("Copyright"), std::string::npos);
    // The closing blank line lets the usage or help text follow the banner directly.
    EXPECT_EQ(banner.substr(banner.size() - 2), "\n\n");
}

} // namespace
