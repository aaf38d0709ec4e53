// The configuration's XML property list: the four keys, what is ignored,
// and files that are not configurations.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "linux/PlistConfigReader.h"
#include "support/TempFolder.h"

using namespace Installer;

namespace {

// The body is inserted as it is, so callers must pass well-formed XML with its entities already
// escaped.
std::string Plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist SYSTEM \"PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
        + body + "</dict>\n</plist>\n";
}

// Parses from memory. The name stands in for a path and is what the error messages begin with.
bool Read(const std::string& text, InstallerConfiguration& configuration, std::string& error)
{
    return PlistConfigReader::ReadText(text, "conf.plist", configuration, error);
}

} // namespace

TEST(PrereqConfig, ReadsTheFourKeysAndIgnoresTheRest)
{
    TempFolder folder;
    // Holds traps for the reader: a ProductID nested in another dictionary must not replace the
    // top-level one, values of other types are skipped, and the integer inside the array is
    // dropped while its strings are kept with their outer blanks and with &amp; decoded.
    WriteTestFile(folder / "conf.plist",
                  Plist("  <key>Other</key><dict><key>ProductID</key><string>nested</string></dict>\n"
                        "  <key>ProductID</key>\n  <string>com.x.My App</string>\n"
                        "  <key>Count</key><integer>3</integer>\n"
                        "  <key>ReqiureToExitApplications</key>\n  <array>\n"
                        "    <string>Photo.*</string>\n    <integer>1</integer>\n"
                        "    <string> Viewer &amp; Co </string>\n  </array>\n"
                        "  <key>ProductDir</key><string>Dovrin</string>\n"
                        "  <key>Flag</key><true/>\n"
                        "  <key>ProductBundleName</key><string>Dovrin \xC3\xA9" "dition</string>\n"));
    PlistConfigReader reader(folder / "conf.plist");
    InstallerConfiguration configuration;
    std::string error;
    ASSERT_TRUE(reader.Read(configuration, error)) << error;
    EXPECT_EQ(configuration.productID, std::string("com.x.My App"));
    EXPECT_EQ(configuration.requireToExitApplications,
              (std::vector<std::string>{"Photo.*", " Viewer & Co "}));
    EXPECT_EQ(configuration.productDir, std::string("Dovrin"));
    // The literal is split because the d after \xA9 is a hex digit and would be taken into the
    // escape.
    EXPECT_EQ(configuration.productBundleName, std::string("Dovrin \xC3\xA9" "dition"));
}

TEST(PrereqConfig, MissingKeysAndKeysOfAnotherTypeStayEmpty)
{
    InstallerConfiguration configuration;
    std::string error;
    ASSERT_TRUE(Read(Plist("<key>ProductID</key><integer>7</integer>\n"
                           "<key>ReqiureToExitApplications</key><string>Photo.*</string>\n"),
                     configuration, error))
        << error;
    // A known key with a value of the wrong type counts as absent: reading succeeds and the field
    // stays unset.
    EXPECT_EQ(configuration.productID, std::nullopt);
    EXPECT_EQ(configuration.requireToExitApplications, std::nullopt);
    EXPECT_EQ(configuration.productDir, std::nullopt);

    ASSERT_TRUE(Read(Plist("<key>ReqiureToExitApplications</key><array/>\n"), configuration, error));
    // An empty array is a value, so the field holds an empty list; only a missing or mistyped key
    // leaves it unset.
    EXPECT_EQ(configuration.requireToExitApplications, std::vector<std::string>{});
}

TEST(PrereqConfig, FilesThatAreNotConfigurationsAreRefusedWithAReason)
{
    // Well-formed XML with 200 nested arrays, so that only the limit on depth can refuse it.
    std::string deep = "<plist><dict><key>k</key>";
    for (int k = 0; k < 200; ++k)
        deep += "<array>";
    for (int k = 0; k < 200; ++k)
        deep += "</array>";
    deep += "</dict></plist>";
    // The reason is a fragment looked for anywhere in the message, so it need not be the full
    // wording.
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"not XML", "ProductID = com.x.App\n", "not a property list: syntax error"},
        {"unclosed", "<plist><dict><key>ProductID</key><string>x</string>", "not a property list"},
        {"no dictionary", "<plist version=\"1.0\"><array/></plist>", "holding a dictionary"},
        {"not a plist", "<dict><key>ProductID</key><string>x</string></dict>", "holding a dictionary"},
        {"entities",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<plist><dict><key>ProductID</key><string>&b;</string></dict></plist>",
         "declares entities"},
        {"deep", deep, "nest too deeply"},
        {"empty", "", "not a property list"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a message left by the case before cannot satisfy the checks.
        InstallerConfiguration configuration;
        std::string error;
        EXPECT_FALSE(Read(c.text, configuration, error)) << c.what;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with the file's name.
        EXPECT_EQ(error.rfind("conf.plist ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(PrereqConfig, UnreadableFilesAreRefused)
{
    TempFolder folder;
    InstallerConfiguration configuration;
    std::string error;
    EXPECT_FALSE(PlistConfigReader(folder / "missing.plist").Read(configuration, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // The folder itself exists and can be opened, so the refusal has to come from its type.
    EXPECT_FALSE(PlistConfigReader(folder.Path()).Read(configuration, error));
    EXPECT_NE(error.find("is not a file"), std::string::npos) << error;

    // Nothing writes to this pipe, so a plain blocking open would wait forever. The reader has to
    // find out the type without getting stuck.
    ASSERT_EQ(mkfifo((folder / "pipe.plist").c_str(), 0600), 0);
    EXPECT_FALSE(PlistConfigReader(folder / "pipe.plist").Read(configuration, error));
    EXPECT_NE(error.find("is not a file"), std::string::npos) << error;

    std::string large = Plist("<key>ProductID</key><string>com.x.App</string>\n");
    // Blanks are allowed before the root element, so the text stays valid XML. It exceeds the
    // limit by its own original length, which leaves size as the only ground for refusal.
    large.insert(large.find("<plist"), PlistConfigReader::kMaxFileSize, ' ');
    WriteTestFile(folder / "large.plist", large);
    EXPECT_FALSE(PlistConfigReader(folder / "large.plist").Read(configuration, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}
