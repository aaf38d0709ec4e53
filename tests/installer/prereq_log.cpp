// The install log: where it goes, when it is emptied, what reaches the
// system log, and where the Linux probe puts it.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/InstallLog.h"
#include "core/InstallerConfiguration.h"
#include "core/SharedDictionary.h"
#include "linux/LinuxSystemProbe.h"
#include "support/FakeSystemProbe.h"
#include "support/TempFolder.h"

using namespace Installer;

namespace {

// Builds the shared data of one session. With no product ID it still stores a configuration, so
// that case stays distinct from a dictionary without the configuration key, which is tested
// separately.
SharedDictionary SessionWithProduct(const std::optional<std::string>& productID)
{
    InstallerConfiguration configuration;
    configuration.productID = productID;
    SharedDictionary shared;
    shared.Set(kConfigurationKey, configuration);
    return shared;
}

// Sets or unsets an environment variable for one test and restores it.
class ScopedEnvironment {
public:
    // A null value means unset, which is not the same as setting an empty string. The name is kept
    // as a bare pointer and used again in the destructor, so it must outlive the object; the value
    // is only needed during the call, because setenv copies it.
    ScopedEnvironment(const char* name, const char* value)
        : name(name)
    {
        // The old value is copied before anything changes, since a pointer from getenv may not
        // survive setenv. An unset variable leaves previous empty, and the destructor then unsets
        // it rather than leaving an empty string behind.
        if (const char* old = std::getenv(name))
            previous = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

// Reads the home folder from the account database, so the answer does not depend on HOME. It is
// empty if the account has no entry or the entry has no folder.
std::string AccountHome()
{
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

} // namespace

TEST(PrereqLog, FirstSetUpOfASessionEmptiesTheLogAndLaterOnesKeepIt)
{
    TempFolder folder;
    FakeSystemProbe probe;
    probe.logs = folder.Path();
    // The name comes from the product ID: the part of "com.x.My App" after the last dot, without
    // its blank, gives "MyApp", and "-Install.log" follows.
    const std::string file = folder / "MyApp-Install.log";
    // Old text is put in first, so that an empty file afterwards proves the set-up emptied it.
    WriteTestFile(file, "from an earlier installation\n");

    SharedDictionary shared = SessionWithProduct("com.x.My App");
    InstallLog log(probe);
    EXPECT_EQ(log.DovrinLogFileName(), nullptr);
    log.InitDovrinLogUsingSharedDictionary(shared);
    ASSERT_NE(log.DovrinLogFileName(), nullptr);
    EXPECT_EQ(std::string(log.DovrinLogFileName()), file);
    EXPECT_EQ(ReadTestFile(file), "");
    ASSERT_NE(shared.Get<bool>(kLogInitializedKey), nullptr);
    // This flag lives in the shared dictionary rather than in the log object. It is what tells
    // later set-ups of the same session to keep the file.
    EXPECT_TRUE(*shared.Get<bool>(kLogInitializedKey));

    log.DovrinLog("Checking %d prerequisites", 2);
    // Another section of the same session sets the log up again.
    log.InitDovrinLogUsingSharedDictionary(shared);
    // A second log object with the same dictionary shows that the session, not the object, decides
    // whether the file is emptied.
    InstallLog secondSection(probe);
    secondSection.InitDovrinLogUsingSharedDictionary(shared);
    secondSection.DovrinLog("second section");
    // Comparing the whole file shows both that the first line survived two more set-ups and that
    // the second object appends instead of overwriting.
    EXPECT_EQ(ReadTestFile(file), "Checking 2 prerequisites\nsecond section\n");

    // A new session empties it again.
    SharedDictionary nextSession = SessionWithProduct("com.x.My App");
    InstallLog nextLog(probe);
    nextLog.InitDovrinLogUsingSharedDictionary(nextSession);
    EXPECT_EQ(ReadTestFile(file), "");
}

TEST(PrereqLog, MessagesReachTheSystemLogAsData)
{
    TempFolder folder;
    FakeSystemProbe probe;
    probe.logs = folder.Path();
    SharedDictionary shared = SessionWithProduct("com.x.MyApp");
    InstallLog log(probe);
    log.InitDovrinLogUsingSharedDictionary(shared);

    // The text holds printf conversions. If the finished message were used as a format again, %s
    // and %n would reach for arguments that were not passed; the text must arrive unchanged in
    // both logs.
    const std::string hostile = "Running: 100%s%n%x done";
    log.DovrinLog("%s", hostile.c_str());
    ASSERT_FALSE(probe.systemLogged.empty());
    EXPECT_EQ(probe.systemLogged.back().second, hostile);
    EXPECT_EQ(probe.systemLogged.back().first, SystemLogPriority::Notice);
    EXPECT_EQ(ReadTestFile(folder / "MyApp-Install.log"), hostile + "\n");
}

TEST(PrereqLog, NoUsableProductIDLogsToTheFallbackNameWithAnError)
{
    // Each ID fails differently: absent, empty, only a blank after the last dot, which shortens to
    // nothing, and "/etc" after the last dot, whose slash cannot be part of a plain file name.
    const std::optional<std::string> cases[] = {std::nullopt, std::string(""), std::string("com.x. "),
                                                std::string("com.x/../../etc")};
    for (const auto& productID : cases) {
        // A new folder and probe per case keep the message count below from including earlier
        // cases.
        TempFolder folder;
        FakeSystemProbe probe;
        probe.logs = folder.Path();
        SharedDictionary shared = SessionWithProduct(productID);
        InstallLog log(probe);
        log.InitDovrinLogUsingSharedDictionary(shared);
        ASSERT_NE(log.DovrinLogFileName(), nullptr);
        EXPECT_EQ(std::string(log.DovrinLogFileName()), folder / "Prerequisites-Install.log")
            << productID.value_or("(none)");
        // Nothing but the set-up has logged so far, so the single message is its own error.
        ASSERT_EQ(probe.systemLogged.size(), 1u);
        EXPECT_EQ(probe.systemLogged[0].first, SystemLogPriority::Error);
        // The error must reach the fallback file as well as the system log.
        EXPECT_NE(ReadTestFile(folder / "Prerequisites-Install.log").find("Error: "),
                  std::string::npos);
    }

    // No configuration at all.
    TempFolder folder;
    FakeSystemProbe probe;
    probe.logs = folder.Path();
    SharedDictionary shared;
    InstallLog log(probe);
    log.InitDovrinLogUsingSharedDictionary(shared);
    ASSERT_NE(log.DovrinLogFileName(), nullptr);
    EXPECT_EQ(std::string(log.DovrinLogFileName()), folder / "Prerequisites-Install.log");
}

TEST(PrereqLog, WithoutALogsFolderMessagesGoOnlyToTheSystemLog)
{
    FakeSystemProbe probe; // no logs folder
    SharedDictionary shared = SessionWithProduct("com.x.MyApp");
    InstallLog log(probe);
    log.InitDovrinLogUsingSharedDictionary(shared);
    EXPECT_EQ(log.DovrinLogFileName(), nullptr);
    log.DovrinLog("still logged");
    // Exactly one message also shows that a missing logs folder is not itself reported.
    ASSERT_EQ(probe.systemLogged.size(), 1u);
    EXPECT_EQ(probe.systemLogged[0].second, "still logged");
}

TEST(PrereqLog, AnUnwritableLogsFolderIsSkipped)
{
    TempFolder folder;
    FakeSystemProbe probe;
    probe.logs = folder / "missing/folder";
    SharedDictionary other = SessionWithProduct("com.x.MyApp");
    InstallLog unwritable(probe);
    unwritable.InitDovrinLogUsingSharedDictionary(other);
    unwritable.DovrinLog("goes nowhere but the system log");
    // Only the last message is looked at, so the set-up is free to report the unusable folder
    // before it.
    EXPECT_EQ(probe.systemLogged.back().second, "goes nowhere but the system log");
}

TEST(PrereqLog, LinuxLogsFolderFollowsXDGStateHomeThenHome)
{
    TempFolder folder;
    LinuxSystemProbe probe(getuid());
    {
        ScopedEnvironment state("XDG_STATE_HOME", (folder / "state/nested").c_str());
        // Neither level of the path exists yet. Asking for the folder has to create both, which
        // the stat call below confirms.
        EXPECT_EQ(probe.LogsFolder(), folder / "state/nested");
        struct stat info;
        ASSERT_EQ(stat((folder / "state/nested").c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask drops the file type bits. Mode 0700 keeps the logs private to the user.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    {
        // A relative XDG_STATE_HOME is not a usable one.
        ScopedEnvironment state("XDG_STATE_HOME", "relative/state");
        // HOME points into the temporary folder too, so the fallback does not touch the real home.
        ScopedEnvironment home("HOME", (folder / "home").c_str());
        EXPECT_EQ(probe.HomeFolder(), folder / "home");
        EXPECT_EQ(probe.LogsFolder(), folder / "home/.local/state");
    }
}

TEST(PrereqLog, UnsetHomeUsesTheAccountsHome)
{
    const std::string accountHome = AccountHome();
    ASSERT_FALSE(accountHome.empty());
    LinuxSystemProbe probe(getuid());
    // The three values stand for unset, empty and relative. The cast gives all list elements one
    // type, which the braced list in a range-based for needs.
    for (const char* home : {static_cast<const char*>(nullptr), "", "not/absolute"}) {
        ScopedEnvironment unsetHome("HOME", home);
        ScopedEnvironment unsetState("XDG_STATE_HOME", nullptr);
        EXPECT_EQ(probe.HomeFolder(), accountHome);
        const std::optional<std::string> logs = probe.LogsFolder();
        if (!logs)
            continue; // the account's home may not be writable
        EXPECT_EQ(*logs, accountHome + "/.local/state");

        // The log set-up writes there and nowhere else; a log this test
        // creates is removed again.
        const std::string file = *logs + "/" + InstallLog::kFallbackLogName;
        // This has to be asked before the set-up, which creates the file.
        const bool existed = access(file.c_str(), F_OK) == 0;
        InstallLog log(probe);
        SharedDictionary shared = SessionWithProduct(std::nullopt);
        log.InitDovrinLogUsingSharedDictionary(shared);
        ASSERT_NE(log.DovrinLogFileName(), nullptr);
        EXPECT_EQ(std::string(log.DovrinLogFileName()), file);
        if (!existed)
            unlink(file.c_str());
    }
}
