// The image browser's metadata: what the reading thread finds in real files
// and shows in the four columns and the batch dialog's information panel,
// broken files, sorting by the found facts, answers that belong to another
// model, and the shared thread's end.

#include <QPointer>
#include <QSignalSpy>

#include "dialogs/AddTasksDialog.h"
#include "queue/ImageDirSortProxyModel.h"
#include "queue/ImageFolderFixture.h"
#include "queue/ImageMetadataThread.h"
#include "tasks/FileThumbBuilder.h"

using namespace imagefolders;

// Adds a helper that reads a node's metadata cells as plain strings, so a test can compare a whole
// row at once.
class ImageBrowserMetadata : public ImageFolderTest {
protected:
    // Column 0, the name, is left out. An invalid QVariant turns into an empty string here, so a
    // missing value and an empty text look alike; a test that cares must ask columnText() itself.
    static QStringList Row(ImageDirModelNode* n)
    {
        QStringList cells;
        for (int c = 1; c <= 4; ++c)
            cells << n->columnText(c).toString();
        return cells;
    }
    static bool Read(ImageDirModelNode* n) { return n->fileType != Dovrin::FileTypeNone; }
};

TEST_F(ImageBrowserMetadata, CellsShowWhatTheFilesHold)
{
    ASSERT_TRUE(WriteImage(vol("v/shots/iso.jpg"), 64, 48, BitDepth8, false, 400));
    ASSERT_TRUE(WriteImage(vol("v/shots/grey.png"), 20, 10, BitDepth16, true));
    // Begins with the bytes of a JPEG header and goes on with nonsense, so the file is listed by
    // its suffix but cannot be read as an image. The length 12 covers the 11 characters and the
    // terminating zero.
    ASSERT_TRUE(WriteText(vol("v/shots/broken.jpg"), QByteArray("\xff\xd8\xff garbage", 12)));
    ImageDirModel model(nullptr, volumes);
    // The spy has to exist before the folder is opened by the lookups below, since answers are
    // counted from there and a missed one would leave the wait short of three.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ImageDirModelNode* shots = ChildNamed(ChildNamed(model.root(), "v"), "shots");
    ImageDirModelNode* jpeg = ChildNamed(shots, "iso.jpg");
    ImageDirModelNode* png = ChildNamed(shots, "grey.png");
    ImageDirModelNode* broken = ChildNamed(shots, "broken.jpg");
    ASSERT_TRUE(jpeg && png && broken);
    // One answer per file is expected, the broken one included: a failed read is reported too, not
    // dropped.
    ASSERT_TRUE(WaitFor([&] { return changed.size() >= 3; }));
    EXPECT_EQ(Row(jpeg), QStringList({"JPEG", "64x48", "8-bit RGB", "400  "}));
    EXPECT_TRUE(jpeg->description.contains(QStringLiteral("Acme"))) << jpeg->description.toStdString();
    EXPECT_EQ(model.data(model.indexOfNode(jpeg), Qt::UserRole + 1).toString(), jpeg->description);
    // The mask removes the vertical flags, so only the horizontal alignment of the ISO column is
    // compared.
    EXPECT_EQ(model.data(model.indexOfNode(jpeg, 4), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignRight));
    EXPECT_EQ(Row(png), QStringList({"PNG", "20x10", "16-bit Grayscale", ""}));
    // Row() cannot tell an empty text from no value, so this checks separately that an image
    // without ISO gives an invalid variant.
    EXPECT_FALSE(png->columnText(4).isValid());
    EXPECT_TRUE(png->description.isEmpty());
    EXPECT_EQ(Row(broken), QStringList({"", "", "", ""}));
    EXPECT_EQ(broken->iso, -1);
    // Each answer announced its whole row.
    for (const QList<QVariant>& args : changed) {
        EXPECT_EQ(args.at(0).toModelIndex().column(), 0);
        EXPECT_EQ(args.at(1).toModelIndex().column(), 4);
    }
}

TEST_F(ImageBrowserMetadata, PanelShowsThumbnailExifOrTheFailure)
{
    ASSERT_TRUE(WriteImage(vol("v/shots/iso.jpg"), 64, 48, BitDepth8, false, 400));
    ASSERT_TRUE(WriteText(vol("v/shots/broken.jpg"), QByteArray("\xff\xd8\xff garbage", 12)));
    // Must precede the dialog's construction, because the dialog is expected to open its tree at
    // this folder by itself.
    dirs.setImageOpenDir(vol("v/shots"));
    AddTasksDialog dialog(nullptr, volumes);
    dialog.show();
    // Selecting starts only once the tree has arrived at the folder, so the initial positioning
    // cannot interfere with the selection.
    ASSERT_TRUE(WaitFor([&] { return dialog.inputImagesTreeView->filePath() == Canonical(vol("v/shots")); }));
    // The broken file comes first so that the second half also proves that the failure text
    // disappears when a good image follows.
    dialog.inputImagesTreeView->selectPath(vol("v/shots/broken.jpg"));
    ASSERT_TRUE(WaitFor([&] { return dialog.thumbStatusLabel->text() == QLatin1String("Could not load thumbnail"); }));
    EXPECT_FALSE(dialog.thumbStatusLabel->isHidden());
    EXPECT_EQ(dialog.thumbFrame->shownImage(), nullptr);
    EXPECT_TRUE(dialog.exifEdit->toPlainText().isEmpty());

    dialog.inputImagesTreeView->selectPath(vol("v/shots/iso.jpg"));
    ASSERT_TRUE(WaitFor([&] { return dialog.thumbFrame->shownImage() != nullptr; }));
    EXPECT_TRUE(dialog.thumbStatusLabel->isHidden());
    // Waited for separately from the thumbnail, as the text need not arrive at the same moment.
    ASSERT_TRUE(WaitFor([&] { return !dialog.exifEdit->toPlainText().isEmpty(); }));
    EXPECT_TRUE(dialog.exifEdit->toPlainText().contains(QStringLiteral("Acme")));
}

TEST_F(ImageBrowserMetadata, SizeDescendingKeepsFoldersFirstAndResortsWhenTheQueueDrains)
{
    ASSERT_TRUE(WriteImage(vol("v/s/a.png"), 30, 20));
    ASSERT_TRUE(WriteImage(vol("v/s/b.png"), 30, 10));
    ASSERT_TRUE(WriteImage(vol("v/s/c.png"), 10, 50));
    ASSERT_TRUE(WriteImage(vol("v/s/d.png"), 30, 20));
    QDir().mkpath(vol("v/s/zz"));
    ImageDirModel model(nullptr, volumes);
    ImageDirSortProxyModel proxy;
    proxy.setSourceModel(&model);
    // Sorted before anything is read: sizes unknown, names decide.
    proxy.sort(2, Qt::DescendingOrder);
    const QModelIndex v = proxy.index(0, 0);
    const QModelIndex s = proxy.index(0, 0, v);
    ASSERT_EQ(s.data().toString(), QStringLiteral("s"));
    // Reads the names through the proxy, so the result is the order a view would show.
    const auto names = [&] {
        QStringList n;
        for (int r = 0; r < proxy.rowCount(s); ++r)
            n << proxy.index(r, 0, s).data().toString();
        return n;
    };
    // Width is compared first, then height, then the name. c.png is last with width 10, although
    // its 500 pixels exceed b.png's 300; b.png's height 10 puts it below the two 30x20 images; and
    // between those the descending name order places d before a. Names alone would give d, c, b,
    // a, so the wait cannot succeed before the sizes are in.
    const QStringList expected = {"zz", "d.png", "a.png", "b.png", "c.png"};
    ASSERT_TRUE(WaitFor([&] { return names() == expected; })) << names().join(',').toStdString();
    proxy.sort(2, Qt::AscendingOrder);
    // All three keys turn round, including the name for equal sizes, but the folder zz stays on
    // top in either direction.
    EXPECT_EQ(names(), QStringList({"zz", "c.png", "b.png", "a.png", "d.png"}));
    proxy.sort(3, Qt::AscendingOrder);
    EXPECT_EQ(names().first(), QStringLiteral("zz"));
}

TEST_F(ImageBrowserMetadata, AnswersOfAnotherModelAreIgnored)
{
    ASSERT_TRUE(WriteText(vol("v/f.jpg"), "x"));
    ImageDirModel model(nullptr, volumes);
    ImageDirModelNode* f = ChildNamed(ChildNamed(model.root(), "v"), "f.jpg");
    ASSERT_NE(f, nullptr);
    ImageMetadataReadTask answer;
    answer.node = f;
    answer.rootNode = model.root();
    // Node and root pointers are both valid for this model, so the serial is the only thing that
    // marks the answer as foreign.
    answer.modelSerial = model.serial() + 1;  // a model at the same address, earlier or later
    answer.isRead = true;
    answer.fileType = Dovrin::FileTypePng;
    answer.width = answer.height = 7;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.onMetadataRead(answer);
    EXPECT_EQ(f->width, 0);
    EXPECT_TRUE(changed.isEmpty());
    answer.modelSerial = model.serial();
    // The same answer with nothing but the serial corrected is now taken, which proves that the
    // serial alone caused the refusal.
    model.onMetadataRead(answer);
    EXPECT_EQ(f->width, 7);
    EXPECT_EQ(changed.size(), 1);
    // Every model has its own serial.
    ImageDirModel second(nullptr, volumes);
    EXPECT_NE(second.serial(), model.serial());
}

TEST_F(ImageBrowserMetadata, LastModelJoinsTheThreadWithRequestsQueued)
{
    QDir().mkpath(vol("v/many"));
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(WriteText(vol(QStringLiteral("v/many/%1.jpg").arg(i)), "x"));
    {
        ImageDirModel first(nullptr, volumes);
        // A QPointer becomes null when its object is destroyed, so it shows whether the thread
        // object itself survives, independently of the static member.
        QPointer<ImageMetadataThread> thread = ImageDirModel::metadataThread;
        ASSERT_FALSE(thread.isNull());
        {
            auto* model = new ImageDirModel(nullptr, volumes);
            EXPECT_EQ(ImageDirModel::metadataThread, thread.data());
            // Opening the folder asks for the metadata of 1000 files, and the model is deleted
            // straight afterwards, with requests likely still waiting.
            EXPECT_EQ(ChildNamed(ChildNamed(model->root(), "v"), "many")->childCount(), 1000);
            delete model;
        }
        // Another model still uses it.
        EXPECT_FALSE(thread.isNull());
        EXPECT_TRUE(thread->isRunning());
    }
    // The first model was the last user, so leaving its scope has to end the shared thread and
    // clear the pointer.
    EXPECT_EQ(ImageDirModel::metadataThread, nullptr);
    // Answers still queued for the destroyed models reach nobody.
    QCoreApplication::processEvents();
    auto* model = new ImageDirModel(nullptr, volumes);
    // After the thread has ended, the next model must be able to start one again.
    ASSERT_NE(ImageDirModel::metadataThread, nullptr);
    ImageDirModelNode* many = ChildNamed(ChildNamed(model->root(), "v"), "many");
    EXPECT_EQ(many->childCount(), 1000);
    // This time the model that queued the requests is also the last one, so its destructor ends
    // the thread itself.
    delete model;
    EXPECT_EQ(ImageDirModel::metadataThread, nullptr);
}
