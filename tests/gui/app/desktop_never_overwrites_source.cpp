// The desktop program never saves a result over an image it works on, with
// overwriting allowed and an empty file name suffix (so that the proposed
// output name is the source itself): the automatic save is turned off where
// its name is set and the user is told, Save Output onto a source is refused
// with the save error, a channel request naming its input as output is
// refused, and other spellings and hard links of a source are caught too.
// DovrinCL's refusal of the same case stays as it was.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTextDocument>

#include <unistd.h>

#include "app/ScreenshotRun.h"
#include "shell/StartupRequest.h"
#include "editor/OutputImageSaving.h"
#include "queue/ChannelTestUtil.h"
#include "queue/QueueTestUtil.h"

namespace {

const char* const RefusedSave = "The file is an input image of a task. Dovrin has NOT overwritten it.";
const char* const RefusedAutoSave = "Dovrin has NOT overwritten it, and this output image is not saved automatically.";
const char* const RefusedAutoSaves =
    "Dovrin has NOT overwritten them, and these output images are not saved automatically.";

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The words a box showed, whatever its rich-text wrapping.
QString Words(const RecordedBox& box)
{
    QTextDocument doc;
    doc.setHtml(box.headline + QStringLiteral("<br>") + box.text);
    return doc.toPlainText().simplified();
}

struct NeverOverwrite : QueueFixture {
    // Made before the queue controller, which opens the channel.
    std::unique_ptr<ScopedRuntimeDir> runtime{new ScopedRuntimeDir};
    QString profilePath;

    void SetUp() override
    {
        QueueFixture::SetUp();
        profilePath = images.path() + QStringLiteral("/p.dnp");
        ASSERT_TRUE(WriteTestProfile(profilePath));
        DovrinOptions& o = TestOptions();
        o.defaultProfileMethod = 3;
        o.defaultProfile = profilePath;
        o.allowOverwritingFiles = true;
        o.suffix.clear();
        o.outputFormat = Dovrin::FileTypePng;
        o.defaultAutoSave = true;
    }

    void TearDown() override
    {
        QueueFixture::TearDown();
        runtime.reset();
    }

    // A source with its bytes as they are before anything runs.
    QString source(const QString& name, unsigned seed = 7)
    {
        const QString path = image(name, 96, 80, seed);
        originals[path] = Contents(path);
        return path;
    }

    // Every source kept its bytes.
    void expectSourcesUntouched() const
    {
        for (auto it = originals.begin(); it != originals.end(); ++it)
            EXPECT_EQ(Contents(it.key()), it.value()) << qPrintable(it.key());
    }

    bool boxSays(const QString& words) const
    {
        for (const RecordedBox& b : responder->boxes)
            if (Words(b).contains(words.simplified()))
                return true;
        return false;
    }
    bool listed(const QString& words) const
    {
        for (const QueueTaskInitError& e : responder->errorsShown)
            if (e.message.simplified().contains(words.simplified()))
                return true;
        return false;
    }

    bool allDone()
    {
        for (int i = 0; i < rows(); ++i)
            if (task(i)->State() != Done && task(i)->State() != DoneAndSaved)
                return false;
        return true;
    }

    QStringList folderEntries() const
    {
        return QDir(images.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    QMap<QString, QByteArray> originals;
};

TEST_F(NeverOverwrite, AutoSaveOntoTheSourceIsTurnedOffWhenTheTaskIsAddedAndTheUserIsTold)
{
    const QString a = source(QStringLiteral("a.png"));
    const QStringList before = folderEntries();
    manager->addTasks(QStringList{a});
    ASSERT_EQ(rows(), 1);
    QueueTask* t = task(0);
    EXPECT_EQ(t->outputImage()->fileName(), a);
    EXPECT_FALSE(t->outputImage()->autoSaveOn());
    EXPECT_FALSE(t->outputImage()->autoRemoveOn());
    // Added with a warning that names the file and says what happened.
    ASSERT_EQ(responder->errorsShown.size(), 1);
    EXPECT_TRUE(responder->errorsShown[0].warning);
    EXPECT_EQ(responder->errorsShown[0].file, a);
    EXPECT_TRUE(responder->errorsShown[0].message.contains(a));
    EXPECT_TRUE(listed(RefusedAutoSave)) << qPrintable(responder->errorsShown[0].message);

    // Still filtered; kept, not saved, nothing written beside it.
    ASSERT_TRUE(WaitUntil([this] { return allDone(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(t->State(), Done);
    EXPECT_TRUE(t->outputImage()->hasResult());
    EXPECT_FALSE(t->outputImage()->saveFailed());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(folderEntries(), before);
    expectSourcesUntouched();
}

TEST_F(NeverOverwrite, AStartImageWithAutoSaveOntoItselfIsFilteredNotSavedAndTheUserIsTold)
{
    // As `Dovrin a.png` with these settings: the refusal is a warning in the
    // list of start files that could not be set up as asked, which the
    // window shows once it opens (as startup_damaged_files checks).
    const QString a = source(QStringLiteral("a.png"));
    StartupRequest request;
    request.present = true;
    request.files = QStringList{a};
    QList<QueueTaskInitError> errors;
    ASSERT_NE(manager->model()->createTasksFromStartup(request, errors), nullptr);
    manager->resumeAll();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].warning);
    EXPECT_EQ(errors[0].file, a);
    EXPECT_TRUE(errors[0].message.simplified().contains(QString::fromLatin1(RefusedAutoSave)));
    ASSERT_TRUE(WaitUntil([this] { return allDone(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(task(0)->State(), Done);
    expectSourcesUntouched();
    EXPECT_FALSE(task(0)->outputImage()->saveFailed());

    // Several start images: each is listed.
    const QString c = source(QStringLiteral("c.png"), 11);
    const QString d = source(QStringLiteral("d.png"), 12);
    StartupRequest several;
    several.present = true;
    several.files = QStringList{c, d};
    errors.clear();
    ASSERT_NE(manager->model()->createTasksFromStartup(several, errors), nullptr);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0].file, c);
    EXPECT_EQ(errors[1].file, d);
    for (const QueueTaskInitError& e : errors)
        EXPECT_TRUE(e.warning && e.message.simplified().contains(QString::fromLatin1(RefusedAutoSave)));

    // An output file named by the request that is the image itself, by
    // another spelling, is refused the same way.
    const QString b = source(QStringLiteral("b.png"), 9);
    TestOptions().suffix = QStringLiteral("_filtered");
    StartupRequest named;
    named.present = true;
    named.files = QStringList{b};
    named.outputFile = images.path() + QStringLiteral("/./sub/../b.png");
    ASSERT_TRUE(QDir(images.path()).mkpath(QStringLiteral("sub")));
    errors.clear();
    ASSERT_NE(manager->model()->createTasksFromStartup(named, errors), nullptr);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].warning);
    EXPECT_TRUE(errors[0].message.simplified().contains(QString::fromLatin1(RefusedAutoSave)));
    EXPECT_FALSE(task(3)->outputImage()->autoSaveOn());
    manager->resumeAll();
    ASSERT_TRUE(WaitUntil([this] { return allDone(); }));
    ASSERT_TRUE(waitIdle());
    expectSourcesUntouched();
}

TEST_F(NeverOverwrite, SaveOutputOntoTheSourceItsHardLinkOrAnotherSpellingIsRefused)
{
    TestOptions().defaultAutoSave = false;
    const QString a = source(QStringLiteral("a.png"));
    const QString linked = images.path() + QStringLiteral("/a-hard-link.png");
    ASSERT_EQ(link(QFile::encodeName(a).constData(), QFile::encodeName(linked).constData()), 0);
    manager->addTasks(QStringList{a});
    ASSERT_TRUE(WaitUntil([this] { return allDone(); }));
    ASSERT_TRUE(waitIdle());
    QueueTask* t = task(0);
    ASSERT_EQ(t->State(), Done);
    ASSERT_TRUE(responder->errorsShown.isEmpty());

    // The queue's Save Output for one done task asks for a name.
    responder->fileNameAnswer = true;
    const QStringList refused = {a, linked, images.path() + QStringLiteral("//./a.png")};
    for (const QString& name : refused) {
        SCOPED_TRACE(name.toStdString());
        responder->boxes.clear();
        responder->fileNameGiven = name;
        selectModelRows({0});
        manager->saveOutput();
        ASSERT_EQ(responder->boxes.size(), 1);
        EXPECT_TRUE(boxSays(QStringLiteral("Dovrin tried to save image to file: ") + name));
        EXPECT_TRUE(boxSays(RefusedSave)) << qPrintable(Words(responder->boxes[0]));
        EXPECT_TRUE(t->outputImage()->isNotSaved());
        expectSourcesUntouched();
        EXPECT_EQ(Contents(linked), originals[a]);
    }

    // The output page's Save Output As, the same, with the output held in
    // memory as for the edited task.
    gSwapManager->lock(t, false, 3, nullptr);
    responder->boxes.clear();
    responder->fileNameGiven = linked;
    EXPECT_FALSE(SaveOutputImageAs(t, nullptr));
    ASSERT_EQ(responder->boxes.size(), 1);
    EXPECT_TRUE(boxSays(RefusedSave));
    expectSourcesUntouched();

    // Any other name is saved.
    responder->boxes.clear();
    responder->fileNameGiven = images.path() + QStringLiteral("/a-out.png");
    EXPECT_TRUE(SaveOutputImageAs(t, nullptr));
    EXPECT_TRUE(responder->boxes.isEmpty()) << qPrintable(Words(responder->boxes.value(0)));
    EXPECT_TRUE(QFile::exists(responder->fileNameGiven));
    EXPECT_FALSE(t->outputImage()->isNotSaved());
    gSwapManager->release(t, false, nullptr);
    expectSourcesUntouched();
}

TEST_F(NeverOverwrite, SaveOutputForSeveralTasksTurnsNoAutoSaveOntoTheirSourcesAndSaysSoOnce)
{
    TestOptions().defaultAutoSave = false;
    const QString a = source(QStringLiteral("a.png"));
    const QString b = source(QStringLiteral("b.png"), 9);
    manager->addTasks(QStringList{a, b});
    ASSERT_EQ(rows(), 2);
    ASSERT_TRUE(WaitUntil([this] { return allDone(); }));
    ASSERT_TRUE(waitIdle());
    selectModelRows({0, 1});
    manager->saveOutput();
    ASSERT_EQ(responder->boxes.size(), 1);
    EXPECT_TRUE(boxSays(RefusedAutoSaves)) << qPrintable(Words(responder->boxes[0]));
    EXPECT_TRUE(boxSays(a));
    EXPECT_TRUE(boxSays(b));
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(task(i)->outputImage()->autoSaveOn()) << i;
    ASSERT_TRUE(waitIdle());
    expectSourcesUntouched();
}

TEST_F(NeverOverwrite, AFileThatBecameASourceAfterItsNameWasSetIsRefusedByTheSaveItself)
{
    // x.tif's output is x.png; x.png is not a source yet.
    const QString tif = images.path() + QStringLiteral("/x.tif");
    ASSERT_TRUE(WriteNoisyPng(tif, 96, 80, 8.0, 3));
    manager->suspendAll(false);
    manager->addTasks(QStringList{tif});
    ASSERT_EQ(rows(), 1);
    QueueTask* first = task(0);
    const QString png = images.path() + QStringLiteral("/x.png");
    ASSERT_EQ(first->outputImage()->fileName(), png);
    ASSERT_TRUE(first->outputImage()->autoSaveOn());
    ASSERT_TRUE(responder->errorsShown.isEmpty());

    // Now x.png becomes the source of a second task.
    source(QStringLiteral("x.png"), 5);
    manager->addTasks(QStringList{png});
    ASSERT_EQ(rows(), 2);
    ASSERT_TRUE(first->outputImage()->autoSaveOn());
    responder->boxes.clear();
    manager->resumeAll();
    ASSERT_TRUE(WaitUntil([this] { return allDone(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(first->outputImage()->saveFailed());
    EXPECT_TRUE(boxSays(png));
    EXPECT_TRUE(boxSays(RefusedAutoSave));
    expectSourcesUntouched();
}

TEST_F(NeverOverwrite, AChannelRequestWhoseOutputIsItsInputOrAQueuedSourceIsRefused)
{
    ChannelSender sender(runtime->blockPath());
    ASSERT_TRUE(manager->requestChannel()->isOwner());
    manager->suspendAll(false);
    const QString queued = source(QStringLiteral("queued.png"), 4);
    manager->addTasks(QStringList{queued});
    ASSERT_EQ(rows(), 1);
    const QString in = source(QStringLiteral("in.png"));
    const QString linked = images.path() + QStringLiteral("/in-link.png");
    ASSERT_EQ(link(QFile::encodeName(in).constData(), QFile::encodeName(linked).constData()), 0);
    const QStringList outputs = {in, linked, images.path() + QStringLiteral("/sub/../in.png"), queued};
    ASSERT_TRUE(QDir(images.path()).mkpath(QStringLiteral("sub")));
    for (const QString& output : outputs) {
        SCOPED_TRACE(output.toStdString());
        responder->errorsShown.clear();
        ChannelRequest request;
        request.inputPath = in;
        request.outputFileName = output;
        ASSERT_EQ(sender.send(request), SendResult::Sent);
        QMetaObject::invokeMethod(manager.get(), "onInterpocessTimerTimeout", Qt::DirectConnection);
        EXPECT_EQ(rows(), 1);
        ASSERT_EQ(responder->errorsShown.size(), 1);
        EXPECT_FALSE(responder->errorsShown[0].warning);
        EXPECT_TRUE(listed(QStringLiteral("Dovrin has NOT overwritten it.")))
            << qPrintable(responder->errorsShown[0].message);
        EXPECT_TRUE(responder->errorsShown[0].message.contains(output));
    }
    // Without an output the request is queued, and its proposed output (the
    // input itself here) is not saved automatically.
    responder->errorsShown.clear();
    ChannelRequest plain;
    plain.inputPath = in;
    ASSERT_EQ(sender.send(plain), SendResult::Sent);
    QMetaObject::invokeMethod(manager.get(), "onInterpocessTimerTimeout", Qt::DirectConnection);
    ASSERT_EQ(rows(), 2);
    EXPECT_TRUE(listed(RefusedAutoSave));
    manager->resumeAll();
    ASSERT_TRUE(WaitUntil([this] { return allDone(); }));
    ASSERT_TRUE(waitIdle());
    expectSourcesUntouched();
    EXPECT_EQ(Contents(linked), originals[in]);
}

// ---- DovrinCL, unchanged ----------------------------------------------------

struct CliRun {
    int exitCode = -1;
    QString out;
};

CliRun RunCli(const QString& folder, const QString& suffix, const QStringList& arguments)
{
    const QString config = folder + QStringLiteral("/config");
    QDir().mkpath(config + QStringLiteral("/org.dovrin"));
    QFile prefs(config + QStringLiteral("/org.dovrin/Dovrin SL.conf"));
    EXPECT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("[General]\nFilteredSuffix=" + suffix.toUtf8() + "\nAllowOverwritingFiles=true\n");
    prefs.close();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(DOVRINCL_PATH), arguments);
    CliRun run;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.out = QString::fromLocal8Bit(process.readAll());
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    return run;
}

TEST(NeverOverwriteCli, DovrinClStillRefusesItsInputAndAHardLinkToIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString img = folder.path() + QStringLiteral("/img.png");
    ASSERT_TRUE(WriteNoisyPng(img, 384, 256, 10.0, 11));
    const QByteArray before = Contents(img);

    const QStringList arguments = {QStringLiteral("-ap"), QStringLiteral("-f=png"), QStringLiteral("img.png")};
    CliRun run = RunCli(folder.path(), QString(), arguments);
    EXPECT_EQ(run.exitCode, 2) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("The file is an input image of this run.")) &&
                run.out.contains(QStringLiteral("Dovrin has NOT overwritten it.")))
        << qPrintable(run.out);
    EXPECT_EQ(Contents(img), before);

    // The output name (suffix "_f") is a hard link to the input.
    const QString linked = folder.path() + QStringLiteral("/img_f.png");
    ASSERT_EQ(link(QFile::encodeName(img).constData(), QFile::encodeName(linked).constData()), 0);
    run = RunCli(folder.path(), QStringLiteral("_f"), arguments);
    EXPECT_EQ(run.exitCode, 2) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("The file is an input image of this run."))) << qPrintable(run.out);
    EXPECT_EQ(Contents(img), before);
    EXPECT_EQ(Contents(linked), before);
}

// ---- the program itself -----------------------------------------------------

// `Dovrin a.png` with automatic saving, overwriting allowed and an empty
// suffix: the source stays as it was. The same run with a suffix saves
// beside it, so the first run did reach the save.
TEST(NeverOverwriteProgram, TheDesktopProgramStartedOnAnImageLeavesItAsItWas)
{
    ASSERT_TRUE(QFile::exists(screenshot_run::Program)) << qPrintable(screenshot_run::Program);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.path() + QStringLiteral("/shot.png");
    ASSERT_TRUE(WriteNoisyPng(image, 320, 200, 10.0, 5));
    const QString profile = dir.path() + QStringLiteral("/p.dnp");
    ASSERT_TRUE(WriteTestProfile(profile));
    const QByteArray before = Contents(image);

    for (const QString& suffix : {QString(), QStringLiteral("_f")}) {
        SCOPED_TRACE(suffix.toStdString());
        const QString home = dir.path() + QStringLiteral("/home") + suffix;
        const QString settingsFile = home + QStringLiteral("/.config/org.dovrin/Dovrin SL.conf");
        QDir().mkpath(QFileInfo(settingsFile).absolutePath());
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue(QStringLiteral("AllowOverwritingFiles"), 1);
            settings.setValue(QStringLiteral("FilteredSuffix"), suffix);
            settings.setValue(QStringLiteral("DefAutoSave"), 1);
            settings.setValue(QStringLiteral("DefOutputFormat"), int(Dovrin::FileTypePng));
            settings.setValue(QStringLiteral("DefProfileMethod"), 3);
            settings.setValue(QStringLiteral("DefaultNoiseProfile"), profile);
            settings.setValue(QStringLiteral("DefPresetMethod"), 0);
        }
        QString output;
        EXPECT_EQ(screenshot_run::RunOffscreen(home, {image}, &output), 0) << qPrintable(output);
        EXPECT_EQ(Contents(image), before);
        // The settings were read as written (and saved back so).
        QSettings settings(settingsFile, QSettings::IniFormat);
        EXPECT_EQ(settings.value(QStringLiteral("AllowOverwritingFiles")).toInt(), 1);
        EXPECT_EQ(settings.value(QStringLiteral("FilteredSuffix")).toString(), suffix);
    }
    const QString saved = dir.path() + QStringLiteral("/shot_f.png");
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_NE(Contents(saved), before);
}

}  // namespace
