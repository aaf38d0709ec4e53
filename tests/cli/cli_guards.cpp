// A filtering run never destroys its own data: an output that would
// replace one of the run's input images, or a file an earlier image of the
// same run wrote, is refused.

#include <gtest/gtest.h>

#include <unistd.h>

#include "OutputGuard.h"
#include "support/CliTestSupport.h"

namespace {

using clitest::TempFolder;
using clitest::WriteFile;
using Dovrin::OutputGuard;

TEST(OutputGuard, InputsAreRecognisedByIdentityNotSpelling)
{
    TempFolder folder;
    WriteFile(folder / "shots/a.png", "a");
    WriteFile(folder / "other.png", "o");
    ASSERT_EQ(symlink((folder / "shots/a.png").c_str(), (folder / "link.png").c_str()), 0);
    OutputGuard guard;
    guard.AddInput(folder / "shots/a.png");
    EXPECT_EQ(guard.Check(folder / "shots/a.png"), OutputGuard::ReplacesInput);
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
    EXPECT_EQ(guard.Check(folder / "out/a_filtered.png"), OutputGuard::NoConflict);
    guard.RememberWritten(folder / "out/a_filtered.png");
    EXPECT_EQ(guard.Check(folder / "out/a_filtered.png"), OutputGuard::WrittenThisRun);
    EXPECT_EQ(guard.Check(folder / "out/./a_filtered.png"), OutputGuard::WrittenThisRun);
    // Removed by someone else meanwhile: the run still does not reuse it.
    ASSERT_EQ(unlink((folder / "out/a_filtered.png").c_str()), 0);
    EXPECT_EQ(guard.Check(folder / "out/a_filtered.png"), OutputGuard::WrittenThisRun);
    EXPECT_EQ(guard.Check(folder / "out/b_filtered.png"), OutputGuard::NoConflict);
}

TEST(OutputGuard, UnreadableInputsAndEmptyPathsAreHarmless)
{
    OutputGuard guard;
    guard.AddInput("");
    guard.AddInput("/no/such/file.png");
    EXPECT_EQ(guard.Check(""), OutputGuard::NoConflict);
    EXPECT_EQ(guard.Check("/no/such/file.png"), OutputGuard::NoConflict);
}

} // namespace
