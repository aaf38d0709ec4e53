// The installation: `cmake --install` of this tree into a staging prefix
// gives the Linux layout (programs, resources, desktop entry, icons, the
// system-scope settings with the install identifier), and the installed
// Dovrin, started with a fresh home, sets the user up once: the profile and
// preset folders, the default presets, the help document found.
#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "shell/ShellTestEnv.h"
#include "shell/SystemSetup.h"

#include "noise/preset/FilterPreset.h"
#include "noise/preset/FilterPresetFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString SettingsName = QStringLiteral("/org.dovrin/Dovrin SL.conf");
const QStringList DefaultPresets = {"Default.dfp", "Filter and sharpen image.dfp", "Light noise reduction.dfp",
                                    "Strong noise reduction.dfp"};

struct ProcessRun {
    int status = -1;
    QString output;
};

ProcessRun Execute(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProcessRun run;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        run.output = "timed out";
        return run;
    }
    run.output = QString::fromLocal8Bit(process.readAll());
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    return run;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One installation into a staging folder, shared by the tests of a suite:
// installing copies every program, so it is done once.
class InstallLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        staging = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(staging->isValid());
        // A blank in the prefix, as in a home folder's "My Programs".
        prefix = staging->path() + "/my prefix";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DESTDIR");
        installRun = Execute(QStringLiteral(DOVRIN_CMAKE_COMMAND),
                             {"--install", QStringLiteral(DOVRIN_BINARY_DIR), "--prefix", prefix}, environment);
    }
    static void TearDownTestSuite() { staging.reset(); }

    void SetUp() override
    {
        ASSERT_EQ(installRun.status, 0) << qPrintable(installRun.output);
        ASSERT_TRUE(scratch.isValid());
    }

    // Starts an installed Dovrin as a new user would, on the offscreen
    // platform with HOME at `home`: the window opens, is grabbed once the
    // program is idle, and the program closes normally.
    ProcessRun StartDovrin(const QString& program, const QString& home, const QString& configDirs = QString())
    {
        QDir().mkpath(home);
        const QString runtime = scratch.path() + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("XDG_CONFIG_DIRS");
        if (!configDirs.isEmpty())
            environment.insert("XDG_CONFIG_DIRS", configDirs);
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        environment.insert("XDG_CACHE_HOME", home + "/.cache");
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("DOVRIN_SCREENSHOT", scratch.path() + "/shot.png");
        environment.insert("DOVRIN_SCREENSHOT_WAIT", "0");
        // Leak reports of the display libraries are not the program's.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        return Execute(program, {}, environment);
    }

    static QString UserFile(const QString& home) { return home + "/.config" + SettingsName; }

    static std::unique_ptr<QTemporaryDir> staging;
    static QString prefix;
    static ProcessRun installRun;
    QTemporaryDir scratch;
};

std::unique_ptr<QTemporaryDir> InstallLayout::staging;
QString InstallLayout::prefix;
ProcessRun InstallLayout::installRun;

TEST_F(InstallLayout, ProgramsResourcesEntryIconsAndSystemSettings)
{
    for (const char* program : {"Dovrin", "DovrinCL", "Prerequisites"}) {
        const QFileInfo info(prefix + "/bin/" + program);
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
    }
    const QString resources = prefix + "/share/dovrin";
    EXPECT_TRUE(ReadAll(resources + "/Dovrin.pdf").startsWith("%PDF-"));
    EXPECT_TRUE(QFileInfo(resources + "/ReadMe.txt").isFile());
    EXPECT_TRUE(QFileInfo(resources + "/WhatsNew.txt").isFile());
    EXPECT_EQ(QDir(resources + "/Presets").entryList(QDir::Files, QDir::Name), DefaultPresets);
    for (const QString& name : DefaultPresets) {
        FilterPreset preset;
        EXPECT_EQ(LoadFilterPreset(preset, QFile::encodeName(resources + "/Presets/" + name).constData()), 0)
            << qPrintable(name);
    }

    // The entry starts the installed program by its full path.
    const QString entry = QString::fromUtf8(ReadAll(prefix + "/share/applications/org.dovrin.Dovrin.desktop"));
    EXPECT_TRUE(entry.contains("\nExec=\"" + prefix + "/bin/Dovrin\" %F\n")) << qPrintable(entry);
    EXPECT_TRUE(entry.contains("\nTryExec=" + prefix + "/bin/Dovrin\n")) << qPrintable(entry);
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString icon =
            QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/org.dovrin.Dovrin.png").arg(prefix).arg(size);
        const QImage image(icon);
        ASSERT_FALSE(image.isNull()) << qPrintable(icon);
        EXPECT_EQ(image.size(), QSize(size, size)) << qPrintable(icon);
    }
    const QByteArray svg = ReadAll(prefix + "/share/icons/hicolor/scalable/apps/org.dovrin.Dovrin.svg");
    EXPECT_TRUE(svg.startsWith("<?xml") && svg.contains("<svg")) << svg.left(200).constData();

    // The system store sits in the prefix's etc/xdg, beside bin.
    const QString system = prefix + "/etc/xdg" + SettingsName;
    QSettings settings(system, QSettings::IniFormat);
    bool ok = false;
    EXPECT_GT(settings.value("InstallID").toInt(&ok), 0);
    EXPECT_TRUE(ok) << qPrintable(system);

    // Nothing lands outside the prefix.
    QStringList top = QDir(staging->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(top, QStringList({"my prefix"}));
}

TEST_F(InstallLayout, DesktopEntryPassesValidation)
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is missing (package desktop-file-utils)";
    const ProcessRun run = Execute(validator, {prefix + "/share/applications/org.dovrin.Dovrin.desktop"},
                            QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(run.status, 0) << qPrintable(run.output);
    EXPECT_TRUE(run.output.trimmed().isEmpty()) << qPrintable(run.output);
}

TEST_F(InstallLayout, FirstStartSetsUpTheUserAndTheSecondCopiesNothing)
{
    const QString home = scratch.path() + "/home";
    const ProcessRun first = StartDovrin(prefix + "/bin/Dovrin", home);
    ASSERT_EQ(first.status, 0) << qPrintable(first.output);

    const QString standalone = home + "/Documents/Dovrin Standalone";
    EXPECT_TRUE(QFileInfo(standalone + "/Profiles").isDir());
    const QString presets = standalone + "/Presets";
    ASSERT_EQ(QDir(presets).entryList(QDir::Files, QDir::Name), DefaultPresets);
    for (const QString& name : DefaultPresets) {
        EXPECT_EQ(ReadAll(presets + "/" + name), ReadAll(prefix + "/share/dovrin/Presets/" + name))
            << qPrintable(name);
        FilterPreset preset;
        EXPECT_EQ(LoadFilterPreset(preset, QFile::encodeName(presets + "/" + name).constData()), 0)
            << qPrintable(name);
    }

    {
        QSettings user(UserFile(home), QSettings::IniFormat);
        QSettings system(prefix + "/etc/xdg" + SettingsName, QSettings::IniFormat);
        EXPECT_EQ(user.value("InstallID").toInt(), system.value("InstallID").toInt());
        // The resources folder the program found ("InitDir"), from which
        // start-up takes the help document: started on that folder, the
        // help document is present.
        const QString resources = user.value("InitDir").toString();
        EXPECT_EQ(QFileInfo(resources).canonicalFilePath(), QFileInfo(prefix + "/share/dovrin").canonicalFilePath());
        EXPECT_TRUE(ReadAll(resources + "/Dovrin.pdf").startsWith("%PDF-"));
        ShellTestEnv env;
        SetResourcesFolderForTesting(resources);
        gOptions = new DovrinOptions;
        InitSystemData();
        EXPECT_TRUE(gHelpFilePresent);
        EXPECT_EQ(gHelpFilePath, resources + "/Dovrin.pdf");
        DoneSystemData();
        delete gOptions;
        gOptions = nullptr;
        SetResourcesFolderForTesting(QString());
        // Profile > Save As starts in the profile folder.
        EXPECT_EQ(user.value("CurProfileSaveDir").toString(), standalone + "/Profiles");
    }

    // The second start copies nothing: a removed default stays away and a
    // changed one keeps the user's bytes.
    ASSERT_TRUE(QFile::remove(presets + "/Default.dfp"));
    {
        QFile changed(presets + "/Light noise reduction.dfp");
        ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        changed.write("mine");
    }
    const ProcessRun second = StartDovrin(prefix + "/bin/Dovrin", home);
    ASSERT_EQ(second.status, 0) << qPrintable(second.output);
    EXPECT_FALSE(QFileInfo::exists(presets + "/Default.dfp"));
    EXPECT_EQ(ReadAll(presets + "/Light noise reduction.dfp"), QByteArray("mine"));
    QSettings user(UserFile(home), QSettings::IniFormat);
    EXPECT_EQ(user.value("StartCount").toInt(), 2);
}

// A package installs under /usr with its settings in /etc/xdg, which is
// Qt's own system scope: staged with DESTDIR, the program finds them through
// XDG_CONFIG_DIRS as Qt does, and its resources beside its folder.
TEST_F(InstallLayout, PackageLayoutUnderUsrKeepsTheSettingsInEtcXdg)
{
    const QString destdir = scratch.path() + "/dest";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DESTDIR", destdir);
    const ProcessRun install = Execute(QStringLiteral(DOVRIN_CMAKE_COMMAND),
                                {"--install", QStringLiteral(DOVRIN_BINARY_DIR), "--prefix", "/usr"}, environment);
    ASSERT_EQ(install.status, 0) << qPrintable(install.output);
    EXPECT_EQ(QDir(destdir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"etc", "usr"}));
    EXPECT_TRUE(QFileInfo(destdir + "/etc/xdg" + SettingsName).isFile());
    EXPECT_FALSE(QFileInfo::exists(destdir + "/usr/etc"));
    EXPECT_TRUE(QFileInfo(destdir + "/usr/share/dovrin/Dovrin.pdf").isFile());
    // The entry names the program where the package puts it, not the stage.
    EXPECT_TRUE(ReadAll(destdir + "/usr/share/applications/org.dovrin.Dovrin.desktop")
                    .contains("\nExec=\"/usr/bin/Dovrin\" %F\n"));

    const QString home = scratch.path() + "/home";
    const ProcessRun run = StartDovrin(destdir + "/usr/bin/Dovrin", home, destdir + "/etc/xdg");
    ASSERT_EQ(run.status, 0) << qPrintable(run.output);
    EXPECT_EQ(QDir(home + "/Documents/Dovrin Standalone/Presets").entryList(QDir::Files, QDir::Name), DefaultPresets);

    // Without the settings in sight there is no install identifier, and
    // nothing is set up.
    const QString other = scratch.path() + "/other";
    const ProcessRun bare = StartDovrin(destdir + "/usr/bin/Dovrin", other, scratch.path() + "/no-such-folder");
    ASSERT_EQ(bare.status, 0) << qPrintable(bare.output);
    EXPECT_FALSE(QFileInfo::exists(other + "/Documents/Dovrin Standalone"));
}

} // namespace
