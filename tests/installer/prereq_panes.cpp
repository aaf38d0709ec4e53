// The section and its two panes with a fake host and probe: when the
// section loads, how each pane shows itself, steps aside, blocks Continue
// and lets the user go back; and the console program's walk through them.

#include <sstream>

#include <gtest/gtest.h>

#include "console/ConsoleHost.h"
#include "console/PrerequisitesRun.h"
#include "core/GPURequirementsPane.h"
#include "core/InstallLog.h"
#include "core/InstallerConfiguration.h"
#include "core/PrerequisitesSection.h"
#include "core/RunningHostPane.h"
#include "support/FakeConfigReader.h"
#include "support/FakeInstallerHost.h"
#include "support/FakeSystemProbe.h"

using namespace Installer;

namespace {

// The driver library comes first, the framework path second. The library as a file without the
// framework path is what the checks call damaged.
const CUDAInstallationPaths kPaths{"/usr/lib/libcuda.so.1", "/proc/driver/nvidia/version"};

// A section over fakes: a sound driver, no running application, and a
// configuration asking to quit "Photo.*".
struct PaneFixture : ::testing::Test {
    // The order of these members matters: they are built in declaration order, and the log and the
    // section are built from the ones above them.
    FakeInstallerHost host;
    FakeSystemProbe probe;
    FakeConfigReader reader;
    InstallLog log{probe};
    PrerequisitesSection section{host, probe, reader, log, kPaths};

    PaneFixture()
    {
        InstallerConfiguration configuration;
        configuration.productID = "com.x.My App";
        configuration.requireToExitApplications = std::vector<std::string>{"Photo.*"};
        reader.configuration = configuration;
        probe.running = {"bash", "Mail"};
    }

    // Creates the damaged state by adding only the library; the framework path stays absent.
    // RepairDriver adds that path and leaves the library in place, so calling both gives a
    // complete installation.
    void DamageDriver() { probe.files[kPaths.driverLibrary] = FileKind::File; }
    void RepairDriver() { probe.files[kPaths.framework] = FileKind::File; }
};

} // namespace

TEST_F(PaneFixture, SectionLoadsExactlyWhenTheDriverIsDamagedOrAnApplicationRuns)
{
    for (const bool damaged : {false, true}) {
        for (const bool running : {false, true}) {
            // Every combination gets its own host, probe and log, so no driver file or process
            // name carries over. The reader is shared because the configuration is the same in all
            // four.
            FakeInstallerHost freshHost;
            FakeSystemProbe freshProbe;
            InstallLog freshLog(freshProbe);
            if (damaged)
                freshProbe.files[kPaths.driverLibrary] = FileKind::File;
            // One unrelated process is always running, so the negative cases show that it is the
            // pattern that counts, not a non-empty process list.
            freshProbe.running = {"bash"};
            if (running)
                freshProbe.running.push_back("Photo Editor");
            PrerequisitesSection fresh(freshHost, freshProbe, reader, freshLog, kPaths);
            // Of the four combinations only the one with neither problem gives false; either
            // problem alone is enough to load.
            EXPECT_EQ(fresh.shouldLoad(), damaged || running) << damaged << running;
            // The configuration is kept for the panes.
            ASSERT_NE(fresh.configuration(), nullptr);
            EXPECT_EQ(fresh.configuration()->productID, std::string("com.x.My App"));
        }
    }
}

TEST_F(PaneFixture, WithoutConfigurationOnlyTheDriverIsChecked)
{
    reader.configuration.reset();
    // This name would match the fixture's "Photo.*", but without a configuration there are no
    // patterns, so it must not make the section load.
    probe.running = {"Photo Editor"};
    EXPECT_FALSE(section.shouldLoad());
    EXPECT_EQ(section.configuration(), nullptr);
    DamageDriver();
    // The same section answers differently now, so shouldLoad has to look at the probe on each
    // call instead of keeping its first answer.
    EXPECT_TRUE(section.shouldLoad());
}

TEST_F(PaneFixture, DamagedDriverShowsTheLinkAndBlocksGoingOnUntilRepaired)
{
    DamageDriver();
    ASSERT_TRUE(section.shouldLoad());
    GPURequirementsPane pane(section);
    EXPECT_EQ(pane.title(), "Checking CUDA driver");

    pane.didEnterPane(PaneDirection::Forward);
    // No request in either direction means the pane stays on screen; a pane with nothing to show
    // would ask the host to move on.
    EXPECT_EQ(host.nextPaneRequests, 0);
    EXPECT_EQ(host.previousPaneRequests, 0);
    EXPECT_EQ(host.linkAddress, GPURequirementsPane::kDriverPageAddress);
    EXPECT_EQ(host.linkText, GPURequirementsPane::kDriverPageAddress);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this sentence.
    EXPECT_EQ(host.paneText.rfind("The installer has detected that the CUDA driver is installed on "
                                  "this computer but its installation is damaged or incomplete.",
                                  0),
              0u);
    EXPECT_NE(host.paneText.find("the CUDA driver for Linux. You can find it in this page: https://"),
              std::string::npos);
    EXPECT_NE(host.paneText.find("please click the Continue button below to proceed."),
              std::string::npos);

    // Refusing to go on has a side effect: it also shows one message, which the count below
    // checks.
    EXPECT_FALSE(pane.shouldExitPane(PaneDirection::Forward));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, "CUDA Driver Installation Problem");
    EXPECT_EQ(host.messages[0].second,
              "Please closely follow the instructions displayed in the current installer pane.");

    // Going back is always allowed, and asks nothing.
    EXPECT_TRUE(pane.shouldExitPane(PaneDirection::Backward));
    EXPECT_EQ(host.messages.size(), 1u);

    // Repaired while the pane is shown: Continue lets the user go on.
    RepairDriver();
    // The pane examines the driver again on every Continue and does not rely on what it found on
    // entering. No new message appears on success, so the count stays at one.
    EXPECT_TRUE(pane.shouldExitPane(PaneDirection::Forward));
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(PaneFixture, SoundDriverPaneStepsAsideInTheDirectionOfTravel)
{
    GPURequirementsPane pane(section);
    // The pane makes its own check on entering; the section's shouldLoad has not been called here.
    pane.didEnterPane(PaneDirection::Forward);
    EXPECT_EQ(host.nextPaneRequests, 1);
    EXPECT_EQ(host.previousPaneRequests, 0);
    // Stepping aside must follow the direction the user came from. Always going forward would trap
    // a user who is trying to go back past this pane.
    pane.didEnterPane(PaneDirection::Backward);
    EXPECT_EQ(host.nextPaneRequests, 1);
    EXPECT_EQ(host.previousPaneRequests, 1);
    // The value 7 is neither Forward nor Backward. The pane then asks for no move at all, so the
    // total stays at 1 + 1 = 2.
    pane.didEnterPane(static_cast<PaneDirection>(7));
    EXPECT_EQ(host.nextPaneRequests + host.previousPaneRequests, 2);
    EXPECT_TRUE(host.paneText.empty());
    EXPECT_TRUE(pane.shouldExitPane(PaneDirection::Forward));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PaneFixture, RunningApplicationsAreListedPerPatternAndBlockGoingOn)
{
    InstallerConfiguration configuration = *reader.configuration;
    // The patterns overlap on purpose, and the last one is not a valid expression; it must add
    // nothing and not disturb the others. The reader has to be changed before shouldLoad, which
    // fetches the configuration.
    configuration.requireToExitApplications = std::vector<std::string>{"Photo.*", ".*Editor", "("};
    reader.configuration = configuration;
    probe.running = {"bash", "Photo Editor", "Photo Viewer"};
    ASSERT_TRUE(section.shouldLoad());

    RunningHostPane pane(section);
    EXPECT_EQ(pane.title(), "Running Host Applications");
    pane.didEnterPane(PaneDirection::Forward);
    EXPECT_EQ(host.nextPaneRequests, 0);
    EXPECT_EQ(host.paneText, "Please close (Quit) these applications to continue installation: ");
    ASSERT_NE(host.list, nullptr);
    // Host and pane refer to the same list object, so changes the pane makes are what the host
    // shows after a reload.
    EXPECT_EQ(host.list, pane.runningHostsList());
    // One application matching two patterns is listed twice.
    EXPECT_EQ(host.list->itemsArray(),
              (std::vector<std::string>{"Photo Editor", "Photo Viewer", "Photo Editor"}));
    EXPECT_EQ(host.list->numberOfRowsInTableView(), 3u);

    // The editor has been closed while the pane is shown. Continue is still refused, but the list
    // is rebuilt from the current processes and the host is told to reload it, so the user sees
    // only what is left.
    probe.running = {"Photo Viewer"};
    EXPECT_FALSE(pane.shouldExitPane(PaneDirection::Forward));
    EXPECT_EQ(host.listReloads, 1);
    EXPECT_EQ(host.list->itemsArray(), std::vector<std::string>{"Photo Viewer"});
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, "Running Host Applications Detected");
    EXPECT_EQ(host.messages[0].second,
              "Please save your documents and close (Quit) the applications listed in the "
              "current installer pane");

    EXPECT_TRUE(pane.shouldExitPane(PaneDirection::Backward));
    EXPECT_EQ(host.messages.size(), 1u);

    // With no match left, Continue succeeds without another message.
    probe.running = {"bash"};
    EXPECT_TRUE(pane.shouldExitPane(PaneDirection::Forward));
    EXPECT_EQ(host.messages.size(), 1u);
    pane.didExitPane(PaneDirection::Forward);
    // Leaving the pane clears the host's pointer together with the pane's own list, so the host
    // keeps no reference to a list that is gone.
    EXPECT_EQ(host.list, nullptr);
    EXPECT_EQ(pane.runningHostsList(), nullptr);
}

TEST_F(PaneFixture, NoRunningApplicationPaneStepsAside)
{
    // The answer is false, but the call still matters: it leaves the configuration in the section
    // for the pane to use.
    ASSERT_FALSE(section.shouldLoad());
    RunningHostPane pane(section);
    pane.didEnterPane(PaneDirection::Forward);
    EXPECT_EQ(host.nextPaneRequests, 1);
    pane.didEnterPane(PaneDirection::Backward);
    EXPECT_EQ(host.previousPaneRequests, 1);
    EXPECT_EQ(host.list, nullptr);
    EXPECT_TRUE(pane.shouldExitPane(PaneDirection::Forward));
    EXPECT_TRUE(host.messages.empty());
}

TEST(PrereqPanesConsole, ReportsEveryProblemOnceWithoutWaiting)
{
    FakeSystemProbe probe;
    probe.files[kPaths.driverLibrary] = FileKind::File;
    probe.running = {"Photo Editor"};
    FakeConfigReader reader;
    reader.configuration = InstallerConfiguration();
    reader.configuration->requireToExitApplications = std::vector<std::string>{"Photo.*"};
    std::ostringstream out;
    // The false goes with the missing interval passed to RunPrerequisites below; the waiting test
    // passes true together with 5u.
    ConsoleHost host(out, false);
    InstallLog log(probe);
    PrerequisitesSection section(host, probe, reader, log, kPaths);

    int sleeps = 0;
    // The pause is passed in as a function, so the test can count pauses without losing time.
    // Without an interval the run must end after one round, with no pause at all.
    EXPECT_EQ(RunPrerequisites(section, host, out, std::nullopt, [&](unsigned) { ++sleeps; }),
              kPrerequisitesNotMet);
    EXPECT_EQ(sleeps, 0);
    const std::string text = out.str();
    // The line break after "Running Host Applications" ties that entry to the title; without it
    // the longer "Running Host Applications Detected" would satisfy it too.
    for (const char* expected :
         {"Checking CUDA driver", GPURequirementsPane::kDriverPageAddress,
          "CUDA Driver Installation Problem", "Running Host Applications\n",
          "    Photo Editor\n", "Running Host Applications Detected"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The list is printed once, not again when Continue reloads it.
    EXPECT_EQ(text.find("    Photo Editor\n"), text.rfind("    Photo Editor\n"));
}

TEST(PrereqPanesConsole, WaitingChecksAgainUntilEveryPaneLetsGo)
{
    FakeSystemProbe probe;
    probe.files[kPaths.driverLibrary] = FileKind::File;
    probe.running = {"Photo Editor"};
    FakeConfigReader reader;
    reader.configuration = InstallerConfiguration();
    reader.configuration->requireToExitApplications = std::vector<std::string>{"Photo.*"};
    std::ostringstream out;
    ConsoleHost host(out, true);
    InstallLog log(probe);
    PrerequisitesSection section(host, probe, reader, log, kPaths);

    // Each pause solves one more thing: first the driver after two
    // pauses, then the application.
    std::vector<unsigned> pauses;
    const auto sleep = [&](unsigned seconds) {
        pauses.push_back(seconds);
        // The driver is refused at the start and after pause 1, and passes after pause 2. The
        // application then causes pause 3, which changes nothing, and pause 4, during which it
        // ends. That makes four pauses in all.
        if (pauses.size() == 2)
            probe.files[kPaths.framework] = FileKind::File;
        if (pauses.size() == 4)
            probe.running.clear();
    };
    EXPECT_EQ(RunPrerequisites(section, host, out, 5u, sleep), kPrerequisitesMet);
    EXPECT_EQ(pauses, (std::vector<unsigned>{5, 5, 5, 5}));
    const std::string text = out.str();
    // A repeated refusal is printed once.
    EXPECT_EQ(text.find("CUDA Driver Installation Problem"),
              text.rfind("CUDA Driver Installation Problem"));
    EXPECT_NE(text.find("All installation prerequisites are met."), std::string::npos);
}

TEST(PrereqPanesConsole, NothingToSolveSaysSoAtOnce)
{
    FakeSystemProbe probe;
    FakeConfigReader reader;
    reader.configuration = InstallerConfiguration();
    std::ostringstream out;
    ConsoleHost host(out, false);
    InstallLog log(probe);
    PrerequisitesSection section(host, probe, reader, log, kPaths);
    EXPECT_EQ(RunPrerequisites(section, host, out, std::nullopt, [](unsigned) {}),
              kPrerequisitesMet);
    // The whole output is compared, so panes that step aside must not print even their titles.
    EXPECT_EQ(out.str(), "All installation prerequisites are met.\n");
}
