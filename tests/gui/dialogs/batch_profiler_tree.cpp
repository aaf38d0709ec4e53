// The batch profiler over a folder tree: profiles in a copy of the source
// tree below the chosen folder or beside each shot, the log of every step
// and failure, the progress, and Start staying off after a finished batch.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <random>

#include "ProfilingFixtures.h"
#include "core/imagefiles/ImageIO.h"
#include "core/imagefiles/ImageIOMessages.h"

namespace {

using namespace profiling_test;

// Runs the batch over a small tree that mixes two usable shots, one nested, with an image that is
// too small and a file of junk, so one run meets success and two kinds of failure. Expected error
// text and fingerprints are not written out but obtained by loading the same files through
// ImageIO. The tests set the folders, click Start, wait for the thread and then compare log,
// profiles and button states. The order matters, since the controls decide whether Start is
// enabled.
class BatchProfilerTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        src = temp.filePath("src");
        out = temp.filePath("out");
        // The two good shots differ in noise level and seed, so their fingerprints can tell which
        // shot a profile was built from.
        ASSERT_TRUE(WritePng(src + "/A/B/target.png", NoisyTarget(ShotWidth, ShotHeight, 6.0, 11)));
        ASSERT_TRUE(WritePng(src + "/top.png", NoisyTarget(ShotWidth, ShotHeight, 4.0, 12)));
        // 127 pixels wide but 2000 high: the height does not make up for the narrow side, and the
        // shot is refused.
        ASSERT_TRUE(WritePng(src + "/small.png", NoisyTarget(127, 2000, 4.0, 13)));
        QByteArray junk(4096, '\0');
        // The fixed seed gives the same junk in each run, and so the same load error.
        std::mt19937 random(5);
        for (char& c : junk)
            c = char(random() & 0xFF);
        ASSERT_TRUE(WriteBytes(src + "/bad.jpg", junk));
    }

    // The load error text the log must hold for bad.jpg.
    QString BadJpegText() const
    {
        // Loads the file and formats the error here as well, so the test does not depend on the
        // exact wording of the decoder's message.
        Dovrin::ImageIO image;
        const Dovrin::ImageIOResult result = image.Load(QFile::encodeName(src + "/bad.jpg").constData(), false, true);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_NE(result.code, 0);
        return QString::fromStdString(Dovrin::ImageLoadErrorText(std::string(), result.code, result.message));
    }

    static uint32_t Fingerprint(const QString& path)
    {
        Dovrin::ImageIO image;
        EXPECT_EQ(image.Load(QFile::encodeName(path).constData(), false, true).code, 0);
        return image.contentFingerprint;
    }

    QTemporaryDir temp;
    QString src;
    QString out;
    ProfilingResponder responder;
};

TEST_F(BatchProfilerTree, SpecifiedFolderMirrorsTheSourceTreeAndLogsEveryStep)
{
    ScopedModalResponder scope(&responder);
    BatchProfilerDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Batch Profiler");
    EXPECT_EQ(dialog.size(), QSize(456, 469));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_FALSE(dialog.startButton->isEnabled()) << "no source folder yet";
    dialog.sourceFolderEdit->setDir(src);
    EXPECT_TRUE(dialog.startButton->isEnabled()) << "beside the shots needs no output folder";
    dialog.outputToSpecifiedFolderRB->click();
    EXPECT_FALSE(dialog.startButton->isEnabled()) << "the specified folder is empty";
    EXPECT_TRUE(dialog.outputFolderEdit->editEnabled());
    dialog.outputFolderEdit->setDir(out);
    ASSERT_TRUE(dialog.startButton->isEnabled());

    // The spy must be attached before the start, because it records only later signals. The bar is
    // back at 0 when the batch has ended, so its peak can be read only from here.
    QSignalSpy progress(dialog.profileProgressBar, &QProgressBar::valueChanged);
    dialog.show();
    dialog.startButton->click();
    ASSERT_NE(dialog.thread(), nullptr);
    EXPECT_EQ(dialog.stopOrCloseButton->text(), "Stop");
    EXPECT_TRUE(dialog.stopOrCloseButton->isEnabled());
    EXPECT_FALSE(dialog.startButton->isEnabled());
    EXPECT_FALSE(dialog.sourceFolderEdit->editEnabled());
    EXPECT_FALSE(dialog.outputFolderEdit->editEnabled());
    ASSERT_TRUE(WaitForBatch(dialog));
    // Files that fail are reported in the log alone; a box for each would hold up an unattended
    // batch.
    EXPECT_TRUE(responder.boxes.isEmpty());

    const QStringList log = LogLines(dialog);
    const QString text = dialog.logTextEdit->toPlainText();
    EXPECT_EQ(log.first(), "Batch profiling started");
    EXPECT_EQ(log.last(), "Building finished");
    for (const char* name : {"/A/B/target.png", "/top.png", "/small.png", "/bad.jpg"})
        EXPECT_TRUE(log.contains(QDir::toNativeSeparators(src + name))) << name;
    // All four files are loaded, but only two reach profiling: the junk fails while loading and
    // the small image is turned away after it.
    EXPECT_EQ(log.count("Loading image"), 4);
    EXPECT_EQ(log.count("Profiling started"), 2);
    EXPECT_EQ(log.count("Profile is ready"), 2);
    EXPECT_EQ(log.count("Profile saved"), 2);
    // This message spans two lines, so it is looked up in the whole text and not in the list of
    // lines.
    EXPECT_TRUE(text.contains("Image is too small to find a uniform area automatically.\n"
                              "Please prepare a larger photo or scan."));
    EXPECT_TRUE(text.contains(BadJpegText())) << text.toStdString();
    EXPECT_FALSE(text.contains("Batch processing cancelled"));

    int highest = 0;
    // Each recorded call is a list of signal arguments; the first is the bar's new value.
    for (const QList<QVariant>& call : progress)
        highest = std::max(highest, call.at(0).toInt());
    EXPECT_EQ(highest, 100);
    EXPECT_EQ(dialog.profileProgressBar->value(), 0);

    // A profile keeps the shot's full file name and adds .dnp, so top.png gives top.png.dnp at the
    // same place in the output tree.
    const struct {
        const char* profile;
        const char* shot;
    } built[] = {{"/A/B/target.png.dnp", "/A/B/target.png"}, {"/top.png.dnp", "/top.png"}};
    for (const auto& b : built) {
        NoiseProfile profile;
        ASSERT_EQ(LoadProfile(out + b.profile, profile), 0) << b.profile;
        EXPECT_GT(profile.Quality(), 0.0f) << b.profile;
        // Ties each profile to its own shot; two profiles saved under each other's names would
        // fail here.
        EXPECT_EQ(profile.sourceFingerprint, Fingerprint(src + b.shot)) << b.profile;
        EXPECT_EQ(profile.colourSpace, 1);
    }
    EXPECT_FALSE(QFileInfo::exists(out + "/small.png.dnp"));
    EXPECT_FALSE(QFileInfo::exists(out + "/bad.jpg.dnp"));
    EXPECT_FALSE(QFileInfo::exists(src + "/A/B/target.png.dnp")) << "nothing beside the shots";

    // A finished batch keeps Start off until a control changes.
    EXPECT_TRUE(dialog.finished());
    EXPECT_FALSE(dialog.startButton->isEnabled());
    EXPECT_EQ(dialog.stopOrCloseButton->text(), "Close");
    EXPECT_TRUE(dialog.stopOrCloseButton->isEnabled());
    EXPECT_TRUE(dialog.sourceFolderEdit->editEnabled());
    // This radio button is already checked, so the click changes no state, yet it must count as a
    // change and bring Start back.
    dialog.outputToSpecifiedFolderRB->click();
    EXPECT_TRUE(dialog.startButton->isEnabled());
}

TEST_F(BatchProfilerTree, BesideTheShotsReplacesAnOlderProfile)
{
    ScopedModalResponder scope(&responder);
    // The old file is plain text, so a profile that loads with the right fingerprint can only be a
    // newly written one.
    ASSERT_TRUE(WriteBytes(src + "/A/B/target.png.dnp", "an older file"));
    // Only the nested shot, to keep the run short.
    ASSERT_TRUE(QFile::remove(src + "/top.png"));
    BatchProfilerDialog dialog(nullptr);
    dialog.sourceFolderEdit->setDir(src);
    dialog.show();
    // No output choice has been made, so this also checks that saving beside the shots is the
    // default.
    dialog.startButton->click();
    ASSERT_TRUE(WaitForBatch(dialog));
    EXPECT_EQ(LogLines(dialog).last(), "Building finished");
    NoiseProfile profile;
    ASSERT_EQ(LoadProfile(src + "/A/B/target.png.dnp", profile), 0);
    EXPECT_GT(profile.Quality(), 0.0f);
    EXPECT_EQ(profile.sourceFingerprint, Fingerprint(src + "/A/B/target.png"));
    EXPECT_FALSE(QFileInfo::exists(out)) << "the output folder is not used";
    // No temporary file is left beside the profile.
    EXPECT_EQ(QDir(src + "/A/B").entryList(QDir::Files | QDir::Hidden).size(), 2);

    EXPECT_FALSE(dialog.startButton->isEnabled());
    // Setting the same folder again is enough to enable Start; the path need not differ.
    dialog.sourceFolderEdit->setDir(src);
    EXPECT_TRUE(dialog.startButton->isEnabled());
}

TEST_F(BatchProfilerTree, MissingFoldersAreReportedBeforeTheStart)
{
    ScopedModalResponder scope(&responder);
    BatchProfilerDialog dialog(nullptr);
    dialog.sourceFolderEdit->setDir(src);
    dialog.outputToSpecifiedFolderRB->click();
    // A folder that cannot be made: its parent is a regular file (the tests
    // may run as root, to whom permissions mean little).
    ASSERT_TRUE(WriteBytes(temp.filePath("file"), "x"));
    dialog.outputFolderEdit->setDir(temp.filePath("file/out"));
    // Both folder fields are filled, so Start is enabled; whether the output folder can be made is
    // found out only on the click.
    dialog.startButton->click();
    // The refusal comes before a thread is created, so there is no batch to wait for.
    EXPECT_EQ(dialog.thread(), nullptr);
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().headline, "Information");
    EXPECT_TRUE(responder.last().text.contains(QDir::toNativeSeparators(temp.filePath("file/out"))))
        << responder.last().text.toStdString();
}

} // namespace
