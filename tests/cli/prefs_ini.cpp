// Reading the desktop application's preferences: a file written by its
// settings store (tests/cli/data/prefs_fixture.conf, written once by
// data/write_prefs_fixture.cpp) and hand-made files for the corners of the
// INI encoding.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "IniSettingsFile.h"
#include "RegistryReader.h"
#include "support/CliTestSupport.h"

namespace {

using Dovrin::IniSettingsFile;
using Dovrin::IniValue;
using Dovrin::RegistryReader;

// The path leads into the source tree, so it does not depend on the working folder. The tests only
// read this file.
const std::string Fixture = std::string(DOVRIN_SOURCE_DIR) + "/tests/cli/data/prefs_fixture.conf";

TEST(PrefsIni, FixtureTextsDecode)
{
    RegistryReader reader(Fixture);
    ASSERT_TRUE(reader.Open());
    // The value is a std::string and not a C string so that "a\0b", built with length 3, keeps its
    // NUL. The literal for Control is split after \x01 because the following f would otherwise be
    // read as another hex digit.
    const struct {
        const char* key;
        std::string value;
    } texts[] = {
        {"MatchingProfileDir", "/home/me/Profiles, old;new=1"},
        {"AtText", "@home"},
        {"AtAtText", "@@x"},
        {"Escapes", "tab\there\nnl \"q\" back\\slash"},
        {"Control", "x\x01" "f\x7fz"},
        {"WithNul", std::string("a\0b", 3)},
        {"DefOutputDir", "/home/me/Z\xC3\xBCrich/\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE/\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
        {"Spaces", "  lead and trail  "},
        {"key with space%", "percent"},
        {"\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87", "cyrillic key"},
        {"CaseKey", "upper"},
        {"casekey", "lower"},
        {"EmptyText", ""},
        {"General", "general key"},
        {"Group/Sub", "5"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(reader.ReadString(t.key, "default"), t.value) << t.key;
}

TEST(PrefsIni, FixtureNumbersTruthsAndBytes)
{
    // Open is not called in this test, and the reads must still deliver the file's values.
    RegistryReader reader(Fixture);
    bool found = false;
    EXPECT_EQ(reader.ReadInt("NumThreads", 1, found), 6);
    EXPECT_TRUE(found);
    EXPECT_EQ(reader.ReadInt("Negative", 1), -17);
    EXPECT_EQ(reader.ReadInt("Ratio", 1), 3); // a stored decimal rounds as the application reads it
    EXPECT_FLOAT_EQ(reader.ReadFloat("Ratio", 0), 2.5f);
    // The flag is cleared before each read, so a true left over from the previous one cannot pass
    // for a new success.
    found = false;
    EXPECT_TRUE(reader.ReadBool("UseOnlyGPU", false, found));
    EXPECT_TRUE(found);
    found = false;
    EXPECT_FALSE(reader.ReadBool("DefAutoFineTine", true, found));
    EXPECT_TRUE(found);

    unsigned char bytes[16] = {};
    ASSERT_EQ(reader.ReadData("JobWin", bytes, sizeof bytes), 8);
    // The bytes include a zero, so both strings are built with an explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), std::string("\x01\x02 ab\xff\x00z", 8));
    // A short buffer gets what fits and nothing beyond it.
    unsigned char small[4] = {9, 9, 9, 9};
    // The result is the number of bytes copied, 3, and not the 8 that are stored. The fourth
    // element keeps its 9.
    EXPECT_EQ(reader.ReadData("JobWin", small, 3), 3);
    EXPECT_EQ(small[2], ' ');
    EXPECT_EQ(small[3], 9);
}

TEST(PrefsIni, FixtureWrongKindsAndAbsentKeysGiveDefaults)
{
    RegistryReader reader(Fixture);
    // The first two and the fourth and fifth entries differ in reason: lists, a byte array and a
    // rectangle are present but are no plain text, "Sub" exists only as Group/Sub, and
    // "NUMTHREADS" differs from the stored key in case.
    struct {
        const char* key;
    } keys[] = {{"List"}, {"EmptyList"}, {"JobWin"}, {"Place"}, {"Sub"}, {"Absent"}, {"NUMTHREADS"}};
    for (const auto& k : keys) {
        bool found = false;
        EXPECT_EQ(reader.ReadInt(k.key, 42, found), 42) << k.key;
        EXPECT_FALSE(found) << k.key;
        EXPECT_EQ(reader.ReadString(k.key, "d"), "d") << k.key;
    }
    // Texts that are no number or truth value.
    bool found = false;
    EXPECT_EQ(reader.ReadInt("MatchingProfileDir", 7, found), 7);
    // The text "@home" is present, yet found stays false after both failed conversions: a value
    // that does not parse is treated like an absent key.
    EXPECT_TRUE(reader.ReadBool("AtText", true, found));
    EXPECT_FALSE(found);
    EXPECT_EQ(reader.ReadFloat("CaseKey", 1.5f), 1.5f);
    // Texts are no byte arrays.
    char buffer[8];
    EXPECT_EQ(reader.ReadData("CaseKey", buffer, sizeof buffer), 0);
    // Zero is also the count for a stored empty byte array, so the count alone does not tell a
    // caller whether the key exists.
    EXPECT_EQ(reader.ReadData("Absent", buffer, sizeof buffer), 0);
    // A key that is not UTF-8 cannot be formed.
    EXPECT_EQ(reader.ReadData("\xFF", buffer, sizeof buffer), -1);
}

TEST(PrefsIni, ListsDecodeItemByItem)
{
    IniSettingsFile file;
    // A comma inside quotes does not split, and the blank after a separating comma is dropped. The
    // comma at the end of the first list opens one more, empty item, which makes three.
    file.Parse("[General]\nList=one, \"two, three\", \nAt=@@a, b\nTyped=@ByteArray(x), y\n");
    const IniValue* list = file.Find("List");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind, IniValue::List);
    EXPECT_EQ(list->items, (std::vector<std::string>{"one", "two, three", ""}));
    // The at sign is decoded in each item separately, so @@a loses one sign while b is left alone.
    EXPECT_EQ(file.Find("At")->items, (std::vector<std::string>{"@a", "b"}));
    // A single typed item turns the whole value into another kind, even though its neighbour is a
    // text.
    EXPECT_EQ(file.Find("Typed")->kind, IniValue::Other);
}

TEST(PrefsIni, HandMadeCornersOfTheFormat)
{
    const struct {
        const char* what;
        std::string file;
        // The key is the full name: section, slash, key. Keys of the general section carry no
        // prefix, which is why D under [Other] is not found as plain D, and why C under [%General]
        // needs the name General/C.
        const char* key;
        // Escapes and percent codes appear here decoded: octal 101 is 65, the letter A, and octal
        // 60 is 48, the digit 0. In the key S%3DT%U00FC, %3D gives an equals sign and %U00FC the
        // code point U+00FC, which is C3 BC in UTF-8.
        std::string value; // "<absent>" when the key must not be found as text
    } cases[] = {
        {"keys before any section are top-level", "A=1\n[General]\nB=2\n", "A", "1"},
        {"section name without case", "[GENERAL]\nB=2\n", "B", "2"},
        {"a real group named General", "[%General]\nC=3\n", "C", "<absent>"},
        {"its full key", "[%General]\nC=3\n", "General/C", "3"},
        {"other sections are groups", "[General]\n[Other]\nD=4\n", "D", "<absent>"},
        {"backslash in a key is a group separator", "[General]\nE\\F=5\n", "E/F", "5"},
        {"later value wins, also across a reopened section", "[General]\nG=1\n[X]\nG=2\n[General]\nG=3\n", "G", "3"},
        {"comment lines and trailing comments", "; note\n[General]\n;H=0\nH=value ; comment\n", "H", "value"},
        {"blanks around key and value", "[General]\n  I  =   spaced out  \t\n", "I", "spaced out"},
        {"CRLF line ends", "[General]\r\nJ=crlf\r\nK=2\r\n", "J", "crlf"},
        {"byte order mark", "\xEF\xBB\xBF[General]\nL=bom\n", "L", "bom"},
        {"escaped line end continues the value", "[General]\nM=one\\\ntwo\n", "M", "onetwo"},
        {"quoted value spans lines", "[General]\nN=\"x\ny\"\n", "N", "x\ny"},
        {"octal escape", "[General]\nO=\\101\\60\n", "O", "A0"},
        {"hex escape stops at a non-digit", "[General]\nP=\\x41g\n", "P", "Ag"},
        {"unknown escape is dropped", "[General]\nQ=a\\qb\n", "Q", "ab"},
        {"a second equals sign belongs to the value", "[General]\nR=a=b\n", "R", "a=b"},
        {"percent-encoded key", "[General]\nS%3DT%U00FC=v\n", "S=T\xC3\xBC", "v"},
        {"broken percent code stays literal", "[General]\nU%zz%=w\n", "U%zz%", "w"},
        {"@String keeps a leading at sign", "[General]\nV=@String(@x)\n", "V", "@x"},
        {"an at sign alone is a text", "[General]\nW=@\n", "W", "@"},
        {"@Invalid is no text", "[General]\nX=@Invalid()\n", "X", "<absent>"},
        {"line without equals sign is ignored", "[General]\njunk\nY=1\n", "Y", "1"},
        {"invalid UTF-8 becomes replacement characters", "[General]\nZ=a\xFF" "b\n", "Z", "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& c : cases) {
        // A new object for each case keeps the entries of one text from answering for the next.
        IniSettingsFile file;
        file.Parse(c.file);
        const IniValue* v = file.Find(c.key);
        if (c.value == "<absent>") {
            // Both outcomes count as absent, since a value such as @Invalid() may be kept as an
            // entry that is not a text.
            EXPECT_TRUE(v == nullptr || v->kind != IniValue::Text) << c.what;
        } else {
            // This check is fatal because the next lines dereference the pointer.
            ASSERT_NE(v, nullptr) << c.what;
            EXPECT_EQ(v->kind, IniValue::Text) << c.what;
            EXPECT_EQ(v->text, c.value) << c.what;
        }
    }
}

TEST(PrefsIni, DamagedFilesEndCleanly)
{
    // Truncated escapes, quotes and sections: decoded as far as they go.
    const char* damaged[] = {
        "[General]\nA=abc\\",       "[General]\nA=\\x",         "[General]\nA=\\x123456789",
        "[General]\nA=\"unclosed",  "[General\nA=1",            "[General]\nA=\\",
        "[General]\n=nokey",        "[",                        "=",
        "[General]\nA=\\\r",        "\"",                       "[General]\nA=1,",
        "[%41]\nB=1",               "[General]\nA=@ByteArray(", "[General]\nA=\xF0\x9F",
    };
    for (const char* text : damaged) {
        IniSettingsFile file;
        file.Parse(text);
        // The bound shows that parsing came to an end and made up no entries. Which parts survive
        // is not checked for these texts.
        EXPECT_LE(file.Count(), 2u) << text;
    }
    IniSettingsFile file;
    // The lone backslash at the end disappears, but the two blanks before it stay, although blanks
    // at the end of a plain value are trimmed.
    file.Parse("[General]\nA=abc  \\");
    ASSERT_NE(file.Find("A"), nullptr);
    EXPECT_EQ(file.Find("A")->text, "abc  ");
    // 0x10041 is 65601, and taking away 65536 leaves 65, the letter A. Parsing again into the same
    // object must show the new value under A.
    file.Parse("[General]\nA=\\x10041");
    EXPECT_EQ(file.Find("A")->text, "\x41"); // a code unit wraps at 16 bits
}

TEST(PrefsIni, RandomDamageDecodesSafely)
{
    // Settings files are outside input: mutated copies of the fixture and
    // texts drawn from the characters the format gives meaning to must decode
    // without reading out of bounds, whatever they hold.
    const std::string original = clitest::ReadFile(Fixture);
    // With an empty original, the even rounds would have no settings to damage.
    ASSERT_FALSE(original.empty());
    static const char alphabet[] = "[]=;,\"\\@%\r\n\t xU0aF()General\xC3\xBC\xF0\x9F\x98\x80\xFF";
    std::mt19937 random(12);
    // The array size counts the closing NUL, so the last letter is at size minus 2 and the NUL is
    // not drawn.
    std::uniform_int_distribution<int> letter(0, sizeof alphabet - 2);
    for (int round = 0; round < 3000; ++round) {
        std::string text = original;
        // Even rounds make one to eight edits to a copy of the fixture, which keeps much of its
        // structure. Odd rounds build up to 199 characters from the alphabet alone.
        if (round % 2 == 0) {
            for (int edits = 1 + static_cast<int>(random() % 8); edits > 0; --edits) {
                // Adding one lets an edit fall at the very end of the text, and it keeps the
                // divisor above zero after a cut has left the text empty.
                const std::size_t at = random() % (text.size() + 1);
                switch (random() % 3) {
                case 0: text.insert(at, 1, alphabet[letter(random)]); break;
                case 1: if (at < text.size()) text.erase(at, 1 + random() % 16); break;
                // This drops the rest of the text from the chosen position, as in a file that was
                // written only in part.
                default: text.resize(at); break;
                }
            }
        } else {
            text.clear();
            for (int n = static_cast<int>(random() % 200); n > 0; --n)
                text += alphabet[letter(random)];
        }
        IniSettingsFile file;
        file.Parse(text);
        // No value is compared. A round passes when parsing, lookup and number conversion all
        // return, whatever they found.
        for (const char* key : {"NumThreads", "List", "JobWin", "General", "a"}) {
            const IniValue* v = file.Find(key);
            if (v && v->kind == IniValue::Text) {
                int i = 0;
                Dovrin::ParseSettingInt(v->text, i);
            }
        }
    }
}

TEST(PrefsIni, NumbersAndTruthValuesOfTexts)
{
    int i = 0;
    // Blanks around the number are accepted, whereas letters after it, as in "12abc", are not.
    EXPECT_TRUE(Dovrin::ParseSettingInt(" 12 ", i));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(Dovrin::ParseSettingInt("-2147483648", i));
    EXPECT_EQ(i, -2147483647 - 1);
    // This is one more than the largest int. It must be refused and not wrap to the negative limit
    // accepted above.
    EXPECT_FALSE(Dovrin::ParseSettingInt("2147483648", i));
    EXPECT_FALSE(Dovrin::ParseSettingInt("1e300", i));
    EXPECT_FALSE(Dovrin::ParseSettingInt("12abc", i));
    EXPECT_FALSE(Dovrin::ParseSettingInt("", i));
    EXPECT_FALSE(Dovrin::ParseSettingInt("nan", i));
    bool b = false;
    EXPECT_TRUE(Dovrin::ParseSettingBool("True", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(Dovrin::ParseSettingBool("0", b));
    EXPECT_FALSE(b);
    // A number other than zero counts as true, while a word such as "yes" is no truth value at
    // all.
    EXPECT_TRUE(Dovrin::ParseSettingBool("2", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(Dovrin::ParseSettingBool("yes", b));
    float f = 0;
    EXPECT_TRUE(Dovrin::ParseSettingFloat("-0.25", f));
    EXPECT_EQ(f, -0.25f);
    // The largest float is about 3.4e38, so 1e39 is out of range and must not be passed on as
    // infinity.
    EXPECT_FALSE(Dovrin::ParseSettingFloat("1e39", f));
    EXPECT_FALSE(Dovrin::ParseSettingFloat("inf", f));
}

TEST(PrefsIni, MissingFileGivesDefaults)
{
    clitest::TempFolder folder;
    RegistryReader reader(folder / "nothing/Dovrin SL.conf");
    // A missing file is no failure: Open succeeds and the reads below return their defaults.
    EXPECT_TRUE(reader.Open());
    bool found = false;
    EXPECT_EQ(reader.ReadInt("DefProfileMethod", 0, found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(reader.ReadString("FilteredSuffix", "_filtered"), "_filtered");
    EXPECT_TRUE(reader.ReadBool("PreserveEXIF", true));
    char buffer[4];
    EXPECT_EQ(reader.ReadData("JobWin", buffer, sizeof buffer), 0);
}

TEST(PrefsIni, UnreadableFilesDoNotOpen)
{
    clitest::TempFolder folder;
    // A folder in place of the file, a FIFO and a device (opened without
    // waiting for a writer), and a file too large to be settings.
    mkdir((folder / "folder.conf").c_str(), 0777);
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
    ASSERT_EQ(mkfifo((folder / "fifo.conf").c_str(), 0600), 0);
    // The device delivers zeros without end, so a reader that waited for the end of the file would
    // not finish.
    ASSERT_EQ(symlink("/dev/zero", (folder / "device.conf").c_str()), 0);
    const std::string large = folder / "large.conf";
    const int fd = open(large.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // This sets the size to one byte over the limit without writing any data.
    ASSERT_EQ(ftruncate(fd, IniSettingsFile::MaxFileSize + 1), 0);
    close(fd);
    for (const std::string& path : {folder / "folder.conf", folder / "fifo.conf", folder / "device.conf", large}) {
        RegistryReader reader(path);
        EXPECT_FALSE(reader.Open()) << path;
        bool found = false;
        EXPECT_EQ(reader.ReadInt("NumThreads", 3, found), 3);
        EXPECT_FALSE(found);
        char buffer[4];
        // The result is -1 here but 0 for a missing file, so ReadData tells the two apart, while
        // ReadInt returns its default in both cases.
        EXPECT_EQ(reader.ReadData("JobWin", buffer, sizeof buffer), -1);
    }
}

TEST(PrefsIni, DamagedLinesAreLeftOutAsTheDesktopLeavesThemOut)
{
    clitest::TempFolder folder;
    const std::string path = folder / "damaged.conf";
    // The quote before _x is not closed. That costs FilteredSuffix its value, but the two lines
    // after it must still be read as keys of their own and not be swallowed by the quoted text.
    clitest::WriteFile(path, "[General]\nFilteredSuffix=\"_x\nProfileDir=/p\nDefProfileMethod=2\n");
    RegistryReader reader(path);
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(reader.ReadString("FilteredSuffix", "_filtered"), "_filtered");
    EXPECT_EQ(reader.ReadString("ProfileDir", ""), "/p");
    EXPECT_EQ(reader.ReadInt("DefProfileMethod", 0), 2);
}

TEST(PrefsIni, UserSettingsPathFollowsTheEnvironment)
{
    const char* oldHome = std::getenv("HOME");
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    // The texts are copied at once because setenv and unsetenv may invalidate what getenv
    // returned. Later the old pointers are only tested for null.
    const std::string savedHome = oldHome ? oldHome : "";
    const std::string savedXdg = oldXdg ? oldXdg : "";

    setenv("HOME", "/home/u", 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(RegistryReader::UserSettingsPath(), "/home/u/.config/org.dovrin/Dovrin SL.conf");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(RegistryReader::UserSettingsPath(), "/cfg/org.dovrin/Dovrin SL.conf");
    // An empty variable is treated like an unset one, so the path falls back to .config under
    // HOME.
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(RegistryReader::UserSettingsPath(), "/home/u/.config/org.dovrin/Dovrin SL.conf");
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    // With neither variable set there is no path to build. A reader without a path then fails to
    // open, unlike one whose file is merely missing.
    EXPECT_EQ(RegistryReader::UserSettingsPath(), "");
    RegistryReader nowhere;
    EXPECT_FALSE(nowhere.Open());

    // Both variables are unset at this point, so one that was not set before needs no action. The
    // checks above are not fatal, so a failure among them still leads here.
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    if (oldXdg)
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

} // namespace
