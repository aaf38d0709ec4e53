// Start-up with a hostile settings file: something that is not a file in
// its place, damaged lines, and values the program must not use. Start-up
// and shut-down always finish (under a deadline, so that a hang fails the
// test instead of blocking it), the user is told, a damaged file is kept as
// a copy, nothing is written over what is not a regular file, and no output
// name built from the suffix leaves its folder.
#include "shell/AppGlobals.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DVSystemData.h"
#include "shell/DovrinOptions.h"
#include "shell/PathFunctions.h"
#include "app/ScreenshotRun.h"
#include "shell/SettingsStore.h"
#include "shell/ShellTestEnv.h"
#include "shell/SystemSetup.h"
#include "shell/UserSettingsFile.h"
#include "core/settings/PreferenceRules.h"
#include "tasks/DVTask.h"
#include "tasks/OutputImage.h"
#include "tasks/TaskTestUtil.h"

#include "support/RecordingModalResponder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

namespace {

// Ends the test program when the guarded work has not finished in time: a
// start-up that waits on a FIFO would otherwise block until ctest gives up.
class Deadline {
public:
    Deadline(int seconds, const char* what)
        : watcher([this, seconds, what] {
              std::unique_lock<std::mutex> lock(mutex);
              // The predicate is tested before the first sleep and after each wake-up, so work
              // that ends before the watcher runs is noticed too. False comes back only when the
              // time is up and done is still unset.
              if (!finished.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; })) {
                  std::fprintf(stderr, "%s did not finish within %d seconds\n", what, seconds);
                  std::fflush(stderr);
                  // _exit runs no destructors or exit handlers, which could themselves wait for
                  // the work that hangs. It does not flush stdio either, hence the fflush before
                  // it.
                  _exit(3);
              }
          })
    {
    }
    ~Deadline()
    {
        {
            // done changes under the mutex, so the change cannot fall between the watcher's test
            // of it and its going to sleep. The notification would then be lost, and the join
            // below would wait out the full time.
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        finished.notify_all();
        // The join must come before the members go: the watcher uses the mutex and the condition,
        // and destroying a thread that is still joinable terminates the program.
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // Declared last because members are set up in the order of declaration: the thread starts at
    // once and needs the mutex, the condition and done to exist.
    std::thread watcher;
};

// Creates missing parent folders and replaces earlier content. False means that the file could not
// be opened or took fewer bytes than given.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file reads as empty, so comparing the result with a non-empty text also
// proves that the file exists.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The words of a box's message, whatever its rich-text wrapping.
QString Words(const RecordedBox& box)
{
    // Loading the text as HTML and reading it back as plain text drops the markup, and
    // simplified() turns each run of spaces and line breaks into one space, so callers can match
    // sentences across paragraphs.
    QTextDocument doc;
    doc.setHtml(box.text);
    return doc.toPlainText().simplified();
}

bool Says(const RecordedBox& box, const QString& expected)
{
    return Words(box).contains(expected.simplified());
}

QString AllText(const RecordingModalResponder& responder)
{
    QStringList texts;
    for (const RecordedBox& box : responder.boxes)
        texts << box.headline + QStringLiteral(": ") + Words(box);
    return texts.join(QStringLiteral("\n----\n"));
}

// Runs the shell's start and end inside the test process, on the settings path that env gives.
// Start and Stop work on the globals gOptions and gSystemData, so they come in pairs, with
// Defaults and the checks of those globals between them.
class SettingsFileHostile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.dir.isValid());
        settings = env.userFile();
        QDir().mkpath(QFileInfo(settings).absolutePath());
        resources = env.root + "/Resources";
        QDir().mkpath(resources);
        SetResourcesFolderForTesting(resources);
        profiles = env.root + "/my profiles";
        presets = env.root + "/my presets";
        QDir().mkpath(profiles);
        QDir().mkpath(presets);
    }
    void TearDown() override { SetResourcesFolderForTesting(QString()); }

    // One start of the program without its window, until the notice (if
    // any) has been shown; then its end. Each under a deadline.
    void Start()
    {
        Deadline deadline(60, "Start-up");
        // The options object exists before InitSystemData runs. processEvents then delivers what
        // the start has queued, so a notice is in responder.boxes when Start returns.
        gOptions = new DovrinOptions;
        InitSystemData();
        QCoreApplication::processEvents();
    }
    void Stop()
    {
        Deadline deadline(60, "Shut-down");
        DoneSystemData();
        delete gOptions;
        gOptions = nullptr;
    }

    // The options a start with no settings file at all gives.
    DovrinOptions Defaults()
    {
        // Loads from a store whose file does not exist, so each key is missing and takes its
        // default. Call it between Start and Stop, since it reads the running gSystemData.
        QTemporaryDir empty;
        QSettings store(empty.filePath("none.conf"), QSettings::IniFormat);
        DVSystemData system;
        system.profilesFolder = gSystemData->profilesFolder;
        system.presetsFolder = gSystemData->presetsFolder;
        system.documentsFolder = gSystemData->documentsFolder;
        DVSystemData* running = gSystemData;
        // A fresh object takes the place of gSystemData during load(), with the running session's
        // three folders so that folder defaults compare equal. The running pointer has to be back
        // before this local object goes out of scope.
        gSystemData = &system;
        DovrinOptions o;
        o.load(&store);
        gSystemData = running;
        return o;
    }

    // A settings file whose folders and suffix are the user's own.
    QByteArray OwnSettings(const QByteArray& damage)
    {
        // The damaged line sits directly above ProfileDir, so damage that ran on into the next
        // line would cost that key and fail the checks. StartCount=3 becomes 4 at the next start.
        // mine.dfp is not created; only its path is compared.
        return "[General]\nStartCount=3\n" + damage + "\nProfileDir=" + profiles.toUtf8()
            + "\nPresetDir=" + presets.toUtf8() + "\nMatchingProfileDir=" + profiles.toUtf8()
            + "\nDefPresetMethod=1\nDefaultPreset=" + presets.toUtf8() + "/mine.dfp\n";
    }

    ShellTestEnv env;
    RecordingModalResponder responder;
    ScopedModalResponder scoped{&responder};
    QString settings;
    QString resources;
    QString profiles;
    QString presets;
};

// ---- not a file ----------------------------------------------------------

struct NotAFile {
    const char* name;
    std::function<bool(const QString& path)> make;
    mode_t kind;  // what stays at the path
};

TEST_F(SettingsFileHostile, WhatIsNoReadableFileGivesTheDefaultsAndStaysAsItWas)
{
    // The cases are unreadable in different ways: opening a FIFO to read waits for a writer, a
    // folder has no text of its own, /dev/null reads as empty, and the last file is one byte over
    // the limit.
    const NotAFile cases[] = {
        {"a FIFO", [](const QString& p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, S_IFIFO},
        {"a folder",
         [](const QString& p) { return QDir().mkpath(p) && WriteFile(p + "/inside", "kept"); }, S_IFDIR},
        {"a device",
         [](const QString& p) { return symlink("/dev/null", QFile::encodeName(p).constData()) == 0; }, S_IFCHR},
        {"a file too large to be settings",
         [](const QString& p) {
             // ftruncate sets the size without writing data, so the file is made at once whatever
             // the limit. A failed open leaves sized false and skips both other calls.
             const int fd = open(QFile::encodeName(p).constData(), O_CREAT | O_WRONLY, 0600);
             const bool sized = fd >= 0 && ftruncate(fd, Dovrin::MaxSettingsFileSize + 1) == 0;
             if (fd >= 0)
                 close(fd);
             return sized;
         },
         S_IFREG},
    };
    for (const NotAFile& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(settings));
        // stat follows links, so in the device case type, inode and size are those of /dev/null,
        // not of the link. This is why S_IFCHR is the expected kind.
        struct stat before;
        ASSERT_EQ(stat(QFile::encodeName(settings).constData(), &before), 0);
        responder.boxes.clear();

        Start();
        const DovrinOptions defaults = Defaults();
        EXPECT_EQ(gOptions->suffix, defaults.suffix);
        EXPECT_EQ(gOptions->profileFolder, defaults.profileFolder);
        EXPECT_EQ(gOptions->numThreads, defaults.numThreads);
        EXPECT_EQ(gSystemData->startCount, 1);
        // The program runs normally on a store of its own meanwhile.
        EXPECT_TRUE(WriteSettingInt(gUserSettings, "Probe", 5));
        ASSERT_EQ(responder.boxes.size(), 1) << qPrintable(AllText(responder));
        EXPECT_EQ(responder.last().headline, "Error");
        EXPECT_TRUE(Words(responder.last()).startsWith("Could not read the application preferences: " + settings))
            << qPrintable(AllText(responder));
        // Gives the shut-down a changed option to save. A file renamed over the path would show
        // below as another inode, and a regular file rewritten in place as another size.
        gOptions->suffix = "_changed";
        Stop();

        struct stat after;
        ASSERT_EQ(stat(QFile::encodeName(settings).constData(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, c.kind);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        if (c.kind == S_IFDIR) {
            EXPECT_EQ(ReadFile(settings + "/inside"), "kept");
        }
        EXPECT_FALSE(QFileInfo::exists(settings + ".bak"));

        // The next case needs the path free. QFile::remove unlinks the FIFO, the large file or the
        // link itself, not /dev/null, but it cannot remove a folder.
        if (c.kind == S_IFDIR)
            QDir(settings).removeRecursively();
        else
            QFile::remove(settings);
    }
    // A regular file again: this start is counted and saved as usual.
    responder.boxes.clear();
    Start();
    Stop();
    EXPECT_TRUE(responder.boxes.isEmpty()) << qPrintable(AllText(responder));
    QSettings saved(settings, QSettings::IniFormat);
    // 1, not 5: the four starts above counted in stores of their own and left nothing at this
    // path.
    EXPECT_EQ(saved.value("StartCount").toInt(), 1);
}

// ---- damaged lines ---------------------------------------------------------

struct Damage {
    const char* name;
    QByteArray line;
};

TEST_F(SettingsFileHostile, DamagedLinesAreLeftOutAfterTheFileIsKeptAsACopy)
{
    // When QSettings reads an INI file, an open quote or a backslash at the line end carries the
    // line on into the next one. Here that would be ProfileDir, so these cases test that the
    // damage stays within its own line.
    const Damage cases[] = {
        {"a stray quote", "FilteredSuffix=\"_x"},
        {"a quote in a key", "Def\"Auto=1"},
        {"a line-continuing backslash", "FilteredSuffix=_x\\"},
        {"a line without a key", "just some words"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray original = OwnSettings(c.line);
        ASSERT_TRUE(WriteFile(settings, original));
        responder.boxes.clear();

        Start();
        // Every key of the other lines keeps its value.
        EXPECT_EQ(gSystemData->startCount, 4);
        EXPECT_EQ(gOptions->profileFolder, profiles);
        EXPECT_EQ(gOptions->presetFolder, presets);
        EXPECT_EQ(gOptions->matchingFolder, profiles);
        EXPECT_EQ(gOptions->defaultPresetMethod, 1);
        EXPECT_EQ(gOptions->defaultPreset, presets + "/mine.dfp");
        // The default suffix: the damaged FilteredSuffix lines count as absent, not as _x, and the
        // other two cases never set one.
        EXPECT_EQ(gOptions->suffix, "_filtered");
        // The file as it was is kept before anything is written.
        EXPECT_EQ(ReadFile(settings + ".bak"), original);
        ASSERT_EQ(responder.boxes.size(), 1) << qPrintable(AllText(responder));
        EXPECT_EQ(responder.last().headline, "Error");
        const QString text = Words(responder.last());
        EXPECT_TRUE(text.startsWith("The application preferences file is damaged: " + settings)) << qPrintable(text);
        // The words straight after the name show that it is plain .bak, not a numbered one such as
        // .bak.2.
        EXPECT_TRUE(text.contains("Dovrin kept a copy of it as: " + settings + ".bak The lines")) << qPrintable(text);
        Stop();

        // The file saved at the end reads cleanly, with the user's folders.
        const QByteArray saved = ReadFile(settings);
        EXPECT_EQ(Dovrin::CheckSettingsText(saved.toStdString()), 0) << saved.constData();
        QSettings reread(settings, QSettings::IniFormat);
        EXPECT_EQ(reread.status(), QSettings::NoError);
        EXPECT_EQ(reread.value("ProfileDir").toString(), profiles);
        EXPECT_EQ(reread.value("FilteredSuffix").toString(), "_filtered");
        EXPECT_EQ(reread.value("StartCount").toInt(), 4);

        // The next start has nothing to tell.
        responder.boxes.clear();
        Start();
        Stop();
        EXPECT_TRUE(responder.boxes.isEmpty()) << qPrintable(AllText(responder));
        QFile::remove(settings);
        // A copy left behind would differ from the next case's file, whose own copy would then go
        // to .bak.2 and fail the checks.
        QFile::remove(settings + ".bak");
    }
}

TEST_F(SettingsFileHostile, AnUnclosedSectionHeaderIsReadAsTheStoreReadsIt)
{
    // The closing bracket is missing, yet the keys below still belong to General: 6 becomes 7 and
    // the folder is taken. The line counts as damage all the same, so a copy and one notice are
    // due.
    const QByteArray original = "[General\nStartCount=6\nProfileDir=" + profiles.toUtf8() + "\n";
    ASSERT_TRUE(WriteFile(settings, original));
    Start();
    EXPECT_EQ(gSystemData->startCount, 7);
    EXPECT_EQ(gOptions->profileFolder, profiles);
    EXPECT_EQ(ReadFile(settings + ".bak"), original);
    EXPECT_EQ(responder.boxes.size(), 1);
    Stop();
}

TEST_F(SettingsFileHostile, AnEarlierCopyIsNeverWrittenOver)
{
    // The name .bak is taken by other content, so the copy goes to the next name, which is .bak.2.
    ASSERT_TRUE(WriteFile(settings + ".bak", "an earlier copy"));
    const QByteArray first = OwnSettings("FilteredSuffix=\"_x");
    ASSERT_TRUE(WriteFile(settings, first));
    Start();
    Stop();
    EXPECT_EQ(ReadFile(settings + ".bak"), "an earlier copy");
    EXPECT_EQ(ReadFile(settings + ".bak.2"), first);
    EXPECT_TRUE(Says(responder.last(), "as: " + settings + ".bak.2")) << qPrintable(AllText(responder));

    // The same damage again finds its copy already there.
    ASSERT_TRUE(WriteFile(settings, first));
    Start();
    Stop();
    EXPECT_FALSE(QFileInfo::exists(settings + ".bak.3"));
    EXPECT_TRUE(Says(responder.last(), "as: " + settings + ".bak.2")) << qPrintable(AllText(responder));
}

TEST_F(SettingsFileHostile, ADamagedFileThatCannotBeCopiedIsLeftAlone)
{
    // Every name a copy could take holds something else.
    ASSERT_TRUE(WriteFile(settings + ".bak", "other"));
    // With .bak these are 99 names, and their content differs from the damaged file, so neither a
    // free name nor an equal copy can be found.
    for (int n = 2; n <= 99; ++n)
        ASSERT_TRUE(WriteFile(settings + ".bak." + QString::number(n), "other"));
    const QByteArray original = OwnSettings("FilteredSuffix=\"_x");
    ASSERT_TRUE(WriteFile(settings, original));

    Start();
    // The readable lines still count for this session.
    EXPECT_EQ(gOptions->profileFolder, profiles);
    EXPECT_EQ(gSystemData->startCount, 4);
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_TRUE(Says(responder.last(), "Dovrin could not keep a copy of it, so it leaves the file as it is"))
        << qPrintable(AllText(responder));
    Stop();
    // Saving at the end would destroy the lines that could not be read, so without a copy nothing
    // is saved: the file still says StartCount=3 although the session counted 4.
    EXPECT_EQ(ReadFile(settings), original);
    EXPECT_FALSE(QFileInfo::exists(settings + ".bak.100"));
}

// Nothing the store writes counts as damage: texts full of the characters
// its format treats specially, lists, byte arrays and keys of every kind.
TEST_F(SettingsFileHostile, WhatTheStoreWritesIsNeverTakenForDamage)
{
    // Held as code points because the last one needs more than 16 bits and becomes a surrogate
    // pair in a QString.
    static const char32_t special[] = {U'\0', U'\t', U'\n', U'\r', U' ', U'"', U'\\', U',', U';', U'=', U'@',
                                       U'%', U'[', U']', U'/', 0x7F, 0xA0, 0x100, 0xFFFD, 0x1F600};
    std::mt19937 random(11);
    auto text = [&random] {
        std::uniform_int_distribution<int> length(0, 14);
        std::uniform_int_distribution<int> pick(0, 2);
        std::uniform_int_distribution<int> which(0, int(std::size(special)) - 1);
        std::uniform_int_distribution<int> ascii(0x20, 0x7E);
        QString t;
        for (int n = length(random); n > 0; --n) {
            // pick gives 0, 1 or 2, so about a third of the characters come from the special list
            // and the rest are printable ASCII.
            const char32_t c = pick(random) == 0 ? special[which(random)] : char32_t(ascii(random));
            // The explicit length of 1 keeps U+0000 as a character; without it a zero would be
            // taken as the end of the text.
            t += QString::fromUcs4(&c, 1);
        }
        return t;
    };
    for (int round = 0; round < 20; ++round) {
        QFile::remove(settings);
        {
            // The inner scope ends the store, whose destructor writes the file out, before
            // ReadFile looks at it. The tests below use such scopes for the same reason.
            QSettings store(settings, QSettings::IniFormat);
            for (int k = 0; k < 30; ++k) {
                // QSettings splits keys at a slash, so slashes are taken out and only the default
                // case below makes a group. The number keeps the key from being empty.
                const QString key = text().remove(QLatin1Char('/')) + QString::number(k);
                switch (k % 4) {
                case 0: store.setValue(key, text()); break;
                case 1: store.setValue(key, QStringList{text(), text(), text()}); break;
                case 2: store.setValue(key, text().toUtf8()); break;
                default: store.setValue("Group " + text().remove(QLatin1Char('/')) + "/" + key, text()); break;
                }
            }
        }
        const QByteArray written = ReadFile(settings);
        ASSERT_FALSE(written.isEmpty());
        EXPECT_EQ(Dovrin::CheckSettingsText(written.toStdString()), 0) << written.constData();
    }
}

// ---- values ----------------------------------------------------------------

struct BadValue {
    const char* key;
    QVariant value;
    // Compares the one setting concerned. The defaults come from Defaults(), not from constants,
    // because folder defaults depend on the session's own folders.
    std::function<bool(const DovrinOptions& loaded, const DovrinOptions& defaults)> isDefault;
};

TEST_F(SettingsFileHostile, EveryValueTheDialogWouldRefuseGivesItsDefault)
{
    using O = const DovrinOptions&;
    // Each value breaks a rule for its key, such as a separator or line break in a suffix, an
    // empty folder, a number out of range or a text in place of a number. The last row ignores
    // both arguments: its folder lives in gOpenSaveDirs and falls back to the documents folder.
    const BadValue cases[] = {
        {"FilteredSuffix", "_x/../../escaped", [](O l, O d) { return l.suffix == d.suffix; }},
        {"FilteredSuffix", "../escaped", [](O l, O d) { return l.suffix == d.suffix; }},
        {"FilteredSuffix", "_a\\b", [](O l, O d) { return l.suffix == d.suffix; }},
        {"FilteredSuffix", "_a\nb", [](O l, O d) { return l.suffix == d.suffix; }},
        {"FilteredSuffix", "", [](O l, O d) { return l.suffix == d.suffix; }},  // overwriting is off
        {"FilteredSuffix", QStringList{"_a", "b"}, [](O l, O d) { return l.suffix == d.suffix; }},
        {"AutoZoomToFit", 2, [](O l, O d) { return l.autoZoomToFit == d.autoZoomToFit; }},
        {"AutoZoomToFit", "abc", [](O l, O d) { return l.autoZoomToFit == d.autoZoomToFit; }},
        {"NumThreads", "abc", [](O l, O d) { return l.numThreads == d.numThreads; }},
        {"NumThreads", -5, [](O l, O d) { return l.numThreads == d.numThreads; }},
        {"DevicePriority", 7, [](O l, O d) { return l.devicePriority == d.devicePriority; }},
        {"SmartProfileKind", 3, [](O l, O d) { return l.smartProfileKind == d.smartProfileKind; }},
        {"NavigatorPosition", 9, [](O l, O d) { return l.navigatorPosition == d.navigatorPosition; }},
        {"DefProfileMethod", 4, [](O l, O d) { return l.defaultProfileMethod == d.defaultProfileMethod; }},
        {"DefPresetMethod", 2, [](O l, O d) { return l.defaultPresetMethod == d.defaultPresetMethod; }},
        {"DefOutputFolderType", 5, [](O l, O d) { return l.defaultOutputFolderType == d.defaultOutputFolderType; }},
        {"Priority", 12, [](O l, O d) { return l.priority == d.priority; }},
        {"DefJpegQuality", 120, [](O l, O d) { return l.jpegQuality == d.jpegQuality; }},
        {"ProfileDir", "", [](O l, O d) { return l.profileFolder == d.profileFolder; }},
        {"ProfileDir", "/a\nProfileDir=/b", [](O l, O d) { return l.profileFolder == d.profileFolder; }},
        {"MatchingProfileDir", "", [](O l, O d) { return l.matchingFolder == d.matchingFolder; }},
        {"TmpDir", "", [](O l, O d) { return l.tempFolder == d.tempFolder; }},
        {"DefaultPreset", "/p\r.dfp", [](O l, O d) { return l.defaultPreset == d.defaultPreset; }},
        {"CurImageOpenDir", "/a\nb", [](O, O) { return gOpenSaveDirs->imageOpenDir == gSystemData->documentsFolder; }},
    };
    for (const BadValue& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.toString().toStdString());
        QFile::remove(settings);
        QFile::remove(settings + ".bak");
        {
            QSettings store(settings, QSettings::IniFormat);
            store.setValue("ShowToolHints", 0);  // a good value, kept
            store.setValue(c.key, c.value);
        }
        const QByteArray original = ReadFile(settings);
        // QSettings escapes line breaks, so even the value with a second ProfileDir line in it
        // stays one value of one key. The file is well-formed, and the start objects to the value
        // alone.
        ASSERT_EQ(Dovrin::CheckSettingsText(original.toStdString()), 0) << original.constData();
        responder.boxes.clear();

        Start();
        EXPECT_TRUE(c.isDefault(*gOptions, Defaults()));
        EXPECT_FALSE(gOptions->showToolHints);
        ASSERT_EQ(responder.boxes.size(), 1);
        EXPECT_EQ(responder.last().headline, "Information");
        const QString text = Words(responder.last());
        EXPECT_TRUE(text.startsWith("These application preferences held values that Dovrin cannot use and are "
                                    "back at their default values: " + QString::fromLatin1(c.key) + ": "))
            << qPrintable(text);
        EXPECT_FALSE(text.contains("ShowToolHints")) << qPrintable(text);
        EXPECT_TRUE(text.endsWith("kept a copy of the preferences file as it was: " + settings + ".bak"))
            << qPrintable(text);
        // A well-formed file is copied too, because the session's end puts the default in place of
        // the refused value.
        EXPECT_EQ(ReadFile(settings + ".bak"), original);
        Stop();
    }
}

TEST_F(SettingsFileHostile, ManyRefusedValuesAreListedInShort)
{
    const char* keys[] = {"AutoZoomToFit", "ShowToolHints", "StoreNModelImage", "ShowProfilingWarnings",
                          "MatchProfileFromImageDir", "AllowOverwritingFiles", "PreserveFileTimestamp", "PreserveEXIF",
                          "ShowSplashScreen", "AutoRstQWin", "DefAutoSave", "DefAutoRemove",
                          "ShowSaveOptionsDialog", "DefAutoFineTine", "UseOnlyGPU"};
    {
        QSettings store(settings, QSettings::IniFormat);
        for (const char* key : keys)
            store.setValue(key, "7");
    }
    Start();
    ASSERT_EQ(responder.boxes.size(), 1);
    const QString text = Words(responder.last());
    // Twelve entries are spelled out and the rest are counted: 15 keys leave 3 more, or 2 when
    // UseOnlyGPU is not read. DefAutoSave is the eleventh key above but the twelfth shown, so the
    // list does not follow this array's order.
    EXPECT_EQ(text.count(": \"7\""), 12) << qPrintable(text);
    // "UseOnlyGPU" is read only while GPU use is on.
    EXPECT_TRUE(text.contains("DefAutoSave: \"7\" and 2 more") || text.contains("DefAutoSave: \"7\" and 3 more"))
        << qPrintable(text);
    Stop();
    // The defaults were saved in their place.
    QSettings saved(settings, QSettings::IniFormat);
    EXPECT_EQ(saved.value("AutoZoomToFit").toInt(), 1);
    EXPECT_EQ(saved.value("DefAutoSave").toInt(), 0);
}

TEST_F(SettingsFileHostile, UsableValuesAtTheEdgesOfTheRulesAreKept)
{
    {
        QSettings store(settings, QSettings::IniFormat);
        // Two dots but no separator, so they remain part of a file name and lead to no other
        // folder.
        store.setValue("FilteredSuffix", "_x..");
        store.setValue("NumThreads", 64);  // bounded when applied, kept as chosen
        store.setValue("Priority", 0);
        // 5 is kept here although 4 is refused in the test of bad values, so the allowed values
        // have a gap and an upper bound alone would not describe them.
        store.setValue("DefProfileMethod", 5);
        store.setValue("ExposurePriority", 3);
    }
    Start();
    EXPECT_EQ(gOptions->suffix, "_x..");
    EXPECT_EQ(gOptions->numThreads, 64);
    EXPECT_EQ(gOptions->priority, 0);
    EXPECT_EQ(gOptions->defaultProfileMethod, 5);
    EXPECT_EQ(gOptions->exposurePriority, 3);
    EXPECT_TRUE(responder.boxes.isEmpty()) << qPrintable(AllText(responder));
    EXPECT_FALSE(QFileInfo::exists(settings + ".bak"));
    Stop();

    // An empty suffix stays while overwriting is allowed.
    {
        // Adds to the file that Stop has just saved. The two keys are judged together: the same
        // empty suffix is refused above while overwriting is off.
        QSettings store(settings, QSettings::IniFormat);
        store.setValue("AllowOverwritingFiles", 1);
        store.setValue("FilteredSuffix", "");
    }
    Start();
    EXPECT_EQ(gOptions->suffix, "");
    EXPECT_TRUE(responder.boxes.isEmpty()) << qPrintable(AllText(responder));
    Stop();
}

// ---- output names ------------------------------------------------------------

TEST_F(SettingsFileHostile, NoOutputNameLeavesTheSourceFolder)
{
    const QString source = env.root + "/photos/a.png";
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(QDir().mkpath(env.root + "/photos"));
    ASSERT_TRUE(image.save(source));
    // The folder the escaping name would pass through.
    ASSERT_TRUE(QDir().mkpath(env.root + "/photos/a_x"));
    const QString folder = QFileInfo(source).absolutePath();

    {
        QSettings store(settings, QSettings::IniFormat);
        // Behind the base name a this would give photos/a_x/../../escaped: a_x/.. is photos again,
        // the second .. is env.root, and the output would land there.
        store.setValue("FilteredSuffix", "_x/../../escaped");
    }
    Start();
    {
        DVTask task;
        ASSERT_EQ(task.SetSrcImage(source, true).code, 0);
        const QFileInfo output(task.outputImage()->fileName());
        EXPECT_EQ(output.absolutePath(), folder) << qPrintable(output.filePath());
        EXPECT_EQ(output.fileName(), "a_filtered.jpg");
    }
    // Where the name is joined, a suffix that reached the options some
    // other way is not used either.
    for (const QString& suffix : {QStringLiteral("_x/../../escaped"), QStringLiteral("/../../e"),
                                  QStringLiteral("_x/")}) {
        SCOPED_TRACE(suffix.toStdString());
        gOptions->suffix = suffix;
        DVTask task;
        ASSERT_EQ(task.SetSrcImage(source, true).code, 0);
        const QString name = task.outputImage()->fileName();
        EXPECT_EQ(QFileInfo(QDir::cleanPath(name)).absolutePath(), folder) << qPrintable(name);
        EXPECT_EQ(QFileInfo(name).fileName(), "a_filtered.jpg");
    }
    Stop();

    // A base name that begins with ../ or is empty must not lead out either; the result has to lie
    // directly in /out/here.
    for (const QString& base : {QStringLiteral("a"), QStringLiteral("../a"), QStringLiteral("")}) {
        const QString joined = OutputFilePath("/out/here", base, "_x/../../escaped", "png");
        EXPECT_EQ(QFileInfo(QDir::cleanPath(joined)).absolutePath(), "/out/here") << qPrintable(joined);
    }
    EXPECT_EQ(OutputFilePath("/out", "a", "_x..", "tif"), "/out/a_x...tif");
}

// ---- the program itself ------------------------------------------------------

class SettingsFileHostileProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and googletest then leaves out the test body, so a machine
        // without xvfb-run reports a skip, not a failure.
        if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
            GTEST_SKIP() << "xvfb-run is not installed";
        ASSERT_TRUE(QFile::exists(screenshot_run::Program));
        ASSERT_TRUE(dir.isValid());
        home = dir.path() + "/home";
        // Has to match the place below HOME where the program looks; with any other path the file
        // that a test sets up would go unseen.
        settings = home + "/.config/org.dovrin/Dovrin SL.conf";
        QDir().mkpath(QFileInfo(settings).absolutePath());
    }

    QTemporaryDir dir;
    QString home;
    QString settings;
};

// The real program starts, shows the notice, and ends normally (the script
// gives up after four minutes, which fails the test).
TEST_F(SettingsFileHostileProgram, AFifoInPlaceOfTheFileStartsAndTellsTheUser)
{
    ASSERT_EQ(mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    const QString shot = dir.path() + "/notice.png";
    QString output;
    ASSERT_EQ(screenshot_run::RunScreenshot({shot, "--home", home, "--dialog", "message-box", "--wait", "0"},
                                            &output),
              0)
        << qPrintable(output);
    const QImage box(shot);
    ASSERT_FALSE(box.isNull()) << qPrintable(output);
    EXPECT_GT(screenshot_run::DistinctColours(box), 10);
    struct stat after;
    ASSERT_EQ(stat(QFile::encodeName(settings).constData(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
}

// Auto-save with a suffix that would lead two folders up: the output lands
// beside its source under the default suffix, and nothing outside.
TEST_F(SettingsFileHostileProgram, AutoSaveWithAnEscapingSuffixStaysInTheSourceFolder)
{
    // Lies deep enough for an escape to stay inside dir: photos/noisy_x/../../escaped resolves to
    // a/b/escaped, where the search below would find it.
    const QString photos = dir.path() + "/a/b/photos";
    ASSERT_TRUE(QDir().mkpath(photos));
    const QString image = photos + "/noisy.png";
    ASSERT_TRUE(WriteNoisyPng(image, 160, 128, 12.0, 5));
    // The folder the old name passed through on its way up.
    ASSERT_TRUE(QDir().mkpath(photos + "/noisy_x"));
    {
        QSettings store(settings, QSettings::IniFormat);
        store.setValue("FilteredSuffix", "_x/../../escaped");
        store.setValue("DefAutoSave", 1);
        store.setValue("DefOutputFormat", 4);
    }
    QString output;
    ASSERT_EQ(screenshot_run::RunScreenshot({dir.path() + "/shot.png", "--home", home, "--wait", "0", image, "-ap"},
                                            &output),
              0)
        << qPrintable(output);
    EXPECT_TRUE(QFileInfo::exists(photos + "/noisy_filtered.png")) << qPrintable(output);
    QStringList escaped;
    // Searches the whole temporary folder, hidden files and the program's HOME included, since an
    // escaped output could have landed at any level.
    QDirIterator it(dir.path(), {"*escaped*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        escaped << it.next();
    EXPECT_TRUE(escaped.isEmpty()) << qPrintable(escaped.join(", "));
    // The copy shows that the program read the suffix and refused it, rather than not looking at
    // it.
    EXPECT_TRUE(QFileInfo::exists(settings + ".bak"));
}

} // namespace
