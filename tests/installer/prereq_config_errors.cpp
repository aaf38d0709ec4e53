// A configuration that cannot be read leaves the applications to quit
// unknown: Prerequisites says why and exits with 2 instead of reporting the
// prerequisites met, whatever keeps the file from being read.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

using namespace Installer;

namespace {

// Names an application that nobody runs, so the run with this text at the end of the test passes.
// Its first 90 characters, used for the malformed case, end right after ProductID's closing key
// tag and leave the dictionary open.
const std::string kGoodConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "  <key>ProductID</key><string>com.x.My App</string>\n"
    "  <key>ReqiureToExitApplications</key>\n"
    "  <array><string>NoSuchApplicationAnywhere</string></array>\n"
    "</dict>\n</plist>\n";

// One way for a configuration to be unreadable. The makers are plain function pointers, which
// lambdas without captures convert to, and they return void because the ASSERT macros require it.
struct ConfigCase {
    const char* name;
    // Makes the configuration at `path`; `path` may be left missing.
    void (*make)(const std::string& path);
    const char* reason;
};

// The makers differ in what they leave at the path: nothing, a pipe, a folder or a file. The too
// large one appends 2 << 20 = 2097152 blanks to a good configuration, which stays valid XML, so
// that size alone is at fault.
const ConfigCase kCases[] = {
    {"missing", [](const std::string&) {}, "cannot open"},
    {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "is not a file"},
    {"folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, "is not a file"},
    {"malformed", [](const std::string& path) { WriteTestFile(path, kGoodConfig.substr(0, 90)); },
     "is not a property list"},
    {"not a dictionary",
     [](const std::string& path) { WriteTestFile(path, "<plist version=\"1.0\"><array/></plist>"); },
     "is not a property list holding a dictionary"},
    {"too large",
     [](const std::string& path) { WriteTestFile(path, kGoodConfig + std::string(2 << 20, ' ')); },
     "is too large for a configuration"},
};

} // namespace

TEST(PrereqConfigErrors, EachUnreadableConfigurationExitsWithTwoAndSaysWhy)
{
    TempFolder folder;
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"XDG_STATE_HOME", folder / "state"}, {"SUDO_UID", ""}, {"PKEXEC_UID", ""}};
    int index = 0;
    for (const ConfigCase& c : kCases) {
        // The counter gives each case a path of its own, because mkfifo and mkdir fail where
        // something already exists.
        const std::string config = folder / ("conf" + std::to_string(index++) + ".plist");
        c.make(config);
        // Each case runs plain and with waiting. With --wait the program must still give up at
        // once, as polling again would never make the applications known, and RunToEnd returns
        // only when the program has ended.
        for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--wait", "1"}}) {
            std::vector<std::string> arguments = {"--config", config};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            auto [status, output] = RunToEnd(PREREQUISITES_PATH, arguments, environment, folder / "out.txt");
            EXPECT_EQ(status, 2) << c.name << "\n" << output;
            EXPECT_NE(output.find("Prerequisites: "), std::string::npos) << c.name << "\n" << output;
            EXPECT_NE(output.find(c.reason), std::string::npos) << c.name << "\n" << output;
            EXPECT_NE(output.find("cannot be checked without the configuration"), std::string::npos)
                << c.name << "\n" << output;
            // The success message must be absent too, since a caller reading only the text could
            // otherwise take the run for a pass.
            EXPECT_EQ(output.find("All installation prerequisites are met."), std::string::npos)
                << c.name << "\n" << output;
        }
    }
    // The log says so too (the product is unknown, so it is the program's own).
    const std::string log = ReadTestFile(folder / "state/Prerequisites-Install.log");
    EXPECT_NE(log.find("Error: cannot read the configuration"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot be checked"), std::string::npos) << log;

    // The same folder with a readable configuration passes.
    WriteTestFile(folder / "good.plist", kGoodConfig);
    // Same program, environment and folder as above, so status 0 here shows that the earlier 2s
    // came from the configurations.
    auto [status, output] = RunToEnd(PREREQUISITES_PATH, {"--config", folder / "good.plist"}, environment,
                                     folder / "out.txt");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("All installation prerequisites are met."), std::string::npos) << output;
}
