// The check's rules: identifiers, the CUDA rule, name patterns, the
// running-application decision, the list's items, source paths and modes.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/FakeSystemProbe.h"
#include "support/TempFolder.h"
#include "core/ListDataSource.h"
#include "core/PrerequisitesFunctions.h"
#include "linux/LinuxSystemProbe.h"

using namespace Installer;

TEST(PrereqRules, ShortenedIDKeepsTheLastComponentWithoutBlanks)
{
    // In the third case the text after the last dot is " My  Big App ", and removing every blank,
    // inner ones included, leaves "MyBigApp". An identifier without a dot is used whole, and one
    // ending in a dot gives an empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"com.x.My App", "MyApp"},
        {"MyApp", "MyApp"},
        {"com.x. My  Big App ", "MyBigApp"},
        {"com.x.", ""},
        {"", ""},
    };
    for (const auto& [identifier, expected] : cases)
        EXPECT_EQ(shortenedID(identifier), expected) << identifier;
    // A missing identifier stays missing and does not become an empty string, so callers can tell
    // the two apart.
    EXPECT_EQ(shortenedID(std::nullopt), std::nullopt);
}

TEST(PrereqRules, CUDAInstallationIsDamagedOnlyWithALibraryFileAndNoFramework)
{
    const std::string library = "/lib/libcuda.so.1";
    const std::string framework = "/proc/driver/nvidia/version";
    struct Case {
        FileKind library, framework;
        bool damaged;
    };
    // The two sides are judged differently: the library counts only as a file, while the framework
    // counts as present whether it is a file or a folder. Only the first row is therefore damaged.
    const Case cases[] = {
        {FileKind::File, FileKind::Missing, true},
        {FileKind::Folder, FileKind::Missing, false},
        {FileKind::File, FileKind::File, false},
        {FileKind::File, FileKind::Folder, false},
        {FileKind::Missing, FileKind::Missing, false},
        {FileKind::Missing, FileKind::File, false},
    };
    for (const Case& c : cases) {
        FakeSystemProbe probe;
        // A missing path is expressed by leaving it out of the fake's map, so Missing is never
        // stored.
        if (c.library != FileKind::Missing)
            probe.files[library] = c.library;
        if (c.framework != FileKind::Missing)
            probe.files[framework] = c.framework;
        EXPECT_EQ(isCUDAInstallationDamaged(probe, library, framework), c.damaged)
            << int(c.library) << " " << int(c.framework);
    }
}

TEST(PrereqRules, PatternsMatchTheWholeNameAndInvalidOnesMatchNothing)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    };
    // "Photo" is found inside "Photo Editor" but does not cover all of it, so it fails. Letter
    // case counts. The pair "(" and "(" shows that an invalid expression is not compared as plain
    // text instead.
    const Case cases[] = {
        {"Photo Editor", "Photo.*", true},
        {"Photo Editor", "Photo", false},
        {"Photo", "Photo", true},
        {"My Photo Editor", "Photo.*", false},
        {"Photo Editor", "photo.*", false},
        {"Photo Editor", "(", false},
        {"Photo Editor", "[", false},
        {"(", "(", false},
        {"FakeHostApp", "FakeHost.*|Other", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doesMatchStringToPattern(c.text, c.pattern), c.matches)
            << c.text << " ~ " << c.pattern;
}

TEST(PrereqRules, LaunchedProcessesAreMatchedInTheProbesOrder)
{
    FakeSystemProbe probe;
    probe.running = {"Photo Editor", "bash", "Photo Viewer", "Photo Editor"};
    // A process running twice is reported twice, and the order is the probe's, not alphabetical.
    EXPECT_EQ(getLaunchedMatchedProcesses(probe, std::string("Photo.*")),
              (std::vector<std::string>{"Photo Editor", "Photo Viewer", "Photo Editor"}));
    EXPECT_EQ(getLaunchedMatchedProcesses(probe, std::string("Nothing")), std::vector<std::string>{});
    // No pattern gives no list, while a pattern without a match gives an empty one.
    EXPECT_EQ(getLaunchedMatchedProcesses(probe, std::nullopt), std::nullopt);
    // The dot stands for any one character, so "ba.h" covers "bash".
    EXPECT_TRUE(isProcessLaunched(probe, std::string("ba.h")));
    EXPECT_FALSE(isProcessLaunched(probe, std::string("(")));
    EXPECT_FALSE(isProcessLaunched(probe, std::nullopt));
}

TEST(PrereqRules, AllRequiredApplicationsExitedUnlessAPatternMatches)
{
    FakeSystemProbe probe;
    probe.running = {"Photo Editor", "bash"};
    InstallerConfiguration withoutKey;
    withoutKey.productID = "com.x.My App";
    // No configuration and a configuration without the list both mean that nothing has to be
    // closed.
    EXPECT_TRUE(isAllRequiredApplicationsExited(probe, nullptr));
    EXPECT_TRUE(isAllRequiredApplicationsExited(probe, &withoutKey));

    InstallerConfiguration configuration;
    // The first pattern matches no running name and the second is invalid; neither may hold up the
    // installation.
    configuration.requireToExitApplications = std::vector<std::string>{"Viewer", "("};
    EXPECT_TRUE(isAllRequiredApplicationsExited(probe, &configuration));
    // One matching pattern is enough to change the answer, even after two that match nothing.
    configuration.requireToExitApplications->push_back("Photo.*");
    EXPECT_FALSE(isAllRequiredApplicationsExited(probe, &configuration));
    probe.running = {"bash"};
    EXPECT_TRUE(isAllRequiredApplicationsExited(probe, &configuration));
}

TEST(PrereqRules, ListAddsUniqueTrimmedItemsAndAnswersTheList)
{
    ListDataSource list;
    // Blanks and tabs are cut from both ends only; the one inside the name stays. The next item
    // then counts as a duplicate, and items that are empty after trimming are dropped.
    list.addUniqueItem("  Photo Editor\t");
    list.addUniqueItem("Photo Editor");
    list.addUniqueItem(" \t ");
    list.addUniqueItem("");
    list.addUniqueItem("\tViewer");
    EXPECT_EQ(list.itemsArray(), (std::vector<std::string>{"Photo Editor", "Viewer"}));

    list.addUniqueItems(std::nullopt);
    // Each item is compared with those added just before it as well: "Viewer " repeats an older
    // entry, and " Mail" repeats the "Mail" from this same call.
    list.addUniqueItems(std::vector<std::string>{"Viewer ", "Mail", " Mail"});
    EXPECT_EQ(list.itemsArray(), (std::vector<std::string>{"Photo Editor", "Viewer", "Mail"}));

    // addItem keeps what it is given, duplicates and blanks included.
    list.addItem(" Mail");
    list.addItem(" Mail");
    EXPECT_EQ(list.count(), 5u);
    EXPECT_EQ(list.numberOfRowsInTableView(), 5u);
    // Three unique items and two added as given fill rows 0 to 4. Row 5 is one past the end and
    // gives no value.
    EXPECT_EQ(list.objectValueForRow(4), std::string(" Mail"));
    EXPECT_EQ(list.objectValueForRow(5), std::nullopt);
    EXPECT_TRUE(list.itemAlreadyExists("Viewer"));
    // This lookup does not trim, so the caller has to pass the text exactly as stored.
    EXPECT_FALSE(list.itemAlreadyExists("Viewer "));

    list.removeItem(0);
    // An index past the end is ignored, so only the first removal counts: 5 - 1 = 4 items.
    list.removeItem(99);
    EXPECT_EQ(list.objectValueForRow(0), std::string("Viewer"));
    EXPECT_EQ(list.count(), 4u);
    list.clear();
    EXPECT_EQ(list.count(), 0u);
}

TEST(PrereqRules, SourcePathJoinsBaseProductFolderAndBundle)
{
    FakeSystemProbe probe;
    probe.applications = "/opt";
    InstallerConfiguration configuration;
    configuration.productDir = "Dovrin";
    configuration.productBundleName = "Dovrin App";
    EXPECT_EQ(getSourcePath(probe, configuration, std::nullopt), std::string("/opt/Dovrin/Dovrin App"));
    // A given base folder replaces the probe's applications folder; the rest of the path is built
    // the same way.
    EXPECT_EQ(getSourcePath(probe, configuration, std::string("/media/disk")),
              std::string("/media/disk/Dovrin/Dovrin App"));
    // A missing name gives no path rather than one that points elsewhere.
    configuration.productBundleName.reset();
    EXPECT_EQ(getSourcePath(probe, configuration, std::nullopt), std::nullopt);
    EXPECT_EQ(LinuxSystemProbe(getuid()).ApplicationsFolder(), "/opt");
}

TEST(PrereqRules, MakeExecutableGivesMode0755AndRefusesNoPath)
{
    TempFolder folder;
    const std::string file = folder / "tool";
    WriteTestFile(file, "#!/bin/sh\n");
    // Starting from 0600 ensures that 0755 can only come from the call under test.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    LinuxSystemProbe probe(getuid());

    EXPECT_TRUE(makeExecutable(probe, file));
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The wider mask 07777 also covers the set-user, set-group and sticky bits, none of which may
    // be set.
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    EXPECT_FALSE(makeExecutable(probe, std::nullopt));
    // An empty path is refused like an absent one, and a file that does not exist is reported as a
    // failure.
    EXPECT_FALSE(makeExecutable(probe, std::string()));
    EXPECT_FALSE(makeExecutable(probe, folder / "missing"));
}
