// The switch grammar, the options record and the preference defaults, in
// process, with preferences held in memory.

#include <gtest/gtest.h>

#include <map>

#include "CommandLineParser.h"
#include "ConsoleOutput.h"
#include "PreferenceDefaults.h"
#include "RegistryReader.h"
#include "support/CliTestSupport.h"

namespace {

using namespace Dovrin;

// Preferences held as texts, decoded as the real reader decodes them.
using Values = std::map<std::string, std::string>;

// Checks how typed switches and stored preferences combine into one options record, without
// starting the program. Most tests fill a MemoryPreferences with texts, hand it to Parse together
// with the arguments, and then inspect the options and error messages that come back. The reader
// also records the keys it is asked for through its int, bool and string lookups, so a test can
// assert that a setting was not consulted. The remaining tests call the switch, number, message
// and list-file helpers directly.
class MemoryPreferences : public BaseRegistryReader {
public:
    explicit MemoryPreferences(std::map<std::string, std::string> values, bool opens = true)
        : values(std::move(values)), opens(opens)
    {
    }
    bool Open() override { return opens; }
    // A key that is absent or whose text does not decode gives the default and leaves found
    // untouched, so the caller has to set found to false beforehand.
    int ReadInt(const std::string& key, int def, bool& found) override
    {
        int v = 0;
        // Has comes first for two reasons: it records the key, and it keeps values[key] from
        // inserting an empty entry for a key that is not there.
        if (!Has(key) || !ParseSettingInt(values[key], v))
            return def;
        found = true;
        return v;
    }
    bool ReadBool(const std::string& key, bool def, bool& found) override
    {
        bool v = false;
        if (!Has(key) || !ParseSettingBool(values[key], v))
            return def;
        found = true;
        return v;
    }
    // There is no found flag here: a stored empty text is returned as such and does not fall back
    // to the default.
    std::string ReadString(const std::string& key, const std::string& def) override
    {
        return Has(key) ? values[key] : def;
    }
    // Floats and raw data are answered without a lookup, so requests for them leave no trace in
    // reads.
    float ReadFloat(const std::string&, float def) override { return def; }
    long long ReadData(const std::string&, void*, std::size_t) override { return 0; }
    using BaseRegistryReader::ReadBool;
    using BaseRegistryReader::ReadInt;

    // Grows over the life of the object: several Parse calls with the same reader add to one list.
    std::vector<std::string> reads;

private:
    // Records the key before looking it up, so requests for missing settings count too. A reader
    // that does not open hides its values.
    bool Has(const std::string& key)
    {
        reads.push_back(key);
        return opens && values.count(key) > 0;
    }
    std::map<std::string, std::string> values;
    bool opens;
};

struct Parsed {
    CommandLineOptions options;
    std::vector<std::string> errors;
};

// Takes the arguments by value because the program name has to go in front, where a command line
// carries it.
Parsed Parse(std::vector<std::string> arguments, BaseRegistryReader& reader)
{
    // Has to precede the loop below: inserting at the front moves the strings, and pointers
    // already taken with c_str() could dangle.
    arguments.insert(arguments.begin(), "DovrinCL");
    std::vector<const char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(a.c_str());
    Parsed p;
    ParseCommandLine(static_cast<int>(argv.size()), argv.data(), p.options, p.errors, &reader);
    // Some tests pass -l=, so any log is closed here before their temporary folder goes away.
    CloseLogFile();
    return p;
}

TEST(CliParser, SwitchForms)
{
    // The edge cases are the bare dashes. Two dashes make a long switch only when something
    // follows them, so "--" is a short switch named "-", while "---x" is a long one named "-x".
    const struct {
        const char* argument;
        bool isSwitch, isShort;
        const char* name;
    } splits[] = {
        {"-r", true, true, "r"},    {"--recursive", true, false, "recursive"}, {"-", true, true, ""},
        {"--", true, true, "-"},    {"---x", true, false, "-x"},               {"a.jpg", false, false, ""},
        {"-q=5", true, true, "q=5"},
    };
    for (const auto& s : splits) {
        const SwitchName n = SplitSwitch(s.argument);
        EXPECT_EQ(n.isSwitch, s.isSwitch) << s.argument;
        if (n.isSwitch) {
            EXPECT_EQ(n.isShort, s.isShort) << s.argument;
            EXPECT_EQ(n.name, s.name) << s.argument;
        }
    }
    // Case is ignored in both forms. A short switch may end in + or -, a long one may start with
    // "no-", and neither accepts the other's way of saying no: "--recursive-" and "-no-r" do not
    // match.
    const struct {
        const char* argument;
        bool matches, value;
    } bools[] = {
        {"-r", true, true},          {"-R+", true, true},           {"-r-", true, false},
        {"--recursive", true, true}, {"--NO-Recursive", true, false}, {"--recursive-", false, false},
        {"-no-r", false, false},     {"--r", false, false},         {"-recursive", false, false},
    };
    for (const auto& b : bools) {
        // Starts as the opposite of the expected result, so a match that forgets to store its
        // value is caught. For "-r-" it starts true and has to become false.
        bool value = !b.value;
        EXPECT_EQ(MatchBoolSwitch(SplitSwitch(b.argument), "r", "recursive", value), b.matches) << b.argument;
        if (b.matches) {
            EXPECT_EQ(value, b.value) << b.argument;
        }
    }
    std::string value;
    EXPECT_TRUE(MatchValueSwitch(SplitSwitch("--Output-Format=PNG"), "f", "output-format", value));
    EXPECT_EQ(value, "PNG");
    // Only the first equals sign separates name from value; later ones belong to the value.
    EXPECT_TRUE(MatchValueSwitch(SplitSwitch("-o=a=b"), "o", "output-folder", value));
    EXPECT_EQ(value, "a=b");
    // An empty value, a missing equals sign and a short name behind two dashes are each no match,
    // which leaves the argument to be handled as something else.
    EXPECT_FALSE(MatchValueSwitch(SplitSwitch("-o="), "o", "output-folder", value));
    EXPECT_FALSE(MatchValueSwitch(SplitSwitch("-ox"), "o", "output-folder", value));
    EXPECT_FALSE(MatchValueSwitch(SplitSwitch("--o=x"), "o", "output-folder", value));
    EXPECT_TRUE(HasSuffixNoCase("P.DNP", ".dnp"));
    // Shorter than the suffix itself, so the length has to be checked before the ends are
    // compared.
    EXPECT_FALSE(HasSuffixNoCase("dnp", ".dnp"));
}

TEST(CliParser, LeadingIntegers)
{
    // Leading spaces and a sign are accepted and text after the digits is ignored, but at least
    // one digit is needed. Values outside the int range are refused rather than clamped:
    // 2147483647 passes, 2147483648 does not. The lowest int is written as a subtraction because
    // the literal 2147483648 does not fit an int before the minus is applied.
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"95", true, 95},         {"  95x", true, 95},       {"+7", true, 7},          {"-3", true, -3},
                 {"x95", false, 0},        {"", false, 0},            {"-", false, 0},          {"2147483647", true, 2147483647},
                 {"2147483648", false, 0}, {"-2147483648", true, -2147483647 - 1}, {"99999999999999999999", false, 0}};
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(ReadLeadingInt(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(CliParser, DefaultsFromAnEmptyStore)
{
    clitest::TempFolder folder;
    clitest::WriteFile(folder / "a.jpg", "x");
    MemoryPreferences prefs(Values{});
    const Parsed p = Parse({folder / "a.jpg", "-ap"}, prefs);
    EXPECT_TRUE(p.errors.empty());
    const CommandLineOptions& o = p.options;
    EXPECT_EQ(o.recursive, 1);
    EXPECT_EQ(o.profileMethod, 1);
    EXPECT_EQ(o.presetMethod, 0);
    EXPECT_EQ(o.outputFormat, 2);
    EXPECT_EQ(o.jpegQuality, 91);
    EXPECT_EQ(o.bitDepth, 0);
    EXPECT_EQ(o.suffix, "_filtered");
    EXPECT_EQ(o.outputFolderType, 0);
    EXPECT_EQ(o.preserveMetadata, 1);
    // These yes/no options hold 1 for yes and 2 for no rather than a bool. The next test shows the
    // other side: a stored "true" for overwriting gives 1.
    EXPECT_EQ(o.overwrite, 2);
    EXPECT_EQ(o.preserveTimestamp, 2);
    EXPECT_EQ(o.images, std::vector<std::string>{folder / "a.jpg"});
    // Auto Profile reads no fine-tune default and no matching settings.
    for (const std::string& key : prefs.reads) {
        EXPECT_NE(key, "DefAutoFineTine");
        EXPECT_NE(key, "MatchingProfileDir");
    }
}

TEST(CliParser, StoredSettingsFillWhatTheLineLeavesOpen)
{
    clitest::TempFolder folder;
    clitest::WriteFile(folder / "a.jpg", "x");
    clitest::WriteFile(folder / "typed.dnp", "p");
    MemoryPreferences prefs(Values{{"DefProfileMethod", "3"},
                             {"DefaultNoiseProfile", "/stored.dnp"},
                             {"DefAutoFineTine", "1"},
                             {"DefPresetMethod", "1"},
                             {"DefaultPreset", "/stored.dfp"},
                             {"FilteredSuffix", "_\xC3\xBC"},
                             {"DefOutputFolderType", "1"},
                             {"DefOutputDir", folder / "out"},
                             {"PreserveEXIF", "false"},
                             {"AllowOverwritingFiles", "true"},
                             {"PreserveFileTimestamp", "1"}});
    Parsed p = Parse({folder / "a.jpg"}, prefs);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(p.errors.empty()) << p.errors.front();
    EXPECT_EQ(p.options.profileMethod, 3);
    // The test creates neither /stored.dnp nor /stored.dfp, and still no error is expected:
    // parsing takes these stored paths over without requiring the files.
    EXPECT_EQ(p.options.profilePath, "/stored.dnp");
    EXPECT_EQ(p.options.autoFineTune, 1);
    EXPECT_EQ(p.options.presetPath, "/stored.dfp");
    EXPECT_EQ(p.options.suffix, "_\xC3\xBC");
    EXPECT_EQ(p.options.outputFolderType, 1);
    EXPECT_TRUE(clitest::FileExists(folder / "out")); // made before the run
    EXPECT_EQ(p.options.preserveMetadata, 2);
    EXPECT_EQ(p.options.overwrite, 1);
    EXPECT_EQ(p.options.preserveTimestamp, 1);

    // A typed profile file is kept, and a typed fine-tune setting wins.
    p = Parse({folder / "a.jpg", folder / "typed.dnp", "-aft-"}, prefs);
    EXPECT_TRUE(p.errors.empty());
    // The .dnp argument stands among the inputs without a switch; its extension makes it the
    // profile, which then replaces the stored path.
    EXPECT_EQ(p.options.profilePath, folder / "typed.dnp");
    EXPECT_EQ(p.options.autoFineTune, 2);
}

TEST(CliParser, MatchingAndSmartProfileSettings)
{
    clitest::TempFolder folder;
    clitest::WriteFile(folder / "a.jpg", "x");
    MemoryPreferences prefs(Values{{"MatchingProfileDir", "/profiles"}, {"ISOPriority", "0"}, {"SmartProfileKind", "2"}});
    Parsed p = Parse({folder / "a.jpg", "-mp"}, prefs);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.options.matchingFolder, "/profiles");
    // The digits stand for device, ISO, compression, resolution, sharpness and exposure, in that
    // order. The defaults are 321111, so a stored ISO priority of 0 changes just the second digit.
    EXPECT_EQ(FormatPriorities(p.options.devicePriority, p.options.isoPriority, p.options.compressionPriority,
                               p.options.resolutionPriority, p.options.sharpnessPriority, p.options.exposurePriority),
              "301111");

    // Typed values win one by one: -pf= replaces the stored folder and the second digit of 012301
    // gives ISO 1 instead of the stored 0, while the smart kind, not typed here, still comes from
    // the store.
    p = Parse({folder / "a.jpg", "-sp", "-pf=/mine", "-mpp=012301"}, prefs);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.options.matchingFolder, "/mine");
    EXPECT_EQ(p.options.smartKind, 2);
    EXPECT_EQ(p.options.isoPriority, 1);

    p = Parse({folder / "a.jpg", "-sp", "-smp=ap"}, prefs);
    EXPECT_EQ(p.options.smartKind, 1);

    // Smart Profile stored as the default method runs like a typed one.
    MemoryPreferences smart(Values{{"DefProfileMethod", "5"}, {"MatchProfileFromImageDir", "true"}});
    p = Parse({folder / "a.jpg"}, smart);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.options.profileMethod, 5);
    EXPECT_TRUE(p.options.matchFromImageFolder);
    EXPECT_EQ(FormatPriorities(p.options.devicePriority, p.options.isoPriority, p.options.compressionPriority,
                               p.options.resolutionPriority, p.options.sharpnessPriority, p.options.exposurePriority),
              "321111");
}

TEST(CliParser, FormatsAndDepthsThatGoTogether)
{
    clitest::TempFolder folder;
    clitest::WriteFile(folder / "a.jpg", "x");
    MemoryPreferences prefs(Values{{"DefProfileMethod", "1"}});
    // Format 2 is JPEG, 3 TIFF and 4 PNG; depth 0 is 8 bits, 1 is 16, 2 matches the input and 3 is
    // 32. TIFF takes each of them, PNG refuses 32 and JPEG refuses 16. The last case types no
    // format, so the depth is judged against the default, JPEG.
    const struct {
        std::vector<std::string> switches;
        int format, depth;
        bool ok;
    } cases[] = {
        {{"-f=tif", "-b=8"}, 3, 0, true},  {{"-f=TIFF", "-b=16"}, 3, 1, true}, {{"-f=tif", "-b=32"}, 3, 3, true},
        {{"-f=tif", "-b=M"}, 3, 2, true},  {{"-f=png", "-b=16"}, 4, 1, true}, {{"-f=jpeg", "-b=match"}, 2, 2, true},
        {{"-f=png", "-b=32"}, 4, 3, false}, {{"-b=16"}, 2, 1, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.switches;
        arguments.push_back(folder / "a.jpg");
        const Parsed p = Parse(arguments, prefs);
        // Checked for the refused pairs as well: the error is reported, but the options keep what
        // was asked for.
        EXPECT_EQ(p.options.outputFormat, c.format) << c.switches[0];
        EXPECT_EQ(p.options.bitDepth, c.depth) << c.switches[0];
        EXPECT_EQ(p.errors.empty(), c.ok) << c.switches[0];
    }
    const Parsed png = Parse({folder / "a.jpg", "-f=png"}, prefs);
    EXPECT_EQ(png.options.pngCompression, 6);
    const Parsed level = Parse({folder / "a.jpg", "-f=png", "-c=0"}, prefs);
    // Level 0 is a real choice and must not be mistaken for "not given", which would turn it into
    // 6.
    EXPECT_EQ(level.options.pngCompression, 0);
}

TEST(CliParser, UnreadablePreferencesChangeNothingElse)
{
    clitest::TempFolder folder;
    clitest::WriteFile(folder / "a.jpg", "x");
    MemoryPreferences broken(Values{}, false);
    const Parsed p = Parse({folder / "a.jpg"}, broken);
    EXPECT_EQ(p.errors, std::vector<std::string>{"Could not read the application preferences"});
    EXPECT_EQ(p.options.profileMethod, 255);
    // An empty store gives format 2, as the defaults test shows. Here it stays 5, because defaults
    // are filled in only once the preferences have opened.
    EXPECT_EQ(p.options.outputFormat, 5);
}

TEST(CliParser, TargetModeTakesItsInputRoot)
{
    clitest::TempFolder folder;
    clitest::WriteFile(folder / "shots/t1.tif", "x");
    MemoryPreferences prefs(Values{});
    // With a value, -sp= names a folder, which parsing creates along with its missing parents;
    // without one, the same letters choose Smart Profile.
    Parsed p = Parse({"-apt", "-sp=" + (folder / "profiles/deep"), folder / "shots"}, prefs);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.options.targetInputRoot, folder / "shots");
    EXPECT_TRUE(clitest::FileExists(folder / "profiles/deep"));
    // Given a file, the root is the folder that holds it; given a folder, as above, it is that
    // folder itself. The profile switches at the end of this line are accepted without an error.
    p = Parse({"-apt", "-sp=" + (folder / "profiles"), folder / "shots/t1.tif", "-l=" + (folder / "log.txt"),
               "-pf=x", "-mpp=000000", "-smp=AM"},
              prefs);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.options.targetInputRoot, folder / "shots");
    // The preferences are not consulted in this mode.
    EXPECT_TRUE(prefs.reads.empty());
}

TEST(CliParser, DuplicateMessagesKeepTheirFirstPlace)
{
    // The repeats are not all adjacent, so dropping neighbours alone would leave "b, a, b, c, a",
    // and sorting first would lose the order.
    std::vector<std::string> list = {"b", "a", "b", "c", "a", "a"};
    RemoveDuplicateMessages(list);
    EXPECT_EQ(list, (std::vector<std::string>{"b", "a", "c"}));
}

TEST(CliParser, ListFileLinesStandAsTheyAre)
{
    clitest::TempFolder folder;
    // Only the newline ends a line, and only empty lines are dropped. The leading space and the
    // carriage return stay, "@other" is not opened as a further list, and the last line counts
    // without a newline.
    clitest::WriteFile(folder / "list.txt", "one\n\n -r\r\n@other\ntwo.dnp\nlast");
    CommandLineOptions o;
    std::vector<std::string> errors;
    ReadListFile(o, folder / "list.txt", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(o.inputArguments, (std::vector<std::string>{"one", " -r\r", "@other", "two.dnp", "last"}));
    // On Linux a directory can be opened for reading and fails only at the first read, so a
    // successful open is not proof enough that there is a list.
    ReadListFile(o, folder.Path(), errors); // a folder is no list file
    EXPECT_EQ(errors, std::vector<std::string>{"Could not open list file \"" + folder.Path() + "\""});
}

} // namespace
