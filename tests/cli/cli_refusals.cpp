// Bad command lines and bad preferences, run end to end: DovrinCL in a
// temporary folder with its own preferences, each case with its exact error
// lines and exit code 2.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ConsoleOutput.h"
#include "support/CliTestSupport.h"

namespace {

using clitest::ReadFile;
using clitest::RunProgram;
using clitest::TempFolder;
using clitest::WriteFile;

// The two markers are recognized by address, not by text: RunCase compares pointers. A case must
// therefore use these constants themselves; a literal with the same characters would not be sure
// to match and could be written out as preferences text.
constexpr const char* NoPreferences = "<none>";
constexpr const char* UnreadablePreferences = "<unreadable>";
// Preferences under which a plain image runs: only the profile method is set.
constexpr const char* Good = "[General]\nDefProfileMethod=1\n";

// One refused command line. The name only labels failures, the arguments go to DovrinCL as they
// stand, and the errors are listed in the order they must be printed, without the "ERROR:" prefix
// that Refusal adds.
struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // Either the full text of the preferences file or one of the two markers above. An empty
    // string is a third situation: the file exists but holds nothing.
    const char* preferences;
    std::vector<std::string> errors;
};

// Relative to the case's temporary folder. Its first part must stay the folder that RunCase passes
// as XDG_CONFIG_HOME, or the program would not find the preferences written for the case.
const std::string PrefsFile = "config/org.dovrin/Dovrin SL.conf";

// The files every case starts with.
void Populate(const TempFolder& folder)
{
    // The test compares this text after each run, so it must stay equal to the literal in the loop
    // below. It is no JPEG data, which AcceptedLineProcessesItsImagesInOrder relies on for its
    // load errors.
    WriteFile(folder / "a.jpg", "not decoded before the run");
    WriteFile(folder / "b.jpg", "b");
    WriteFile(folder / "photos/c.png", "c");
    WriteFile(folder / "p.dnp", "profile");
    WriteFile(folder / "x.dfp", "preset");
    WriteFile(folder / "y.dfp", "preset");
    // One entry exists and one does not. A case using @list.txt thus gets an error for missing.jpg
    // but still has a.jpg to process, so "No images to process" is not expected there.
    WriteFile(folder / "list.txt", "a.jpg\nmissing.jpg\n");
    // A plain file cannot hold subfolders, so blocker/out and blocker/x can never be created,
    // whatever rights the user running the tests has.
    WriteFile(folder / "blocker", "a file where a folder is wanted");
}

// Fills the folder, sets up the preferences the case asks for and runs DovrinCL with that folder
// as its working folder. The relative paths in the arguments, such as a.jpg or -l=run.log,
// therefore resolve among the files Populate wrote.
clitest::RunResult RunCase(const TempFolder& folder, const Case& c)
{
    Populate(folder);
    // A folder is made in the place of the preferences file, so it exists but cannot be read as a
    // file. Removing read permission would not do when the tests run as root. mkdir makes a single
    // level per call, hence the three calls from the outermost folder inwards.
    if (c.preferences == UnreadablePreferences)
        mkdir((folder / "config").c_str(), 0777), mkdir((folder / "config/org.dovrin").c_str(), 0777),
            mkdir((folder / PrefsFile).c_str(), 0777);
    else if (c.preferences != NoPreferences)
        WriteFile(folder / PrefsFile, c.preferences);
    // Both variables point into the temporary folder, so the preferences of the user running the
    // tests cannot change a result.
    return RunProgram(DOVRINCL_PATH, c.arguments, folder.Path(),
                      {{"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}});
}

// Builds the complete console text of a refused run: banner, usage hint, then one line for each
// error. Because the whole text is compared, an extra, missing or reordered message fails the case
// just as a wrong one does.
std::string Refusal(const std::vector<std::string>& errors)
{
    std::string text = Dovrin::BannerText() + "Use -h or --help to get help on usage.\n\n";
    for (const std::string& e : errors)
        text += "ERROR:   " + e + "\n";
    return text;
}

// These strings must stay above Cases. Namespace-scope objects in one file are initialized in the
// order of their definitions, and Cases copies the strings while it is built. This message is for
// text that gives no usable integer, such as "high" or 99999999999, which exceeds 32 bits; 49 and
// 101 are read and get the range message instead.
const std::string QualityInt = "Output JPEG quality must be an integer number in range [50, 100]";
const std::string LevelInt = "Output PNG compression level must be an integer number in range [0, 9]";
// The order of the arguments does not matter: a profile file before or after the auto profile
// switch gives the same error, and three methods on one line still give it once.
const std::string OneWay = "Only one way of profiling may be specified";
// Expected when no profile method is typed and the stored one is of no use: an empty or absent
// preferences file, a word where a number belongs, or the unknown number 4.
const std::string NoWay = "Could not determine the way to obtain a noise profile";
// Added after the other input errors when no image at all is left. A line with one missing and one
// existing image gets only the error for the missing one.
const std::string NoImages = "No images to process";
// Covers the method taken from the preferences as well: -mpp=321111 alone is refused because Good
// stores method 1, which is no matching method.
const std::string MatchOnly = "Matching folder and/or priorities are allowed only for Auto Match and Smart Profile";
// Both the length and each digit count: 32111 has five digits, and 321114 ends in a 4.
const std::string BadPriorities = "Invalid matching priorities: sequence of 6 digits from 0 to 3 is expected";
// Applies to a typed suffix and to one stored in the preferences alike; _a/b? and _x:y both end
// here.
const std::string SuffixChars = "Output suffix must not contain the following characters: <, >, :, \", *, /, \\, |, ?";
// Printed once however many switches offend: -f=png and -ap on one line give a single message.
const std::string TargetOnly =
    "Only --recursive, --save-to-input-folder or --save-to switches are allowed if --auto-profile-target presents";

// Each entry lists every error its line produces, so entries with several errors also fix their
// order: switch errors first, then input errors. A rejected value does not count as given: -c=10
// followed by -c=x yields a range error and an integer error, not a "specified only once". After
// an accepted value the next one is refused unread, so -q=90 followed by -q=95x reports only the
// repetition. Repeated input errors are merged here, so missing.jpg given twice is printed once.
const std::vector<Case> Cases = {
    // Switch grammar.
    {"unknown long switch", {"a.jpg", "--bogus"}, Good, {"Unknown switch: --bogus"}},
    {"short and long names do not mix", {"a.jpg", "--h", "-help", "--R"}, Good,
     {"Unknown switch: --h", "Unknown switch: -help", "Unknown switch: --R"}},
    {"value switch without value", {"a.jpg", "-f=", "--logfile="}, Good,
     {"Unknown switch: -f=", "Unknown switch: --logfile="}},
    {"lone dashes", {"a.jpg", "-", "--"}, Good, {"Unknown switch: -", "Unknown switch: --"}},
    {"sign after long name", {"a.jpg", "--recursive-", "-no-r"}, Good,
     {"Unknown switch: --recursive-", "Unknown switch: -no-r"}},
    {"recursion twice", {"a.jpg", "-r-", "--no-recursive"}, Good, {"--recursive switch may occur at most once"}},
    {"two profile methods", {"a.jpg", "-ap", "-mp", "-sp"}, Good, {OneWay}},
    {"profile file and auto profile", {"p.dnp", "a.jpg", "-AP"}, Good, {OneWay}},
    {"auto profile then profile file", {"-ap", "a.jpg", "p.dnp"}, Good, {OneWay}},
    {"two presets", {"a.jpg", "x.dfp", "y.dfp"}, Good, {"Filter preset may be specified only once"}},
    {"repeated switches", {"a.jpg", "-e", "-e-", "-ow", "--no-overwrite", "-pt+", "-pt", "-s=_x", "-s=_y"}, Good,
     {"--preserve-meta may occur only once", "--overwrite may occur only once",
      "--preserve-timestamp may occur only once", "Output filename suffix may be specified only once"}},
    // JPEG quality and PNG level.
    {"quality below range", {"a.jpg", "-q=49"}, Good, {"Output JPEG quality must be in range [50, 100]"}},
    {"quality above range", {"a.jpg", "--output-quality=101"}, Good, {"Output JPEG quality must be in range [50, 100]"}},
    {"quality not a number", {"a.jpg", "-q=high"}, Good, {QualityInt}},
    {"quality beyond 32 bits", {"a.jpg", "-q=99999999999"}, Good, {QualityInt}},
    {"quality twice", {"a.jpg", "-q=90", "-q=95x"}, Good, {"Output JPEG quality may be specified only once"}},
    {"level out of range and not a number", {"a.jpg", "-f=png", "-c=10", "-c=x"}, Good,
     {"Output PNG compression level must be in range [0, 9]", LevelInt}},
    {"level twice", {"a.jpg", "-f=png", "-c=1", "-c=2"}, Good,
     {"Output PNG compression level may be specified only once"}},
    {"quality with PNG", {"a.jpg", "-f=PNG", "-q=90"}, Good,
     {"--output-quality is allowed only if output image format is JPG"}},
    {"level with JPEG", {"a.jpg", "-c=5"}, Good, {"--output-compression is allowed only if output image format is PNG"}},
    // Format and bit depth.
    {"unsupported format", {"a.jpg", "-f=gif"}, Good, {"Unsupported output format: gif"}},
    {"format twice", {"a.jpg", "-f=png", "--Output-Format=tif"}, Good, {"Ambiguous output format"}},
    {"unsupported bit depth", {"a.jpg", "-b=24"}, Good, {"Unsupported bitdepth: 24"}},
    {"bit depth twice", {"a.jpg", "-b=8", "-b=m"}, Good, {"Output bitdepth may be specified only once"}},
    {"32 bits with PNG", {"a.jpg", "-f=png", "-b=32"}, Good, {"--output-bitdepth=32 may be specified for TIFF format only"}},
    {"16 bits with JPEG", {"a.jpg", "-b=16"}, Good, {"--output-bitdepth=16 may be specified for TIFF or PNG formats only"}},
    {"bad format then 32 bits on the JPEG default", {"a.jpg", "-f=bmp", "-b=32"}, Good,
     {"Unsupported output format: bmp", "--output-bitdepth=32 may be specified for TIFF format only"}},
    // Zedi Rere-Vaza.
    {"fine-tune with auto profile", {"a.jpg", "-ap", "-aft"}, Good,
     {"--auto-fine-tune may be specified only if noise profile is matched or loaded from file"}},
    {"fine-tune with smart profile", {"a.jpg", "-sp", "-pfi", "-aft+"}, Good,
     {"--auto-fine-tune may be specified only if noise profile is matched or loaded from file"}},
    {"fine-tune off with auto profile", {"a.jpg", "-ap", "--no-auto-fine-tune"}, Good,
     {"--auto-fine-tune cannot be disabled if noise profile is built automatically"}},
    {"fine-tune twice", {"a.jpg", "p.dnp", "-aft", "-aft-"}, Good, {"--auto-fine-tune may occur only once"}},
    // Suffix.
    {"typed suffix with bad characters", {"a.jpg", "-s=_a/b?"}, Good, {SuffixChars}},
    {"stored suffix with bad characters", {"a.jpg"}, "[General]\nDefProfileMethod=1\nFilteredSuffix=_x:y\n",
     {SuffixChars}},
    // Matching.
    {"matching folder without matching", {"a.jpg", "-ap", "-pf=profiles"}, Good, {MatchOnly}},
    {"priorities without matching", {"a.jpg", "-mpp=321111"}, Good, {MatchOnly}},
    {"five priorities", {"a.jpg", "-mp", "-pfi", "-mpp=32111"}, Good, {BadPriorities}},
    {"priority out of range, then a good one", {"a.jpg", "-mp", "-pfi", "-mpp=321114", "-mpp=000000"}, Good,
     {BadPriorities}},
    {"priorities twice", {"a.jpg", "-mp", "-pfi", "-mpp=321111", "--match-priorities=000000"}, Good,
     {"--match-priorities may occur only once"}},
    {"two matching folders", {"a.jpg", "-mp", "-pfi", "-pf=profiles"}, Good, {"Ambiguous folder for matching profiles"}},
    {"no matching folder in the preferences", {"a.jpg", "-mp"}, Good,
     {"Folder to look for profiles (for profile matching) is not specified in the application preferences"}},
    // Smart Profile.
    {"unsupported smart preference", {"a.jpg", "-sp", "-pfi", "-smp=best"}, Good,
     {"Unsupported Smart Profile preference: best. Auto, AP or AM expected"}},
    {"smart preference twice", {"a.jpg", "-sp", "-pfi", "-smp=ap", "--smart-preference=AM"}, Good,
     {"Ambiguous Smart Profile preference"}},
    {"smart preference without smart profile", {"a.jpg", "-smp=AP"}, Good,
     {"Smart Profile settings are allowed only if --smart-profile presents"}},
    {"bad stored smart preference", {"a.jpg", "-sp", "-pfi"}, "[General]\nSmartProfileKind=7\n",
     {"Unsupported Smart Profile preference: 7. Auto, AP or AM expected"}},
    // Output folder.
    {"output folder twice", {"a.jpg", "-oi", "-o=out"}, Good, {"Output folder must be specified only once"}},
    {"output folder that cannot be made", {"a.jpg", "-o=blocker/out"}, Good, {"Could not create output folder"}},
    // Inputs.
    {"missing list file", {"@nolist.txt"}, Good, {"Could not open list file \"nolist.txt\"", NoImages}},
    {"at sign alone", {"a.jpg", "@"}, Good, {"Could not open list file \"\""}},
    {"missing file in a list", {"@list.txt"}, Good, {"Input file \"missing.jpg\" does not exist"}},
    {"missing folder of a wildcard", {"nodir/*.jpg"}, Good, {"Directory \"nodir\" does not exist", NoImages}},
    {"switch errors before input errors, each once", {"missing.jpg", "--bogus", "missing.jpg", "gone.dnp"}, Good,
     {"Unknown switch: --bogus", "Input file \"missing.jpg\" does not exist", "Input file \"gone.dnp\" does not exist",
      NoImages}},
    // Log file.
    {"log in a missing folder", {"a.jpg", "-l=nodir/run.log"}, Good, {"Could not open log file for writing"}},
    {"log twice", {"a.jpg", "-l=one.log", "-l=two.log"}, Good, {"Log file may be specified only once"}},
    {"log over an input image", {"a.jpg", "-l=./a.jpg"}, Good, {"Log file must not be one of the input files"}},
    {"log over the list file", {"@list.txt", "-l=list.txt"}, Good,
     {"Input file \"missing.jpg\" does not exist", "Log file must not be one of the input files"}},
    // Calibration-target mode.
    {"target mode without destination", {"-apt", "a.jpg"}, Good,
     {"Output folder for profiles is not specified (please use --save-to-input-folder or --save-to)"}},
    {"target mode, destination folder and two inputs", {"-apt", "-sp=out", "a.jpg", "b.jpg"}, Good,
     {"Only single input image or folder is allowed when --save-to is specified"}},
    {"target mode, destination folder and a wildcard", {"-apt", "-sp=out", "*.jpg"}, Good,
     {"Only single input image or folder is allowed when --save-to is specified"}},
    {"target mode, destination that cannot be made", {"-apt", "-sp=blocker/x", "a.jpg"}, Good,
     {"Could not create output folder for saving profiles"}},
    {"target mode with filtering switches", {"-apt", "-spi", "a.jpg", "-f=png", "-ap"}, Good, {TargetOnly}},
    {"target mode and destination twice", {"-apt", "-apt", "-spi", "-sp=out", "a.jpg"}, Good,
     {"--auto-profile-target may occur only once", "Destination folder for profiles must be specified only once"}},
    // Preferences.
    {"empty preferences", {"a.jpg"}, "", {NoWay}},
    {"no preferences file", {"a.jpg"}, NoPreferences, {NoWay}},
    {"unreadable preferences", {"a.jpg", "-f=gif"}, UnreadablePreferences,
     {"Unsupported output format: gif", "Could not read the application preferences"}},
    {"stored profile method of the wrong kind", {"a.jpg"}, "[General]\nDefProfileMethod=auto\n", {NoWay}},
    {"unknown stored profile method", {"a.jpg"}, "[General]\nDefProfileMethod=4\n", {NoWay}},
    {"stored profile file missing", {"a.jpg"}, "[General]\nDefProfileMethod=3\n",
     {"Could not read the noise profile's file name from the application preferences"}},
    {"stored preset file missing", {"a.jpg"}, "[General]\nDefProfileMethod=1\nDefPresetMethod=1\n",
     {"Could not read the filter preset's file name from the application preferences"}},
    {"unknown stored preset method", {"a.jpg"}, "[General]\nDefProfileMethod=1\nDefPresetMethod=9\n",
     {"Unsupported way to obtain a filter preset is specified in the application preferences: 9"}},
    {"invalid stored output folder type", {"a.jpg"}, "[General]\nDefProfileMethod=1\nDefOutputFolderType=2\n",
     {"Incorrect output folder is specified in the application preferences: 2"}},
    {"typed fine-tune on with auto profile despite a stored default", {"a.jpg", "-ap", "-aft"},
     "[General]\nDefAutoFineTine=false\n",
     {"--auto-fine-tune may be specified only if noise profile is matched or loaded from file"}},
};

// Runs the whole table and labels each check with the case's name, as the loop would otherwise not
// tell which entry failed. The checks do not stop the loop, so one run shows all failing entries.
TEST(CliRefusals, EveryCaseIsRefusedWithItsErrors)
{
    // Keeps the test from passing without checking much if the table is emptied or cut down by
    // mistake.
    ASSERT_GE(Cases.size(), 30u);
    for (const Case& c : Cases) {
        // A new folder for each case: log files, output folders or an unreadable preferences
        // folder left by one case must not influence the next.
        TempFolder folder;
        const clitest::RunResult r = RunCase(folder, c);
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_EQ(r.out, Refusal(c.errors)) << c.name;
        // The error lines belong to standard output, so standard error has to stay empty.
        EXPECT_EQ(r.err, "") << c.name;
        // Refused runs keep their inputs whole.
        EXPECT_EQ(ReadFile(folder / "a.jpg"), "not decoded before the run") << c.name;
        // Some cases name a.jpg or list.txt as the log file. Comparing the contents shows that the
        // refusal came before the log was opened for writing, which would have emptied the file.
        EXPECT_EQ(ReadFile(folder / "list.txt"), "a.jpg\nmissing.jpg\n") << c.name;
    }
}

TEST(CliRefusals, ErrorsReachTheLogToo)
{
    TempFolder folder;
    // The faulty switch stands before the log switch, yet its error must be in the log. The log is
    // expected to hold the same full text as the console, banner and usage hint included.
    const Case c{"log", {"a.jpg", "--bogus", "-l=run.log"}, Good, {"Unknown switch: --bogus"}};
    const clitest::RunResult r = RunCase(folder, c);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(ReadFile(folder / "run.log"), Refusal(c.errors));
}

TEST(CliRefusals, AcceptedLineProcessesItsImagesInOrder)
{
    // An accepted command line runs: folders sorted, wildcards of the
    // current folder without a folder part. The fixture files are no real
    // images, so each one fails to load and the run ends with errors.
    TempFolder folder;
    // Three images: c.png from the folder, then a.jpg and b.jpg from the wildcard. 32 bits are
    // allowed here because the format is TIFF. The error list is empty because this case is not
    // compared with Refusal.
    const Case c{"accepted", {"photos", "*.jpg", "-r-", "-f=tif", "-b=32"}, Good, {}};
    const clitest::RunResult r = RunCase(folder, c);
    // Exit code 2 is also what a refusal gives, so it proves nothing alone. The image count and
    // the "Processing" lines below show that the command line was accepted.
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find("Found image(s) to process: 3\n"), std::string::npos) << r.out;
    const size_t c1 = r.out.find("Processing photos/c.png...\n");
    ASSERT_NE(c1, std::string::npos) << r.out;
    const size_t a = r.out.find("Processing a.jpg...\n");
    const size_t b = r.out.find("Processing b.jpg...\n");
    // The folder was typed first, so its image must come before both wildcard matches. The order
    // of a.jpg and b.jpg between themselves is not checked.
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos && c1 < a && c1 < b) << r.out;
    EXPECT_NE(r.out.find("\nFiltered: 0, errors: 3, warnings: 0\n"), std::string::npos) << r.out;
}

} // namespace
