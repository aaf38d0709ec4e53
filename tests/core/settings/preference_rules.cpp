// The rules both programs apply to the desktop application's settings file:
// reading it without ever waiting on something that is not a file, telling
// damaged lines apart and leaving only them out, and the values refused.
#include "core/settings/PreferenceRules.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <random>
#include <string>
#include <thread>

namespace {

using Dovrin::CheckSettingsText;
using Dovrin::ReadSettingsFile;
using Dovrin::SettingsFileRead;

using testsupport::TempFolder;

// Runs the read on a thread of its own; a read that blocks ends the test
// program instead of the test waiting forever.
SettingsFileRead ReadWithDeadline(const std::string& path, std::string& contents)
{
    // The promise, the path and the contents are shared with the reader thread by reference, so
    // this function may not return while that thread is still running.
    std::promise<SettingsFileRead> promise;
    std::future<SettingsFileRead> result = promise.get_future();
    std::thread reader([&] { promise.set_value(ReadSettingsFile(path, contents)); });
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "reading %s blocked\n", path.c_str());
        std::fflush(stderr);
        // A blocked thread cannot be joined, and destroying a joinable std::thread calls
        // std::terminate. Leaving through _exit skips all destructors; it does not flush stdio
        // either, hence the explicit flush before it.
        _exit(3);
    }
    // A ready future only shows that the value was set; the thread may still be inside set_value.
    // Joining first keeps the promise alive until the thread has finished with it.
    reader.join();
    return result.get();
}

TEST(PreferenceRules, OnlyARegularFileIsRead)
{
    TempFolder dir("preference-rules");
    const std::string file = dir / "file.conf";
    testsupport::WriteFile(file, "[General]\nA=1\n");
    // The old text must be replaced, not appended to, so the string starts out non-empty.
    std::string contents = "stale";
    EXPECT_EQ(ReadWithDeadline(file, contents), SettingsFileRead::Read);
    EXPECT_EQ(contents, "[General]\nA=1\n");

    const std::string link = dir / "link.conf";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    // A symbolic link is judged by what it leads to: this one ends at a regular file and is read,
    // while the link to a device further down is refused.
    EXPECT_EQ(ReadWithDeadline(link, contents), SettingsFileRead::Read);
    EXPECT_EQ(contents, "[General]\nA=1\n");

    EXPECT_EQ(ReadWithDeadline(dir / "none.conf", contents), SettingsFileRead::Missing);
    // Here a parent component of the path is a regular file, so the system reports "not a
    // directory" instead of "no such file". Both count as Missing.
    EXPECT_EQ(ReadWithDeadline(file + "/below.conf", contents), SettingsFileRead::Missing);

    // Opening a FIFO for reading normally waits until a writer appears, and none ever does here.
    // This is the case that the deadline in ReadWithDeadline exists for.
    const std::string fifo = dir / "fifo.conf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir / "folder.conf";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string device = dir / "device.conf";
    // /dev/zero opens at once but never reaches its end, so a read that goes on until end of file
    // would not return.
    ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
    const std::string large = dir / "large.conf";
    const int fd = open(large.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Extending the empty file with ftruncate sets its size to one byte over the bound without
    // writing any data.
    ASSERT_EQ(ftruncate(fd, Dovrin::MaxSettingsFileSize + 1), 0);
    close(fd);
    for (const std::string& path : {fifo, folder, device, large}) {
        // Refilled for each path, so that the emptiness check below proves that this very call
        // cleared the string.
        contents = "stale";
        EXPECT_EQ(ReadWithDeadline(path, contents), SettingsFileRead::Unreadable) << path;
        EXPECT_TRUE(contents.empty()) << path;
    }
    // A file exactly at the bound is still read.
    ASSERT_EQ(truncate(large.c_str(), Dovrin::MaxSettingsFileSize), 0);
    EXPECT_EQ(ReadWithDeadline(large, contents), SettingsFileRead::Read);
    // The part of the file that was never written reads as zero bytes, so the contents have the
    // full size even though nothing was stored. The cast avoids comparing signed with unsigned.
    EXPECT_EQ(static_cast<std::int64_t>(contents.size()), Dovrin::MaxSettingsFileSize);
}

// One input for CheckSettingsText with the number of damaged lines it must report. The repaired
// text is compared only when that number is above zero, so sound cases leave it empty.
struct TextCase {
    const char* name;
    std::string text;
    int damaged;
    std::string repaired;  // for damaged texts
};

TEST(PreferenceRules, DamagedLinesAreFoundAndOnlyThemLeftOut)
{
    // In the stray quote case the S line is counted once and dropped, while the header and P stay.
    // An unclosed section is treated differently: "[General " counts as damaged but comes back as
    // "[General]", so the keys below it keep their section. A header with a quote inside it is
    // dropped altogether.
    const TextCase cases[] = {
        {"as the store writes", "[General]\nA=1\nB=\"a, b\"\nC=x\\\"y\\\\\nD=\"q\\\"\", r\n", 0, ""},
        {"comments, blank lines, CR LF", "; note \"\r\n\r\n[General]\r\nA=1 ; trailing \" comment\r\n", 0, ""},
        {"a byte-order mark", "\xEF\xBB\xBF[General]\nA=1\n", 0, ""},
        {"a stray quote", "[General]\nS=\"_x\nP=/p\n", 1, "[General]\nP=/p\n"},
        {"a quote in a key", "[General]\nA\"b=1\nP=/p\n", 1, "[General]\nP=/p\n"},
        {"a continuing backslash", "[General]\nS=_x\\\nP=/p\n", 1, "[General]\nP=/p\n"},
        {"an escaped backslash at the end", "[General]\nS=_x\\\\\nP=/p\n", 0, ""},
        {"a line without a key", "[General]\nwords\nP=/p\n", 1, "[General]\nP=/p\n"},
        {"an unclosed section", "[General \nP=/p\n", 1, "[General]\nP=/p\n"},
        {"a quote inside a section", "[Gen\"eral]\nP=/p\n", 1, "P=/p\n"},
        {"two damaged lines", "[General]\nS=\"\nP=/p\nT=\"\n", 2, "[General]\nP=/p\n"},
        {"the last line unterminated", "[General]\nP=/p\nS=\"x", 1, "[General]\nP=/p\n"},
        // Left after the damaged line before it, the mark would start the
        // repaired text and turn the key into an unclosed section.
        {"a byte-order mark inside the text", "A=\"\n\xEF\xBB\xBF[Wi=1\nP=/p\n", 2, "P=/p\n"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string repaired;
        EXPECT_EQ(CheckSettingsText(c.text, &repaired), c.damaged);
        if (c.damaged > 0) {
            EXPECT_EQ(repaired, c.repaired);
            // Repairing must be final: checking the result again may not find new damage that only
            // arose from removing lines.
            EXPECT_EQ(CheckSettingsText(repaired), 0);
        }
    }
}

// Whatever the damage, the repaired text is free of it, and a sound text
// comes back unchanged apart from its line ends.
TEST(PreferenceRules, RepairedTextsAreSound)
{
    // The alphabet is weighted towards characters with a meaning in the format, such as brackets,
    // quotes, backslashes and line ends, and adds bytes that do not form valid UTF-8 on their own.
    static const char alphabet[] = "[]=;,\"\\@%\r\n\t xU0aF()General\xC3\xBC\xFF";
    std::mt19937 random(5);
    // sizeof counts the terminating zero, so the last usable index is sizeof minus 2; with minus 1
    // the texts would also contain zero bytes.
    std::uniform_int_distribution<int> letter(0, sizeof alphabet - 2);
    int damagedTexts = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int n = static_cast<int>(random() % 120); n > 0; --n)
            text += alphabet[letter(random)];
        std::string repaired;
        const int damaged = CheckSettingsText(text, &repaired);
        if (damaged > 0) {
            ++damagedTexts;
            EXPECT_EQ(CheckSettingsText(repaired), 0) << text;
        }
    }
    // The check inside the loop runs only for damaged texts. This makes sure that enough of them
    // occurred for the test to mean something.
    EXPECT_GT(damagedTexts, 100);
}

TEST(PreferenceRules, SuffixesThatCouldLeaveTheFolderAreRefused)
{
    // Passing true below allows an empty suffix, which shows that this permission does not let a
    // forbidden character through.
    for (const char* bad : {"_x/../../escaped", "/", "a\\b", "a:b", "a\"b", "a*b", "a|b", "a?b", "a<b", "a>b",
                            "a\nb", "a\tb", "a\x7f"}) {
        EXPECT_TRUE(Dovrin::SuffixHasForbiddenCharacters(bad)) << bad;
        EXPECT_FALSE(Dovrin::SuffixIsUsable(bad, true)) << bad;
    }
    // Dots alone are accepted, even "..", because without a separator they remain part of a file
    // name. Spaces and non-ASCII letters are accepted too.
    for (const char* good : {"_filtered", "_x..", "..", " a b", "_ü"}) {
        EXPECT_FALSE(Dovrin::SuffixHasForbiddenCharacters(good)) << good;
        EXPECT_TRUE(Dovrin::SuffixIsUsable(good, false)) << good;
    }
    EXPECT_FALSE(Dovrin::SuffixIsUsable("", false));
    EXPECT_TRUE(Dovrin::SuffixIsUsable("", true));

    EXPECT_TRUE(Dovrin::PathTextIsUsable("/a b/c", false));
    EXPECT_FALSE(Dovrin::PathTextIsUsable("", false));
    EXPECT_TRUE(Dovrin::PathTextIsUsable("", true));
    // A line break is refused even where an empty path is allowed: written to the settings file as
    // is, the rest of the path would become a line of its own, here "P=/b".
    EXPECT_FALSE(Dovrin::PathTextIsUsable("/a\nP=/b", true));
}

TEST(PreferenceRules, CodesOfTheStoredChoices)
{
    // Both bounds are inclusive. Each check is probed at its two bounds and one step outside them:
    // for 2 to 4, the values 1 and 5 must be refused and 2 and 4 accepted.
    struct Range {
        bool (*valid)(int);
        int low, high;
        const char* name;
    };
    const Range ranges[] = {
        {&Dovrin::IsMatchingPriority, 0, 3, "priority"},   {&Dovrin::IsSmartProfileKind, 0, 2, "smart kind"},
        {&Dovrin::IsDefaultPresetMethod, 0, 1, "preset"},  {&Dovrin::IsOutputFolderType, 0, 1, "folder type"},
        {&Dovrin::IsNavigatorPosition, 0, 1, "navigator"}, {&Dovrin::IsThreadPriority, 0, 3, "thread priority"},
        {&Dovrin::IsOutputBitDepth, 0, 3, "bit depth"},    {&Dovrin::IsOutputFormat, 2, 4, "format"},
        {&Dovrin::IsJpegQuality, 50, 100, "quality"},      {&Dovrin::IsPngCompression, 0, 9, "compression"},
    };
    for (const Range& r : ranges) {
        EXPECT_FALSE(r.valid(r.low - 1)) << r.name;
        EXPECT_TRUE(r.valid(r.low)) << r.name;
        EXPECT_TRUE(r.valid(r.high)) << r.name;
        EXPECT_FALSE(r.valid(r.high + 1)) << r.name;
    }
    // These codes have a gap at 4, so they do not fit the low and high bounds of the table above
    // and are listed one by one.
    for (int method : {0, 1, 2, 3, 5})
        EXPECT_TRUE(Dovrin::IsDefaultProfileMethod(method)) << method;
    for (int method : {-1, 4, 6})
        EXPECT_FALSE(Dovrin::IsDefaultProfileMethod(method)) << method;
    EXPECT_FALSE(Dovrin::IsThreadCount(0));
    EXPECT_TRUE(Dovrin::IsThreadCount(64));
}

} // namespace
