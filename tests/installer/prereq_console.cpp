// The Prerequisites program itself, run as a package's preinst would run
// it, against applications this test starts.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "linux/LinuxSystemProbe.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

using namespace Installer;

namespace {

const std::string kProgram = PREREQUISITES_PATH;

// Tests of one program may run at the same time, so only the first test
// starts an application named "FakeHostApp"; the others name theirs after
// their process, and their configuration asks for that name alone.
struct ConsoleFixture : ::testing::Test {
    TempFolder folder;
    std::string config = folder / "conf.plist";
    std::string hostName = "OtherHostApp" + std::to_string(getpid());
    std::string pattern = hostName;

    void SetUp() override
    {
        WriteTestFile(config,
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                      "  <key>ProductID</key><string>com.x.My App</string>\n"
                      "  <key>ReqiureToExitApplications</key>\n"
                      "  <array><string>" + pattern + "</string></array>\n"
                      "</dict>\n</plist>\n");
        WriteTestFile(folder / hostName, ReadTestFile("/bin/sleep"));
        chmod((folder / hostName).c_str(), 0755);
    }

    // The program's environment: logs in the test's folder, and the
    // applications checked are this user's.
    std::vector<std::pair<std::string, std::string>> Environment() const
    {
        return {{"XDG_STATE_HOME", folder / "state"}, {"SUDO_UID", ""}, {"PKEXEC_UID", ""}};
    }

    std::pair<int, std::string> Run(const std::vector<std::string>& arguments,
                                    std::vector<std::pair<std::string, std::string>> extra = {})
    {
        auto environment = Environment();
        environment.insert(environment.end(), extra.begin(), extra.end());
        return RunToEnd(kProgram, arguments, environment, folder / "out.txt");
    }

    // Starts the stand-in application and waits until /proc shows it.
    std::unique_ptr<ChildProcess> StartFakeHost()
    {
        auto child = std::make_unique<ChildProcess>(folder / hostName, std::vector<std::string>{"30"},
                                                    std::vector<std::pair<std::string, std::string>>{},
                                                    folder / "host.txt");
        const LinuxSystemProbe probe(getuid());
        for (int k = 0; k < 1000; ++k) {
            const auto names = probe.RunningApplicationNames();
            if (std::find(names.begin(), names.end(), hostName) != names.end())
                return child;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << hostName << " did not show up";
        return child;
    }
};

} // namespace

struct FakeHostFixture : ConsoleFixture {
    FakeHostFixture()
    {
        hostName = "FakeHostApp";
        pattern = "FakeHost.*";
    }
};

TEST_F(FakeHostFixture, RunningApplicationFailsTheCheckUntilItEndsAlsoWhileWaiting)
{
    auto host = StartFakeHost();
    auto [status, output] = Run({"--config", config});
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("Running Host Applications"), std::string::npos) << output;
    EXPECT_NE(output.find("    FakeHostApp\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Running Host Applications Detected"), std::string::npos) << output;
    EXPECT_EQ(output.find("Checking CUDA driver"), std::string::npos) << output;
    const std::string failedLog = ReadTestFile(folder / "state/MyApp-Install.log");
    EXPECT_NE(failedLog.find("Applications to quit: FakeHostApp\n"), std::string::npos) << failedLog;

    host->Kill();
    std::tie(status, output) = Run({"--config=" + config});
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("All installation prerequisites are met."), std::string::npos) << output;

    // Both runs logged to the product's install log, each emptying it first.
    const std::string log = ReadTestFile(folder / "state/MyApp-Install.log");
    EXPECT_NE(log.find("The installation prerequisites are met"), std::string::npos) << log;
    EXPECT_EQ(log.find("not met"), std::string::npos) << log;

    // Waiting: the check keeps going while the application runs and ends
    // soon after it does.
    host = StartFakeHost();
    ChildProcess check(kProgram, {"--config", config, "--wait", "1"}, Environment(),
                       folder / "wait.txt");
    EXPECT_EQ(check.Wait(1.5), std::nullopt) << ReadTestFile(folder / "wait.txt");
    host->Kill();
    const auto ended = std::chrono::steady_clock::now();
    const std::optional<int> waited = check.Wait(10);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count();
    output = ReadTestFile(folder / "wait.txt");
    ASSERT_TRUE(waited.has_value()) << output;
    EXPECT_EQ(*waited, 0) << output;
    EXPECT_LT(seconds, 10.0);
    EXPECT_NE(output.find("FakeHostApp"), std::string::npos) << output;
    EXPECT_NE(output.find("All installation prerequisites are met."), std::string::npos) << output;
}

TEST_F(ConsoleFixture, TheInvokingUsersApplicationsCount)
{
    auto host = StartFakeHost();
    // Called through sudo by a user who runs no such application.
    auto [status, output] = Run({"--config", config}, {{"SUDO_UID", "4242424"}});
    EXPECT_EQ(status, 0) << output;
    std::tie(status, output) = Run({"--config", config}, {{"PKEXEC_UID", std::to_string(getuid())}});
    EXPECT_EQ(status, 1) << output;
}

TEST_F(ConsoleFixture, UsageErrorsExitWithTwo)
{
    const std::vector<std::string> cases[] = {
        {},
        {"--wait", "1"},
        {"--config"},
        {"--config", config, "--wait"},
        {"--config", config, "--wait", "0"},
        {"--config", config, "--wait", "soon"},
        {"--config", config, "--wait=-1"},
        {"--config", config, "--bogus"},
    };
    for (const auto& arguments : cases) {
        auto [status, output] = Run(arguments);
        EXPECT_EQ(status, 2) << output;
        EXPECT_NE(output.find("Usage: Prerequisites --config FILE [--wait SECONDS]"), std::string::npos)
            << output;
    }
    auto [status, output] = Run({"--help"});
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("Usage: Prerequisites"), std::string::npos);
}
