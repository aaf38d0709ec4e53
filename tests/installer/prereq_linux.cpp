// The Linux probe: running applications from a made-up /proc and from this
// machine's, the library folders and the CUDA paths, and whose
// applications count.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/PrerequisitesFunctions.h"
#include "linux/InvokingUser.h"
#include "linux/LinuxCUDAPaths.h"
#include "linux/LinuxSystemProbe.h"
#include "support/ChildProcess.h"
#include "support/FakeSystemProbe.h"
#include "support/TempFolder.h"

using namespace Installer;

namespace {

// One made-up process folder.
void AddProcess(const TempFolder& proc, const std::string& pid, const std::string& status,
                const std::string& exe, const std::string& cmdline, const std::string& comm)
{
    const std::string folder = proc / pid;
    MakeTestFolders(folder);
    WriteTestFile(folder + "/status", status);
    // An empty exe leaves the link out, as for a process whose executable cannot be read. The
    // target need not exist, since only the link's text matters.
    if (!exe.empty()) {
        ASSERT_EQ(symlink(exe.c_str(), (folder + "/exe").c_str()), 0);
    }
    WriteTestFile(folder + "/cmdline", cmdline);
    WriteTestFile(folder + "/comm", comm);
}

// The user goes into the first number of the Uid line, the real one, and the other three stay 0. A
// probe that read another column would take each process for root's.
std::string Status(int uid, char state = 'S', int kthread = 0)
{
    return "Name:\tx\nState:\t" + std::string(1, state) + " (whatever)\nUid:\t"
        + std::to_string(uid) + "\t0\t0\t0\nKthread:\t" + std::to_string(kthread) + "\n";
}

} // namespace

TEST(PrereqLinux, ProcessNamesComeFromExecutableThenArgumentThenCommand)
{
    TempFolder proc;
    const std::string longName(300, 'a');
    // Linux appends " (deleted)" to the link when the executable has been removed or replaced, and
    // the name must come out without it. The blank inside the name stays.
    AddProcess(proc, "10", Status(1000), "/opt/Photo/Photo Editor (deleted)", "ignored", "ignored\n");
    // The length is given because the text holds a NUL: 16 characters of path, the NUL and 9 of
    // script.py make 26. Only the first argument counts, so the name is python3.
    AddProcess(proc, "9", Status(1000), "", std::string("/usr/bin/python3\0script.py\0", 26), "py\n");
    AddProcess(proc, "100", Status(1000), "", "", "worker/1\n");
    // The name of 300 characters is cut to 255.
    AddProcess(proc, "11", Status(1000), "", "/x/" + longName, "");
    // This entry and the next three are left out for user 1000: another user's process, a zombie,
    // a kernel thread and one whose status cannot be parsed.
    AddProcess(proc, "12", Status(0), "/usr/bin/other-user", "", "");
    AddProcess(proc, "13", Status(1000, 'Z'), "", "", "zombie\n");
    AddProcess(proc, "14", Status(1000, 'S', 1), "", "", "kthread\n");
    AddProcess(proc, "15", "garbage", "/usr/bin/no-status", "", "");
    MakeTestFolders(proc / "self");
    WriteTestFile(proc / "uptime", "1 1\n");

    LinuxSystemProbe probe(1000, proc.Path());
    // The order is by process number, 9, 10, 11, 100; sorting the folder names as text would put 9
    // last.
    EXPECT_EQ(probe.RunningApplicationNames(),
              (std::vector<std::string>{"python3", "Photo Editor", std::string(255, 'a'), "worker/1"}));
    EXPECT_EQ(LinuxSystemProbe(0, proc.Path()).RunningApplicationNames(),
              std::vector<std::string>{"other-user"});
    EXPECT_TRUE(LinuxSystemProbe(1000, proc / "missing").RunningApplicationNames().empty());
}

TEST(PrereqLinux, ThisMachinesProcessesOfTheUserAreSeenUntilTheyEnd)
{
    TempFolder folder;
    // The process number in the name keeps test programs running at the same time from seeing each
    // other's child.
    const std::string name = "ProbeSeenApp" + std::to_string(getpid());
    const std::string copy = folder / name;
    WriteTestFile(copy, ReadTestFile("/bin/sleep"));
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    LinuxSystemProbe mine(getuid());
    const auto seen = [&](const LinuxSystemProbe& probe) {
        const auto names = probe.RunningApplicationNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    };

    ChildProcess child(copy, {"30"}, {}, folder / "out");
    bool found = false;
    // The child needs a moment before it runs under its new name, so this polls for up to 100 x 20
    // ms, about two seconds.
    for (int k = 0; k < 100 && !found; ++k) {
        found = seen(mine);
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(seen(LinuxSystemProbe(getuid() + 4242)));
    // Takes a pattern and not a plain name, so the process number at the end need not be known.
    EXPECT_TRUE(isProcessLaunched(mine, std::string("ProbeSeen.*")));
    child.Kill();
    // A child that has ended but is not yet reaped is a zombie, which the probe skips, so it does
    // not linger in the list.
    EXPECT_FALSE(seen(mine));
}

TEST(PrereqLinux, InvokingUserPrefersSudoThenPkexecThenTheRealUser)
{
    struct Case {
        const char* sudo;
        const char* pkexec;
        uid_t expected;
    };
    // A value counts only if all of it is a valid user number; otherwise the next source is tried,
    // and 5 stands for the real user. "1000x" fails on its tail, the long number overflows, and
    // 4294967295 is uid_t's -1, which means no user.
    const Case cases[] = {
        {"1000", nullptr, 1000},
        {"1000", "1001", 1000},
        {nullptr, "1001", 1001},
        {"abc", "1001", 1001},
        {"", nullptr, 5},
        {"-1", nullptr, 5},
        {"1000x", nullptr, 5},
        {"4294967295", nullptr, 5},
        {"99999999999999999999999", nullptr, 5},
        {nullptr, nullptr, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InvokingUserFrom(c.sudo, c.pkexec, 5), c.expected)
            << (c.sudo ? c.sudo : "-") << " " << (c.pkexec ? c.pkexec : "-");
}

TEST(PrereqLinux, LibraryFoldersIncludeTheLinkersConfiguration)
{
    TempFolder conf;
    // Only the vendor folder should be taken from this file: the comments are stripped, and the
    // include line and the relative path are skipped.
    WriteTestFile(conf / "b.conf", "# comment\n/opt/vendor/lib  # trailing\n\ninclude x\nrelative/lib\n");
    WriteTestFile(conf / "a.conf", "/usr/lib/first\n/usr/lib\n");
    WriteTestFile(conf / "c.txt", "/not/a/conf/file\n");
    const std::vector<std::string> folders = SystemLibraryFolders(conf.Path());
    // Gives the position in the list, or the list's size when the folder is absent, which is how
    // the checks below test for absence.
    const auto at = [&](const std::string& folder) {
        return std::find(folders.begin(), folders.end(), folder) - folders.begin();
    };
    ASSERT_LT(at("/usr/lib"), static_cast<long>(folders.size()));
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "/usr/lib"), 1);
    ASSERT_LT(at("/opt/vendor/lib"), static_cast<long>(folders.size()));
    // The standard folders come before the configured ones, so /usr/lib leads although a.conf
    // lists it second. The .conf files then follow by name, a before b, although b was written
    // first.
    EXPECT_LT(at("/usr/lib"), at("/usr/lib/first"));
    EXPECT_LT(at("/usr/lib/first"), at("/opt/vendor/lib"));
    EXPECT_EQ(at("/not/a/conf/file"), static_cast<long>(folders.size()));
    EXPECT_EQ(at("relative/lib"), static_cast<long>(folders.size()));
}

TEST(PrereqLinux, DriverLibraryIsFoundInLibraryFoldersButNotInStubs)
{
    TempFolder root;
    LinuxSystemProbe probe(getuid());
    const std::string version = root / "proc/driver/nvidia/version";
    WriteTestFile(root / "cuda/lib/stubs/libcuda.so.1", "stub");
    MakeTestFolders(root / "lib1/libcuda.so.1");
    MakeTestFolders(root / "lib2");
    const std::vector<std::string> folders = {root / "cuda/lib/stubs", root / "lib1", root / "lib2"};

    // Only a stub and a folder of that name: not damaged.
    CUDAInstallationPaths paths = FindLinuxCUDAPaths(probe, folders, version);
    EXPECT_EQ(paths.framework, version);
    // The stub folder is passed over. With no real file found, the folder of that name in lib1 is
    // what is left to report, and the damage check then rejects it because it is not a file.
    EXPECT_EQ(paths.driverLibrary, root / "lib1/libcuda.so.1");
    EXPECT_FALSE(isCUDAInstallationDamaged(probe, paths.driverLibrary, paths.framework));

    // The driver library (a link to the versioned file, as installed) and
    // no loaded driver: damaged; once the driver shows its version: sound.
    WriteTestFile(root / "lib2/libcuda.so.550.1", "driver");
    // The target is relative, so it resolves inside lib2. From now on lib2 wins over lib1 although
    // it comes later, because its entry leads to a file.
    ASSERT_EQ(symlink("libcuda.so.550.1", (root / "lib2/libcuda.so.1").c_str()), 0);
    paths = FindLinuxCUDAPaths(probe, folders, version);
    EXPECT_EQ(paths.driverLibrary, root / "lib2/libcuda.so.1");
    EXPECT_TRUE(isCUDAInstallationDamaged(probe, paths.driverLibrary, paths.framework));
    WriteTestFile(version, "NVRM version: 550.1\n");
    EXPECT_FALSE(isCUDAInstallationDamaged(probe, paths.driverLibrary, paths.framework));

    // A dangling link is no library.
    unlink((root / "lib2/libcuda.so.550.1").c_str());
    unlink(version.c_str());
    // The version file is gone as well, so this result can only come from the link leading
    // nowhere: without a library there is nothing to be damaged.
    EXPECT_FALSE(isCUDAInstallationDamaged(probe, paths.driverLibrary, paths.framework));
}

TEST(PrereqLinux, CUDACheckOnThisMachineSaysNotDamaged)
{
    LinuxSystemProbe probe(getuid());
    // Uses the real library folders and the default version path. The check holds both on a
    // machine without the driver library and on one whose driver is loaded.
    const CUDAInstallationPaths paths = FindLinuxCUDAPaths(probe, SystemLibraryFolders());
    EXPECT_EQ(paths.framework, "/proc/driver/nvidia/version");
    EXPECT_FALSE(isCUDAInstallationDamaged(probe, paths.driverLibrary, paths.framework))
        << paths.driverLibrary;
}
