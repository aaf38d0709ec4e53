// Values written through the desktop application's settings store (Qt 6
// QSettings, native format) read back the same through RegistryReader.
// Built against Qt only when Qt is installed; skipped otherwise.

#include <gtest/gtest.h>

#include "RegistryReader.h"
#include "core/settings/ApplicationNames.h"
#include "support/CliTestSupport.h"

#ifdef DOVRIN_HAVE_QT

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <random>

namespace {

using Dovrin::RegistryReader;

// The store finds its file once per process, so every test shares one
// configuration folder, set before the first store is made.
class PrefsAgreement : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new clitest::TempFolder();
        // The last argument replaces a value that is already set, which keeps the tests away from
        // the settings of the user who runs them.
        setenv("XDG_CONFIG_HOME", (folder->Path() + "/config").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    // The caller owns the returned store. The tests hold it in a unique_ptr, so it is gone when
    // their block ends.
    static QSettings* Store()
    {
        auto* s = new QSettings(QString::fromUtf8(Dovrin::OrganisationName), QString::fromUtf8(Dovrin::ApplicationName));
        // With fallbacks on, a key missing from the file could be answered from organisation-wide
        // or system-wide settings, and the tests would no longer be about one file.
        s->setFallbacksEnabled(false);
        return s;
    }
    static clitest::TempFolder* folder;
};

clitest::TempFolder* PrefsAgreement::folder = nullptr;

// Random texts over the characters that the encoding treats specially, and
// a spread of others up to the supplementary planes (no lone surrogates:
// the store cannot hold them in UTF-8 either).
QString RandomText(std::mt19937& random)
{
    static const char32_t special[] = {U'\0', U'\t', U'\n', U'\r', U' ', U'"', U'\\', U',', U';', U'=', U'@',
                                       U'%', U'[', U']', U'/', 0x7F, 0xA0, 0xFF, 0x100, 0xFFFD, 0x1F600};
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> pick(0, 3);
    // The distribution includes both its ends, so the upper bound is the last index: 21 characters
    // give 0 to 20.
    std::uniform_int_distribution<int> specialIndex(0, sizeof special / sizeof special[0] - 1);
    std::uniform_int_distribution<int> ascii(0x20, 0x7E);
    // The range ends just below 0xD800, where the surrogates begin.
    std::uniform_int_distribution<int> wide(0x80, 0xD7FF);
    QString text;
    for (int n = length(random); n > 0; --n) {
        char32_t c = 0;
        // Picks 2 and 3 both fall to the default, so about half of the characters are printable
        // ASCII and a quarter each come from the other two groups.
        switch (pick(random)) {
        case 0: c = special[specialIndex(random)]; break;
        case 1: c = static_cast<char32_t>(wide(random)); break;
        default: c = static_cast<char32_t>(ascii(random)); break;
        }
        // The length counts code points, not QString units: 0x1F600 takes two units, so twelve
        // characters can make up to 24.
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

TEST_F(PrefsAgreement, BothProgramsUseTheSameFile)
{
    std::unique_ptr<QSettings> store(Store());
    // The tests below create the reader without a path, so they rely on this agreement.
    EXPECT_EQ(store->fileName().toStdString(), RegistryReader::UserSettingsPath());
}

TEST_F(PrefsAgreement, TextsRoundTrip)
{
    // A fixed seed repeats the same texts in each run with the same standard library, so a failure
    // can be reproduced.
    std::mt19937 random(20261217);
    std::vector<std::pair<std::string, QString>> written;
    {
        std::unique_ptr<QSettings> store(Store());
        store->clear();
        // Several of these look like encoded values, numbers or lists. They were stored as texts
        // and must come back as texts, with nothing stripped or interpreted.
        const QString fixed[] = {"", " ", "  both  ", "@", "@@", "@@@x", "@ByteArray(not bytes)", "@Invalid()",
                                 "a,b", "\"quoted\"", "x\\y", "line\nbreak", QString::fromUtf8("Zürich 日本 😀"),
                                 "true", "12", "1,2,3"};
        int k = 0;
        for (const QString& value : fixed)
            written.emplace_back("Fixed" + std::to_string(k++), value);
        for (int n = 0; n < 300; ++n)
            written.emplace_back("Random" + std::to_string(n), RandomText(random));
        for (const auto& [key, value] : written)
            store->setValue(QString::fromStdString(key), value);
        // The data must be in the file before the reader opens it. A failed write ends the test
        // here instead of showing up as hundreds of mismatches.
        store->sync();
        ASSERT_EQ(store->status(), QSettings::NoError);
    }
    RegistryReader reader;
    ASSERT_TRUE(reader.Open());
    for (const auto& [key, value] : written) {
        const QByteArray utf8 = value.toUtf8();
        // The length is passed along because a random text may hold a NUL, at which a plain C
        // string would end.
        EXPECT_EQ(reader.ReadString(key, "<default>"), std::string(utf8.constData(), utf8.size())) << key;
    }
}

TEST_F(PrefsAgreement, KeysRoundTrip)
{
    std::mt19937 random(7);
    // The three spellings of one name must stay three separate keys, and "General" must not be
    // confused with the section of that name.
    std::vector<QString> keys = {"NumThreads", "numthreads", "NUMTHREADS", "with space", "per%cent", "a.b-c_d",
                                 QString::fromUtf8("Ключ"), QString::fromUtf8("キー😀"), "General", "x=y", "semi;colon"};
    for (int n = 0; n < 100; ++n) {
        QString key = RandomText(random).remove(QChar('/')).remove(QChar('\\')).remove(QChar(0));
        // Qt normalises blanks at the ends of keys away; keep keys it keeps.
        key = key.trimmed();
        if (!key.isEmpty())
            keys.push_back(key);
    }
    {
        std::unique_ptr<QSettings> store(Store());
        store->clear();
        // The stored value is the position in the list, so each number leads back to the key that
        // was written with it.
        for (int n = 0; n < static_cast<int>(keys.size()); ++n)
            store->setValue(keys[n], n);
        store->sync();
    }
    std::unique_ptr<QSettings> back(Store());
    RegistryReader reader;
    for (const QString& key : keys) {
        const QByteArray utf8 = key.toUtf8();
        bool found = false;
        // The expected number is asked of the store and not taken from the loop, because a key
        // drawn twice holds the later number. If both sides missed a key they would agree on -1,
        // which the check of found catches.
        const int expected = back->value(key, -1).toInt();
        EXPECT_EQ(reader.ReadInt(std::string(utf8.constData(), utf8.size()), -1, found), expected)
            << utf8.constData();
        EXPECT_TRUE(found) << utf8.constData();
    }
}

TEST_F(PrefsAgreement, NumbersTruthValuesAndBytesRoundTrip)
{
    const int ints[] = {0, 1, -1, 2147483647, -2147483647 - 1, 90, 321111};
    const float floats[] = {0.0f, 0.1f, -2.5f, 1e-20f, 3.4e38f, 123456.789f};
    std::mt19937 random(3);
    std::vector<QByteArray> blobs = {QByteArray(), QByteArray("\0", 1), QByteArray("@ByteArray(x)"),
                                     QByteArray("\"\\,;=\n\r\t ")};
    for (int n = 0; n < 20; ++n) {
        QByteArray blob;
        // A random blob has at most 39 bytes and so fits the 64-byte buffer used for reading.
        for (int k = static_cast<int>(random() % 40); k > 0; --k)
            blob += static_cast<char>(random() & 0xFF);
        blobs.push_back(blob);
    }
    {
        std::unique_ptr<QSettings> store(Store());
        store->clear();
        // The bounds 7 and 6 here and in the reading loops match the lengths of the two arrays and
        // must change with them.
        for (int n = 0; n < 7; ++n)
            store->setValue(QString("Int%1").arg(n), ints[n]);
        for (int n = 0; n < 6; ++n)
            store->setValue(QString("Float%1").arg(n), floats[n]);
        store->setValue("BoolTrue", true);
        store->setValue("BoolFalse", false);
        store->setValue("BoolAsInt", 1);
        for (int n = 0; n < static_cast<int>(blobs.size()); ++n)
            store->setValue(QString("Blob%1").arg(n), blobs[n]);
        store->sync();
    }
    RegistryReader reader;
    for (int n = 0; n < 7; ++n) {
        bool found = false;
        EXPECT_EQ(reader.ReadInt("Int" + std::to_string(n), 5, found), ints[n]);
        EXPECT_TRUE(found);
    }
    // The floats are compared without tolerance, so the stored decimal must name the very same
    // float. The default 5 is not among the values, so a missing key cannot pass.
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(reader.ReadFloat("Float" + std::to_string(n), 5), floats[n]) << n;
    // Each default is the opposite of the expected answer, so a missing key fails.
    EXPECT_TRUE(reader.ReadBool("BoolTrue", false));
    EXPECT_FALSE(reader.ReadBool("BoolFalse", true));
    EXPECT_TRUE(reader.ReadBool("BoolAsInt", false));
    for (int n = 0; n < static_cast<int>(blobs.size()); ++n) {
        // The fill is not zero, so a stored zero byte matches only if it was really copied.
        std::vector<char> buffer(64, '\x5A');
        const long long got = reader.ReadData("Blob" + std::to_string(n), buffer.data(), buffer.size());
        // The length must agree before the string below is built from it: a negative result would
        // turn into a huge size.
        ASSERT_EQ(got, blobs[n].size()) << n;
        EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(got)),
                  std::string(blobs[n].constData(), blobs[n].size()))
            << n;
    }
}

} // namespace

#else

// Without Qt this one test stands in for the suite, so the run shows a skip and not a silent gap.
TEST(PrefsAgreement, NeedsQt)
{
    GTEST_SKIP() << "Qt 6 is not installed; the agreement with its settings store is not checked";
}

#endif
