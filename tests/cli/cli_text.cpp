// Message layout, placeholders, per-image reports and exit codes.

#include <gtest/gtest.h>

#include "BatchRunner.h"
#include "ConsoleOutput.h"
#include "PreferenceDefaults.h"
#include "TextSubstitution.h"
#include "support/CliTestSupport.h"

namespace {

using namespace Dovrin;

// A laid-out message opens with a line break and gives its lines four blanks of indent. A run of
// line breaks shrinks to one, so "a\n\n\nb" becomes two lines, while a break at the very start
// still leaves a line of four blanks.
TEST(CliText, IndentMessage)
{
    const struct {
        const char* text;
        const char* laidOut;
    } cases[] = {
        {"", "\n"},
        {"one", "\n    one"},
        {"one\n", "\n    one\n"},
        {"a\n\n\nb", "\n    a\n    b"},
        {"\nlead", "\n    \n    lead"},
        {"\n\n", "\n    \n"},
        {"Auto profile could not automatically find a uniform area.\nProfile quality may be low.",
         "\n    Auto profile could not automatically find a uniform area.\n    Profile quality may be low."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndentMessage(c.text), c.laidOut) << c.text;
}

TEST(CliText, Substitution)
{
    EXPECT_EQ(SubstituteArgs("Filtered: %1, errors: %2, warnings: %3\n", 4, 0, -1),
              "Filtered: 4, errors: 0, warnings: -1\n");
    // A placeholder is replaced once: the second %1 stays as literal text.
    EXPECT_EQ(SubstituteArgs("%3 %1 %1", 1, 2, 3), "3 1 %1");
    EXPECT_EQ(SubstituteArgs("%2 only", 1, 2, 3), "2 only");
    // A value that itself holds a placeholder is not substituted again.
    EXPECT_EQ(SubstituteStringArg("Input file \"%1\" does not exist", "%1%2"), "Input file \"%1%2\" does not exist");
    EXPECT_EQ(SubstituteIntArg("no placeholder", 5), "no placeholder");
    // The lowest int is written as a subtraction because 2147483648 does not fit in an int before
    // the minus sign applies.
    EXPECT_EQ(SubstituteIntArg("%1", -2147483647 - 1), "-2147483648");
}

TEST(CliText, FormatPriorities)
{
    EXPECT_EQ(FormatPriorities(3, 2, 1, 1, 1, 1), "321111");
    // Here -1, 4 and 255 each turn into one question mark, so the result keeps one character per
    // priority.
    EXPECT_EQ(FormatPriorities(0, -1, 4, 3, 255, 2), "0??3?2");
}

TEST(CliText, ReportsCountAndReachTheLog)
{
    clitest::TempFolder folder;
    CommandLineOptions options;
    options.logRequested = true;
    // The log is opened apart from the runner, so it must be open before the first report.
    ASSERT_TRUE(OpenLogFile(folder / "log.txt"));
    BatchRunner runner(options);
    testing::internal::CaptureStdout();
    ReportWarning(runner, "first\nsecond");
    ReportError(runner, "broken");
    const std::string out = testing::internal::GetCapturedStdout();
    CloseLogFile();
    const std::string expected = "  WARNING: \n    first\n    second\n  ERROR: \n    broken\n!!! Failed !!!\n\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(clitest::ReadFile(folder / "log.txt"), expected);
    EXPECT_EQ(runner.errors, 1);
    EXPECT_EQ(runner.warnings, 1);
    // An error outweighs a warning: one of each gives 2.
    EXPECT_EQ(ExitCodeFor(runner.errors, runner.warnings), 2);
    EXPECT_EQ(ExitCodeFor(0, 3), 1);
    EXPECT_EQ(ExitCodeFor(0, 0), 0);
}

TEST(CliText, FailedLogWritesStopGoingToTheLog)
{
    CommandLineOptions options;
    options.logRequested = true;
    // On Linux this device opens like a file but refuses writes for lack of space, so the failure
    // first shows in PrintOut.
    ASSERT_TRUE(OpenLogFile("/dev/full"));
    testing::internal::CaptureStdout();
    PrintOut(options, "still on the console\n");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "still on the console\n");
    EXPECT_FALSE(LogUsable());
    CloseLogFile();
}

} // namespace
