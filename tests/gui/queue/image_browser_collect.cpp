// Collecting the checked files of the image browser: unopened folders read
// from disk, hidden and non-image entries left out, links back up the tree
// and dangling links harmless, big folders whole, and a cancelled scan
// adding nothing.

#include <QPushButton>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>

#include "dialogs/AddTasksDialog.h"
#include "queue/GetFileListProgressDialog.h"
#include "queue/FolderScanThread.h"
#include "queue/ImageFolderFixture.h"

#include <unistd.h>

using namespace imagefolders;

// Each test starts from a small tree under v/a: two images at different depths whose suffixes are
// unusual (.JPG, .jpe), a hidden image, a text file, a link back to v/a itself and a link to
// nothing. Tests that need other files add them under a top folder of their own.
class ImageBrowserCollect : public ImageFolderTest {
protected:
    void SetUp() override
    {
        ImageFolderTest::SetUp();
        ASSERT_TRUE(WriteText(vol("v/a/x.JPG"), "x"));
        ASSERT_TRUE(WriteText(vol("v/a/b/c.jpe"), "c"));
        ASSERT_TRUE(WriteText(vol("v/a/.h.jpg"), "h"));
        ASSERT_TRUE(WriteText(vol("v/a/notes.txt"), "n"));
        // The link points at its own parent folder, so v/a/loop/loop/... names the same place at
        // any depth. A walk that did not recognise folders it had already visited would go round
        // here and give x.JPG again and again.
        ASSERT_EQ(symlink(QFile::encodeName(vol("v/a")).constData(), QFile::encodeName(vol("v/a/loop")).constData()), 0);
        // The target v/gone is never created. The link's name ends in .jpg, so the suffix alone
        // would let it through; the expected list leaves it out.
        ASSERT_EQ(symlink(QFile::encodeName(vol("v/gone")).constData(), QFile::encodeName(vol("v/a/dangling.jpg")).constData()), 0);
        // A folder's own images come before those of its subfolders: x.JPG precedes b/c.jpe,
        // although a listing by name would put b ahead of x.JPG.
        expected = {Canonical(vol("v/a/x.JPG")), Canonical(vol("v/a/b/c.jpe"))};
    }

    QStringList expected;
};

TEST_F(ImageBrowserCollect, UnopenedCheckedFolderGivesItsImagesOnceInOrder)
{
    ImageDirModel model(nullptr, volumes);
    ImageDirModelNode* v = ChildNamed(model.root(), "v");
    ASSERT_NE(v, nullptr);
    ImageDirModelNode* a = ChildNamed(v, "a");
    ASSERT_NE(a, nullptr);
    ASSERT_FALSE(a->populated);
    model.setNodesChecked({a}, true);
    // Checked a second time because setting the check mark must not load the folder. Had it done
    // so, the collection below would no longer have to read an unopened folder from disk.
    ASSERT_FALSE(a->populated);
    QStringList files;
    EXPECT_TRUE(model.collectCheckedFiles(files, nullptr));
    EXPECT_EQ(files, expected);
}

TEST_F(ImageBrowserCollect, OpenedFoldersAndTheLoopGiveTheSameFiles)
{
    ImageDirModel model(nullptr, volumes);
    ImageDirModelNode* a = ChildNamed(ChildNamed(model.root(), "v"), "a");
    ASSERT_NE(a, nullptr);
    // The loop is listed as a folder and opened twice over.
    ImageDirModelNode* loop = ChildNamed(a, "loop");
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(loop->kind, ImageDirModelNode::Folder);
    // After this lookup the model holds the same image under several paths, such as v/a/x.JPG and
    // v/a/loop/loop/x.JPG. The collected list must still name it once, by its canonical path.
    ASSERT_NE(ChildNamed(ChildNamed(loop, "loop"), "x.JPG"), nullptr);
    EXPECT_EQ(ChildNamed(a, ".h.jpg"), nullptr);
    EXPECT_EQ(ChildNamed(a, "notes.txt"), nullptr);
    model.setNodesChecked({a}, true);
    QStringList files;
    EXPECT_TRUE(model.collectCheckedFiles(files, nullptr));
    EXPECT_EQ(files, expected);
    // Checking the whole volume does not add anything twice either.
    model.setNodesChecked({a->parentNode}, true);
    // The list still holds the first run's files when it is passed in again, so equality also
    // shows that a second collection does not append to what is already there.
    EXPECT_TRUE(model.collectCheckedFiles(files, nullptr));
    EXPECT_EQ(files, expected);
}

TEST_F(ImageBrowserCollect, BigFolderIsCollectedWhole)
{
    const int count = 5000;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // The number is padded to five digits, for example img00007.jpg, so that the order of
        // names equals the order of creation and the expected list needs no sorting.
        const QString name = QStringLiteral("img%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        QFile f(vol("big/many/") + name);
        // Constructing a QFile touches nothing on disk, so the folder can still be made here,
        // once, before the first open.
        if (i == 0)
            QDir().mkpath(vol("big/many"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        names << Canonical(vol("big/many/")) + QLatin1Char('/') + name;
    }
    ImageDirModel model(nullptr, volumes);
    ImageDirModelNode* many = ChildNamed(ChildNamed(model.root(), "big"), "many");
    ASSERT_NE(many, nullptr);
    model.setNodesChecked({many}, true);
    GetFileListProgressDialog progress(nullptr);
    // A plain QDialog has result 0 until it is set, the same value a cancel leaves. The collection
    // takes that value as a cancelled scan, as the end of CancelledScanStopsAtItsNextCheck shows,
    // so the result must be something else beforehand.
    progress.setResult(QDialog::Accepted);
    ImageDirModelNode::scanCheckIntervalMs = 1;
    QStringList files;
    EXPECT_TRUE(model.collectCheckedFiles(files, &progress));
    EXPECT_EQ(files, names);
    EXPECT_EQ(progress.imagesFound, count);
    // A stop asked for during such a listing ends it early.
    std::atomic<bool> stop{true};
    // The flag is already set when the listing starts, so it must return fewer than the 5000
    // entries; how many it had read by then is left open.
    EXPECT_LT(ImageDirModelNode::listFolder(vol("big/many"), &stop).size(), count);
}

TEST_F(ImageBrowserCollect, ListingMixesFoldersAndFilesByNameWithoutCase)
{
    for (const char* f : {"m/B.jpg", "m/a/x.png", "m/c.PNG", "m/D/y.tif", "m/b.tiff"})
        ASSERT_TRUE(WriteText(vol(f), "x"));
    QStringList names;
    for (const QFileInfo& e : ImageDirModelNode::listFolder(vol("m")))
        names << e.fileName();
    // A case-sensitive order would put B.jpg and D ahead of a. The folders a and D land at
    // opposite ends, which shows that this listing does not group folders before files.
    EXPECT_EQ(names, QStringList({"a", "B.jpg", "b.tiff", "c.PNG", "D"}));
}

TEST_F(ImageBrowserCollect, CancelledScanStopsAtItsNextCheck)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(WriteText(vol(QStringLiteral("w/f%1/p.png").arg(i)), "p"));
    ImageDirModel model(nullptr, volumes);
    ImageDirModelNode* w = ChildNamed(model.root(), "w");
    model.setNodesChecked({w}, true);
    GetFileListProgressDialog progress(nullptr);
    progress.setResult(QDialog::Accepted);
    progress.show();
    // The scan goes through the root, reads "w" and "w/f0", then holds
    // before "w/f1" until the
    // user, whose clicks the window takes meanwhile, has pressed Cancel.
    std::atomic<bool> holding{false};
    std::atomic<bool> pressed{false};
    std::atomic<int> folders{0};
    FolderScanThread::beforeEachFolderForTests = [&] {
        // The increment yields the old value, so the root, w and w/f0 pass as 0, 1 and 2, and the
        // fourth call, for w/f1, is the one that waits.
        if (folders++ != 3)
            return;
        holding.store(true);
        QElapsedTimer t;
        t.start();
        // The ten-second limit turns a press that never comes into failed expectations instead of
        // a test that hangs.
        while (!pressed.load() && t.elapsed() < 10000)
            QThread::msleep(1);
    };
    QTimer press;
    press.setInterval(1);
    QObject::connect(&press, &QTimer::timeout, &progress, [&] {
        // Clicks once only, and not before the scan is held; an earlier click would cancel at an
        // unpredictable folder.
        if (!holding.load() || pressed.load())
            return;
        progress.cancelButton->click();
        // Set after the click, so the scan goes on only when the cancel has already taken effect.
        pressed.store(true);
    });
    press.start();
    QStringList files;
    EXPECT_FALSE(model.collectCheckedFiles(files, &progress));
    EXPECT_TRUE(pressed.load());
    EXPECT_EQ(progress.result(), 0);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(folders.load(), 4);
    // What was found before the cancel stays in the list: f0's image is there, while f1 was
    // announced to the hook but contributed nothing.
    EXPECT_EQ(files, QStringList({Canonical(vol("w/f0/p.png"))}));
    // A scan whose strip was cancelled before it began reads nothing.
    folders.store(0);
    // The dialog still has result 0 from the cancel and is deliberately not set back to Accepted.
    EXPECT_FALSE(model.collectCheckedFiles(files, &progress));
    EXPECT_EQ(folders.load(), 0);
}

TEST_F(ImageBrowserCollect, DialogAddsNothingAfterACancelledScan)
{
    AddTasksDialog dialog(nullptr, volumes);
    ImageDirModelNode* a = ChildNamed(ChildNamed(dialog.browserModel()->root(), "v"), "a");
    dialog.browserModel()->setNodesChecked({a}, true);
    bool sawProgress = false;
    // Queued before accept(), because accept() returns only when the scan is over. The callback
    // runs from the events handled during that call, while the progress dialog exists.
    QTimer::singleShot(0, &dialog, [&] {
        auto* progress = dialog.findChild<GetFileListProgressDialog*>();
        sawProgress = progress != nullptr && progress->isVisible() && progress->isModal();
        if (progress != nullptr)
            progress->reject();
    });
    dialog.accept();
    EXPECT_TRUE(sawProgress);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.fileList.isEmpty());
    EXPECT_EQ(dialog.findChild<GetFileListProgressDialog*>(), nullptr);
    // Without the cancel the same run is accepted with both files.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The single-shot timer has already fired, so nothing rejects the second scan.
    EXPECT_EQ(dialog.fileList, expected);
}
