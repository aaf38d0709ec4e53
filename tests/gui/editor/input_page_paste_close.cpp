// The input page's paste and close commands and what its side panel shows:
// path, bit depth and EXIF summary.

#include <gtest/gtest.h>

#include <QImage>
#include <QMetaObject>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextEdit>
#include <memory>

#include "PageImages.h"
#include "PageTestKit.h"
#include "core/exif/ExifTexts.h"
#include "editor/InputPageSidePanel.h"
#include "widgets/GuiHelpers.h"

namespace {

// Images reach the page here either from the clipboard or through an answered open dialog, and the
// tests compare the task's source with what the side panel's widgets show. The clipboard is shared
// by the whole process, so it is cleared before and after each test. The responder also stands in
// for the context menu: it picks the entry named in menuPick and records which entries were shown
// and whether they were enabled.
struct InputPagePasteClose : ::testing::Test {
    EditorTestEnv env;
    QTemporaryDir files;
    PageResponder responder;
    std::unique_ptr<ScopedModalResponder> scoped;

    void SetUp() override
    {
        SharedTestFolder();
        scoped.reset(new ScopedModalResponder(&responder));
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        QGuiApplication::clipboard()->clear();
        scoped.reset();
    }
    QString path(const QString& name) const { return files.path() + QLatin1Char('/') + name; }
};

QImage Picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // The colours form a gradient, so neighbouring pixels differ. qRgb keeps the low 8 bits of
    // each part: in an 80 pixel high picture, y = 79 gives 316, which is stored as 60.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 3, y * 4, 90));
    return image;
}

}  // namespace

TEST_F(InputPagePasteClose, PasteFromTheClipboard)
{
    DVTask task;
    PageWindow w(&task);
    auto* bitDepth = Find<QLabel>(w.input, "inputImageBitDepthLabel");
    auto* fileName = Find<QLabel>(w.input, "fileNameLabel");
    QSignalSpy changing(&w, &BaseFiltrationTaskEditorForm::srcImageChanging);

    // Nothing on the clipboard: the entry is disabled and paste does nothing.
    responder.menuPick = "&Paste Input Image";
    QMetaObject::invokeMethod(w.input, "zoomViewContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
    ASSERT_EQ(responder.menusShown.size(), 1);
    EXPECT_EQ(responder.menusShown[0], QStringList({"&Paste Input Image"}));
    EXPECT_EQ(responder.menuEntriesEnabled, QList<bool>({false}));
    EXPECT_FALSE(w.input->canPaste());
    // Called directly, past the disabled menu entry, so paste() has to notice the empty clipboard
    // by itself.
    w.input->paste();
    // With nothing to paste, listeners are not even asked whether the source may change.
    EXPECT_EQ(changing.count(), 0);
    EXPECT_FALSE(task.source()->allocated);

    // A picture: pasted through the menu entry, now enabled.
    QGuiApplication::clipboard()->setImage(Picture(64, 48));
    ASSERT_TRUE(w.input->canPaste());
    QMetaObject::invokeMethod(w.input, "zoomViewContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
    // The list grows with each menu shown: false is from the first one, true from this one.
    EXPECT_EQ(responder.menuEntriesEnabled, QList<bool>({false, true}));
    // Still 1 in total, as the paste from the empty clipboard sent nothing.
    EXPECT_EQ(changing.count(), 1);
    ASSERT_TRUE(task.source()->HoldsPixels());
    EXPECT_EQ(task.source()->width, 64);
    EXPECT_EQ(task.source()->height, 48);
    // A pasted picture has no file, so this fixed word takes the place of the path.
    EXPECT_EQ(task.SrcImageName(true), "clipboard");
    EXPECT_EQ(fileName->toolTip(), "clipboard");
    EXPECT_EQ(bitDepth->text(), "8 bits per channel");
    EXPECT_TRUE(w.closeAction->isVisible());
    EXPECT_TRUE(responder.boxes.isEmpty());

    // Too small: told, and no source afterwards.
    QGuiApplication::clipboard()->setImage(Picture(30, 30));
    w.input->paste();
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.boxes[0].text, Shown("Image is too small. It should be at least 40x40 pixels large."));
    // The 64x48 picture pasted before is gone too: a picture that is refused for its size does not
    // bring back the old source.
    EXPECT_FALSE(task.source()->allocated);
    EXPECT_EQ(bitDepth->text(), "n/a");
    EXPECT_FALSE(w.closeAction->isVisible());

    // A listener refusing the change keeps the source.
    QGuiApplication::clipboard()->setImage(Picture(64, 48));
    // A source has to be in place again before the refusal is tested, since the picture that was
    // too small left none.
    w.input->paste();
    ASSERT_TRUE(task.source()->allocated);
    QObject::connect(&w, &BaseFiltrationTaskEditorForm::srcImageChanging, &w, [](Bool& allow) { allow = false; });
    QGuiApplication::clipboard()->setImage(Picture(80, 80));
    w.input->paste();
    // The clipboard holds an 80 pixel wide picture, so a width of 64 proves that the old source
    // was kept.
    EXPECT_EQ(task.source()->width, 64);
}

TEST_F(InputPagePasteClose, SidePanelShowsPathBitDepthAndExif)
{
    const QString jpeg = path("camera.jpg");
    ASSERT_TRUE(WriteJpegWithExifBlock(jpeg, CameraExif()));
    const QString png = path("plain.png");
    ASSERT_TRUE(WriteNoisyPng(png, 64, 64));
    Dovrin::ImageIO wide;
    // The 16 bit file is made with ImageIO directly. Its height of 40 is exactly the smallest size
    // that the page accepts.
    wide.Allocate(48, 40, BitDepth16, false, false, false);
    ASSERT_EQ(wide.Save(QFile::encodeName(path("deep.tif")).constData(), false, true, false).code, 0);

    DVTask task;
    PageWindow w(&task, 0);
    w.show();
    auto* exifBox = Find<QGroupBox>(w.input, "exifGroupBox");
    auto* exifEdit = Find<QTextEdit>(w.input, "exifEdit");
    auto* bitDepth = Find<QLabel>(w.input, "inputImageBitDepthLabel");
    auto* fileName = Find<QLabel>(w.input, "fileNameLabel");
    ASSERT_TRUE(exifBox && exifEdit && bitDepth && fileName);

    responder.openAnswers = {{jpeg}};
    w.input->openImage();
    ASSERT_TRUE(task.source()->exif.present);
    // isVisibleTo asks whether the box would be visible if the window were, so the result does not
    // depend on the desktop showing the window.
    EXPECT_TRUE(exifBox->isVisibleTo(&w));
    EXPECT_EQ(exifEdit->toPlainText(),
              QString::fromStdString(Dovrin::DescribeExif(task.source()->exif, Dovrin::ExifDescribeFull)));
    // The comparison above would also hold if both texts were empty. A word known to be in the
    // camera's data rules that out.
    EXPECT_TRUE(exifEdit->toPlainText().contains("Model 7"));
    EXPECT_EQ(fileName->toolTip(), jpeg);
    EXPECT_EQ(bitDepth->text(), "8 bits per channel");

    responder.openAnswers = {{png}};
    w.input->openImage();
    // This file has no EXIF, so the box is hidden and the text of the file before it must not
    // remain.
    EXPECT_FALSE(exifBox->isVisibleTo(&w));
    EXPECT_TRUE(exifEdit->toPlainText().isEmpty());

    responder.openAnswers = {{path("deep.tif")}};
    w.input->openImage();
    EXPECT_EQ(bitDepth->text(), "16 bits per channel");
    EXPECT_EQ(InputPageSidePanel::BitDepthText(BitDepthFloat), "32 bits per channel");
    // A depth that the function does not know gives a question mark in place of a number.
    EXPECT_EQ(InputPageSidePanel::BitDepthText(7), "? bits per channel");

    // Close: the panel shows "n/a", the menu's close entry is disabled.
    responder.openAnswers = {{jpeg}};
    // The JPEG is opened again so that closing has a visible EXIF box and a filled text to clear.
    w.input->openImage();
    ASSERT_TRUE(exifBox->isVisibleTo(&w));
    ASSERT_TRUE(w.closeAction->isVisible());
    // The spy is made after all the openings, so the one signal it counts comes from closing.
    QSignalSpy before(&w, &BaseFiltrationTaskEditorForm::beforeSrcImageChanged);
    w.closeAction->trigger();
    EXPECT_EQ(before.count(), 1);
    EXPECT_FALSE(task.source()->allocated);
    EXPECT_EQ(fileName->toolTip(), "n/a");
    EXPECT_EQ(bitDepth->text(), "n/a");
    EXPECT_FALSE(exifBox->isVisibleTo(&w));
    EXPECT_TRUE(exifEdit->toPlainText().isEmpty());
    EXPECT_FALSE(w.closeAction->isVisible());
    EXPECT_TRUE(responder.boxes.isEmpty());
}

TEST_F(InputPagePasteClose, PanelFormKeepsItsNamesAndFixedWidth)
{
    DVTask task;
    PageWindow w(&task);
    auto* panel = w.input->findChild<InputPageSidePanel*>();
    ASSERT_NE(panel, nullptr);
    // Equal minimum and maximum widths are what fix the panel at 245 pixels; layouts cannot
    // stretch or shrink it.
    EXPECT_EQ(panel->minimumWidth(), 245);
    EXPECT_EQ(panel->maximumWidth(), 245);
    EXPECT_EQ(panel->inputImageGroupBox->title(), "Input Image");
    EXPECT_EQ(panel->exifGroupBox->title(), "Image Metadata");
    EXPECT_EQ(panel->exifEdit->toolTip(), "Additional information about image (EXIF and other metadata)");
    EXPECT_TRUE(panel->exifEdit->isReadOnly());
    // Only equality is checked, as the fixed height itself is left open.
    EXPECT_EQ(panel->exifEdit->minimumHeight(), panel->exifEdit->maximumHeight());
    auto* button = Find<QPushButton>(w.input, "openInputImageButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Open input image ");
    EXPECT_EQ(button->toolTip(), "Open input image...");
    EXPECT_FALSE(button->icon().isNull());
    // Icon and text fit in whatever font the desktop uses.
    EXPECT_GE(button->width(), ButtonContentWidth(button));
    // The button's geometry is relative to its parent, so its right edge can be compared with the
    // width reserved for the row of buttons.
    EXPECT_LE(button->geometry().right(), Find<QWidget>(w.input, "buttonsWidget")->minimumWidth());
}
