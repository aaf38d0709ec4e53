// The log file holds the banner and then exactly what the console shows,
// for refused command lines, help and whole runs alike.

#include <gtest/gtest.h>

#include "ConsoleOutput.h"
#include "support/CliTestSupport.h"
#include "support/NoisyImages.h"

namespace {

using clitest::FileExists;
using clitest::ReadFile;
using clitest::RunProgram;
using clitest::TempFolder;
using clitest::WriteFile;

// Runs the program with a log file requested and compares the log's bytes with the captured
// standard output, for a refused command line, a help request, a reused log file and a run of
// mixed results. The preferences are written below the folder that RunCli passes as
// XDG_CONFIG_HOME, so this path has to keep its "config" prefix.
const std::string PrefsFile = "config/org.dovrin/Dovrin SL.conf";

clitest::RunResult RunCli(const TempFolder& folder, const std::vector<std::string>& arguments)
{
    return RunProgram(DOVRINCL_PATH, arguments, folder.Path(),
                      {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
}

TEST(LogFile, RefusedCommandLineAndHelp)
{
    TempFolder folder;
    WriteFile(folder / PrefsFile, "[General]\nDefProfileMethod=1\n");
    // The log is named on the same line as the faulty switch, so it must be opened and filled even
    // though the line as a whole is refused.
    const clitest::RunResult refused = RunCli(folder, {"-l=refused.log", "--bogus", "missing.png"});
    EXPECT_EQ(refused.exitCode, 2);
    ASSERT_TRUE(FileExists(folder / "refused.log"));
    EXPECT_EQ(ReadFile(folder / "refused.log"), refused.out);
    EXPECT_NE(refused.out.find("ERROR:   Unknown switch: --bogus\n"), std::string::npos);

    const clitest::RunResult help = RunCli(folder, {"--logfile=help.log", "-h"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(ReadFile(folder / "help.log"), help.out);
}

TEST(LogFile, AnExistingLogIsEmptiedFirst)
{
    TempFolder folder;
    WriteFile(folder / PrefsFile, "[General]\nDefProfileMethod=1\n");
    // Old text left before or after the new output would break the equality below.
    WriteFile(folder / "run.log", std::string(5000, 'x'));
    const clitest::RunResult run = RunCli(folder, {"-l=run.log", "missing.png"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(ReadFile(folder / "run.log"), run.out);
}

TEST(LogFile, FilteringRunWithSuccessWarningAndError)
{
    TempFolder folder;
    clitest::WritePng(folder / "a.png", clitest::AddNoise(clitest::CleanPicture(384, 256), 10.0, 1));
    clitest::WritePng(folder / "b.png", clitest::AddNoise(clitest::CleanPicture(256, 192), 10.0, 2));
    // Plain text under a .png name, so loading it fails and supplies the error of this run.
    clitest::WriteFile(folder / "c.png", "no picture");
    const clitest::RunResult run = RunCli(folder, {"-ap", "-f=png", "--logfile=logs.txt", "a.png", "b.png", "c.png"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find("*** OK ***"), std::string::npos);
    EXPECT_NE(run.out.find("  WARNING: "), std::string::npos);
    EXPECT_NE(run.out.find("!!! Failed !!!"), std::string::npos);
    // a.png and b.png are both filtered, b.png with the small-area warning, and c.png fails: 2, 1
    // and 1.
    EXPECT_NE(run.out.find("\nFiltered: 2, errors: 1, warnings: 1\n"), std::string::npos) << run.out;
    // The console begins with the banner too, so the log equals it.
    ASSERT_EQ(run.out.compare(0, Dovrin::BannerText().size(), Dovrin::BannerText()), 0);
    EXPECT_EQ(ReadFile(folder / "logs.txt"), run.out);
}

} // namespace
