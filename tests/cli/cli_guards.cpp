// A filtering run never destroys its own data: an output that would
// replace one of the run's input images, or a file an earlier image of the
// same run wrote, is refused.

#include <gtest/gtest.h>

#include <unistd.h>

#include "ConsoleOutput.h"
#include "FilterRun.h"
#include "OutputGuard.h"
#include "support/CliTestSupport.h"
#include "support/NoisyImages.h"

namespace {

using clitest::TempFolder;
using clitest::WriteFile;
using Dovrin::OutputGuard;

// Exercises the output guard twice over: first as an object in process, where inputs and written
// files are registered and candidate paths then checked, and later through the command-line
// program, where the refusals must show in the console report, the totals and the exit code. The
// guard keeps state, so a conflict is expected only after the matching AddInput or RememberWritten
// call. The program runs work in temporary folders with the preferences and home directory pointed
// into them, so the settings of the user running the tests play no part.
TEST(OutputGuard, InputsAreRecognisedByIdentityNotSpelling)
{
    TempFolder folder;
    WriteFile(folder / "shots/a.png", "a");
    WriteFile(folder / "other.png", "o");
    // Must succeed, or link.png would just be a missing file and the check on it below would say
    // nothing about links.
    ASSERT_EQ(symlink((folder / "shots/a.png").c_str(), (folder / "link.png").c_str()), 0);
    OutputGuard guard;
    guard.AddInput(folder / "shots/a.png");
    EXPECT_EQ(guard.Check(folder / "shots/a.png"), OutputGuard::ReplacesInput);
    // Differs from the registered text but resolves to the same file, so comparing path strings
    // would miss it.
    EXPECT_EQ(guard.Check(folder / "shots/../shots/./a.png"), OutputGuard::ReplacesInput);
    EXPECT_EQ(guard.Check(folder / "link.png"), OutputGuard::ReplacesInput);
    EXPECT_EQ(guard.Check(folder / "other.png"), OutputGuard::NoConflict);
    EXPECT_EQ(guard.Check(folder / "missing.png"), OutputGuard::NoConflict);
}

TEST(OutputGuard, FilesWrittenByTheRunAreNotWrittenAgain)
{
    TempFolder folder;
    OutputGuard guard;
    WriteFile(folder / "out/a_filtered.png", "first");
    // The file is already on disk here, yet that alone is no conflict: only RememberWritten turns
    // the path into one.
    EXPECT_EQ(guard.Check(folder / "out/a_filtered.png"), OutputGuard::NoConflict);
    guard.RememberWritten(folder / "out/a_filtered.png");
    EXPECT_EQ(guard.Check(folder / "out/a_filtered.png"), OutputGuard::WrittenThisRun);
    EXPECT_EQ(guard.Check(folder / "out/./a_filtered.png"), OutputGuard::WrittenThisRun);
    // Removed by someone else meanwhile: the run still does not reuse it.
    ASSERT_EQ(unlink((folder / "out/a_filtered.png").c_str()), 0);
    // With the file gone there is nothing on disk to compare, so the answer has to rest on what
    // RememberWritten kept.
    EXPECT_EQ(guard.Check(folder / "out/a_filtered.png"), OutputGuard::WrittenThisRun);
    EXPECT_EQ(guard.Check(folder / "out/b_filtered.png"), OutputGuard::NoConflict);
}

// A missing input has no data to lose, so registering its path must not block a later output
// there, even when both spellings are identical. An empty path likewise never counts as a
// conflict.
TEST(OutputGuard, UnreadableInputsAndEmptyPathsAreHarmless)
{
    OutputGuard guard;
    guard.AddInput("");
    guard.AddInput("/no/such/file.png");
    EXPECT_EQ(guard.Check(""), OutputGuard::NoConflict);
    EXPECT_EQ(guard.Check("/no/such/file.png"), OutputGuard::NoConflict);
}

// Relative to the temporary folder. The leading "config" has to match the XDG_CONFIG_HOME that
// RunCli sets, or the program would not find these preferences.
const std::string PrefsFile = "config/org.dovrin/Dovrin SL.conf";

clitest::RunResult RunCli(const TempFolder& folder, const std::vector<std::string>& arguments)
{
    return clitest::RunProgram(DOVRINCL_PATH, arguments, folder.Path(),
                               {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
}

// The per-image report of a refused save, as the console shows it.
std::string RefusalBlock(const std::string& outputPath, const std::string& reason)
{
    // The indentation comes from the program's own IndentMessage, so this block pins the wording
    // and the order of the report, not the indent width.
    return "  ERROR: " + Dovrin::IndentMessage("Dovrin tried to save image to file:\n" + outputPath + ".\n\n" + reason) +
           "\n!!! Failed !!!\n\n";
}

TEST(GuardedRun, OutputThatIsTheInputItselfIsRefused)
{
    TempFolder folder;
    // Empty suffix, same format and overwriting allowed: the output path is
    // the input file.
    WriteFile(folder / PrefsFile, "[General]\nFilteredSuffix=\nAllowOverwritingFiles=true\n");
    clitest::WritePng(folder / "img.png", clitest::AddNoise(clitest::CleanPicture(384, 256), 10.0, 11));
    // Taken before the run, so the comparison at the end shows that the refused save left the
    // input byte for byte as it was.
    const std::string before = clitest::ReadFile(folder / "img.png");
    const clitest::RunResult run = RunCli(folder, {"-ap", "-f=png", "img.png"});
    EXPECT_EQ(run.exitCode, 2);
    // Shows that the stored empty suffix reached the run. With the usual "_filtered" the output
    // would be img_filtered.png and there would be nothing to refuse.
    EXPECT_NE(run.out.find("Output suffix:                \n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Allow overwrite:              Yes\n"), std::string::npos);
    EXPECT_NE(run.out.find("Processing img.png...\n" + RefusalBlock("img.png", Dovrin::ReplacesInputReason)),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nFiltered: 0, errors: 1, warnings: 0\n"), std::string::npos);
    EXPECT_EQ(clitest::ReadFile(folder / "img.png"), before);
}

TEST(GuardedRun, TwoInputsSavedToOneOutputKeepTheFirstResult)
{
    TempFolder folder;
    // Told apart by their sizes.
    clitest::WritePng(folder / "x/a.png", clitest::AddNoise(clitest::CleanPicture(384, 256), 10.0, 1));
    clitest::WritePng(folder / "y/a.png", clitest::AddNoise(clitest::CleanPicture(256, 384), 10.0, 2));
    // Both inputs map to out/a_filtered.png. Overwriting is switched on with -ow+, so the refusal
    // cannot come from the ordinary rule about existing files.
    const clitest::RunResult run = RunCli(folder, {"-ap", "-f=png", "-o=out", "-ow+", "x/a.png", "y/a.png"});
    // One failed image is enough for exit code 2, although the other one was filtered.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find("Processing x/a.png...\n*** OK ***\n\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Processing y/a.png...\n" + RefusalBlock("out/a_filtered.png", Dovrin::WrittenThisRunReason)),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nFiltered: 1, errors: 1, warnings: 0\n"), std::string::npos);
    const clitest::LoadedImage kept = clitest::LoadImage(folder / "out/a_filtered.png");
    EXPECT_EQ(kept.code, 0);
    // 384 by 256 is the first picture; the second would have left 256 by 384.
    EXPECT_EQ(kept.width, 384);
    EXPECT_EQ(kept.height, 256);
}

TEST(GuardedRun, WarningsAloneExitWithOne)
{
    TempFolder folder;
    // Too little flat ground for a large uniform area: Auto Profile warns
    // and the image is still filtered.
    clitest::WritePng(folder / "small.png", clitest::AddNoise(clitest::CleanPicture(256, 192), 10.0, 5));
    const clitest::RunResult run = RunCli(folder, {"-ap", "-f=png", "small.png"});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("Processing small.png...\n"
                           "  WARNING: \n"
                           "    Auto profile could only find a small uniform area automatically.\n"
                           "    Profile quality may be low.\n"
                           "*** OK ***\n\n"),
              std::string::npos)
        << run.out;
    // An image with a warning still counts as filtered, so the one picture appears in both totals.
    EXPECT_NE(run.out.find("\nFiltered: 1, errors: 0, warnings: 1\n"), std::string::npos);
    EXPECT_TRUE(clitest::FileExists(folder / "small_filtered.png"));
}

} // namespace
