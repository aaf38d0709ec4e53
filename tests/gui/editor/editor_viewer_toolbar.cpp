// The viewer toolbar: zoom menu, controls shown by image, pixel values,
// selection size, size and ISO texts, label widths by bit depth, brightness
// reset and the viewer-mode button of grey images.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>

#include "EditorTestKit.h"
#include "core/exif/ExifTexts.h"
#include "widgets/MenuButton.h"
#include "widgets/PreciseSlider.h"

namespace {

// Separators become "|", so one list comparison checks the texts, their order and where the groups
// are divided.
QStringList MenuTexts(MenuButton* button)
{
    QStringList texts;
    for (QAction* a : button->buttonMenu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return texts;
}

// What of the toolbar shows: zoom, mode button, image controls, image facts.
QString Shown(ViewerToolbar* t)
{
    // A digit is 1 when its whole group shows and 0 as soon as one member is hidden, so "1011"
    // means that just the mode button is missing. isVisibleTo(t) asks whether a widget would show
    // if the toolbar did, which works without opening the window.
    return QString("%1%2%3%4")
        .arg(t->buttonWidget->isVisibleTo(t))
        .arg(t->viewerModeWidget->isVisibleTo(t))
        .arg(t->rgbWidget->isVisibleTo(t) && t->sizeWidget->isVisibleTo(t) && t->levelAdjustmentWidget->isVisibleTo(t))
        .arg(t->isoWidget->isVisibleTo(t) && t->infoButtonWidget->isVisibleTo(t));
}

// Converting to one fixed format matters because images in different formats do not compare equal
// even when they look the same.
QImage IconImage(QToolButton* button) { return button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); }

}  // namespace

class EditorViewerToolbar : public ::testing::Test {
protected:
    EditorTestEnv env;
};

TEST_F(EditorViewerToolbar, ZoomMenuAndZoomSteps)
{
    DVTask task;
    TestWindow w(&task);
    ViewerToolbar* t = w.page->viewerToolbar;
    EXPECT_EQ(MenuTexts(t->zoomButton), QStringList({"5%", "10%", "12.5%", "16.7%", "20%", "25%", "33.3%", "50%", "|",
                                                     "100%", "|", "200%", "300%", "400%", "|", "Zoom to fit"}));
    EXPECT_EQ(t->zoomButton->currentAction(), w.page->mainZoomView->zoomIndex());

    // The menu drives the main view and the view's step comes back.
    t->setZoomIndex(5);
    // The choice goes from toolbar to view, and the next lines check the way back, where a zoom
    // made in the view moves the mark in the menu. Both sides must use the same index.
    EXPECT_EQ(w.page->mainZoomView->zoomIndex(), 5);
    w.page->mainZoomView->changeZoom(10);
    EXPECT_EQ(t->zoomButton->currentAction(), 10);

    // "Zoom to fit" only asks for the fit.
    QSignalSpy fit(t, &ViewerToolbar::zoomToFitTriggered);
    QSignalSpy index(t, &ViewerToolbar::zoomIndexChanged);
    // The zoom that fits depends on the view, so no step is chosen here and the index signal stays
    // silent.
    t->zoomToFitAction->trigger();
    EXPECT_EQ(fit.count(), 1);
    EXPECT_EQ(index.count(), 0);
}

TEST_F(EditorViewerToolbar, ControlsFollowTheImage)
{
    DVTask task;
    TestWindow w(&task);
    ViewerToolbar* t = w.page->viewerToolbar;
    w.setTask(&task);
    EXPECT_EQ(Shown(t), "1000");  // only the zoom button without an image

    GiveSource(task, 120, 80);
    // The source was filled after the task was set, so the toolbar learns of it through this
    // signal. The same holds for each later change to the EXIF data, which is edited in place.
    w.emitSrcImageChanged();
    EXPECT_EQ(Shown(t), "1111");
    EXPECT_EQ(t->isoLabel->text(), "ISO: ?");
    EXPECT_FALSE(t->imageInfoButton->isEnabled());
    EXPECT_TRUE(t->imageInfoButton->toolTip().isEmpty());

    // EXIF without an ISO value still says "?" but enables the information button.
    Dovrin::ExifSummary& exif = task.source()->exif;
    // With this flag set the information button works, but the ISO value has a flag of its own, so
    // the label keeps its question mark until isoPresent is set below.
    exif.present = 1;
    std::snprintf(exif.make, sizeof exif.make, "Maker");
    std::snprintf(exif.model, sizeof exif.model, "Model 7");
    w.emitSrcImageChanged();
    EXPECT_EQ(t->isoLabel->text(), "ISO: ?");
    EXPECT_TRUE(t->imageInfoButton->isEnabled());
    EXPECT_EQ(t->imageInfoButton->toolTip(),
              QString::fromStdString(Dovrin::DescribeExif(exif, Dovrin::ExifDescribeFull)));
    exif.isoPresent = 1;
    exif.iso = 800;
    w.emitSrcImageChanged();
    EXPECT_EQ(t->isoLabel->text(), "ISO: 800");
    // The label is exactly as wide as its text, so its width must be set again whenever the ISO
    // value changes.
    EXPECT_EQ(t->isoLabel->width(), QFontMetrics(t->toolbarFont).horizontalAdvance("ISO: 800"));

    task.source()->Free();
    w.emitSrcImageChanged();
    EXPECT_EQ(Shown(t), "1000");
}

TEST_F(EditorViewerToolbar, PixelValuesAndSelectionSize)
{
    DVTask task;
    GiveSource(task, 40, 30);
    TestWindow w(&task);
    w.setTask(&task);
    ViewerToolbar* t = w.page->viewerToolbar;

    // Values are rounded to two decimals and trailing zeros dropped: 127.4999 becomes 127.50 and
    // shows as 127.5, and 0.004 becomes 0.
    t->updateCoordsOrSize(false, QPoint(3, 4), QSize(10, 20), 127.4999f, 0.004f, 255.0f, 1.0f, QSize(40, 30), 0);
    EXPECT_EQ(t->rLabel->text(), "R:127.5");
    EXPECT_EQ(t->gLabel->text(), "G:0");
    EXPECT_EQ(t->bLabel->text(), "B:255");
    EXPECT_EQ(t->wLabel->text(), "W:10");
    EXPECT_EQ(t->hLabel->text(), "H:20");

    const struct {
        QPoint pixel;
        float fourth;
    } cleared[] = {{QPoint(-1, -1), 1.0f}, {QPoint(3, 4), 0.0f}};
    // A pixel at (-1, -1) or a fourth value of 0 is enough on its own to clear the three channels,
    // even though the call carries real numbers for them.
    for (const auto& c : cleared) {
        // Fills the labels first, so that the empty texts below come from the second call and were
        // not there already.
        t->updateCoordsOrSize(false, QPoint(3, 4), QSize(5, 5), 1, 2, 3, 1, QSize(), 0);
        t->updateCoordsOrSize(false, c.pixel, QSize(0, 0), 1.5f, 2, 3, c.fourth, QSize(), 0);
        EXPECT_EQ(t->rLabel->text(), "R:");
        EXPECT_EQ(t->gLabel->text(), "G:");
        EXPECT_EQ(t->bLabel->text(), "B:");
        EXPECT_EQ(t->wLabel->text(), "W:");
        EXPECT_EQ(t->hLabel->text(), "H:");
    }
    // A selection only one side of which is empty still shows.
    t->updateCoordsOrSize(false, QPoint(0, 0), QSize(0, 7), 1, 1, 1, 1, QSize(), 0);
    EXPECT_EQ(t->wLabel->text(), "W:0");
    EXPECT_EQ(t->sizeLabel->text(), "40x30, 8-bit RGB");
    // QSize() is -1 by -1, unlike the 0 by 7 above. The last argument changes the depth in the
    // text from 8 to 32 bits, while the size stays that of the task's image although the size
    // passed is invalid.
    t->updateCoordsOrSize(false, QPoint(0, 0), QSize(), 1, 1, 1, 1, QSize(), 2);
    EXPECT_EQ(t->sizeLabel->text(), "40x30, 32-bit RGB");
    // No selection at all (the views' invalid size) shows no sides.
    EXPECT_EQ(t->wLabel->text(), "W:");
    EXPECT_EQ(t->hLabel->text(), "H:");
}

TEST_F(EditorViewerToolbar, SizeTextAndLabelWidthsByBitDepth)
{
    // The samples give the widest text expected for each depth: three digits for 8 bits, two
    // decimals more for 16, and a fourth leading digit for float. Widths taken from them keep the
    // labels from shifting as the values change.
    const struct {
        ImageBitDepth depth;
        bool grey;
        const char* sample;
        const char* info;
    } cases[] = {
        {BitDepth8, false, "R:888", "40x30, 8-bit RGB"},
        {BitDepth16, false, "R:888.88", "40x30, 16-bit RGB"},
        {BitDepthFloat, true, "R:8888.88", "40x30, 32-bit Grayscale"},
    };
    for (const auto& c : cases) {
        DVTask task;
        GiveSource(task, 40, 30, c.depth, c.grey);
        TestWindow w(&task);
        w.setTask(&task);
        ViewerToolbar* t = w.page->viewerToolbar;
        const QFontMetrics fm(t->toolbarFont);
        SCOPED_TRACE(c.sample);
        // R and W carry 4 extra pixels, while B is as wide as its text. The sample is reused for B
        // with its letter replaced, because letters differ in width.
        EXPECT_EQ(t->rLabel->width(), fm.horizontalAdvance(c.sample) + 4);
        EXPECT_EQ(t->bLabel->width(), fm.horizontalAdvance(QString(c.sample).replace('R', 'B')));
        EXPECT_EQ(t->wLabel->width(), fm.horizontalAdvance("W:888") + 4);
        EXPECT_EQ(t->sizeLabel->text(), c.info);
    }
    // Checks a toolbar without a parent, so the font size cannot come from a window around it.
    EXPECT_EQ(QFont(ViewerToolbar(nullptr).toolbarFont).pixelSize(), 11);

    DVTask big;
    GiveSource(big, 4000, 3000, BitDepth16);
    TestWindow w(&big);
    w.setTask(&big);
    ViewerToolbar* t = w.page->viewerToolbar;
    EXPECT_EQ(t->sizeLabel->text(), "4000x3000, 16-bit RGB");
    // The width comes from a text with each digit of the size replaced by 8, so images with
    // equally many digits get the same width.
    EXPECT_EQ(t->sizeLabel->width(), QFontMetrics(t->toolbarFont).horizontalAdvance("8888x8888, 16-bit RGB"));
}

TEST_F(EditorViewerToolbar, ResetBrightnessGivesFiftyAndThePlainIcon)
{
    DVTask task;
    GiveSource(task, 40, 30);
    TestWindow w(&task);
    w.setTask(&task);
    ViewerToolbar* t = w.page->viewerToolbar;
    const QImage plain = QIcon(":/new/prefix1/Brightness.png").pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage adjusted =
        QIcon(":/new/prefix1/BrightnessAdjusted.png").pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    // If an icon failed to load or both were alike, the icon checks below would prove nothing, so
    // the test stops here.
    ASSERT_NE(plain, adjusted);

    t->levelAdjustmentSlider->setPreciseValue(80);
    EXPECT_EQ(w.page->levelAdjustment, 80);
    EXPECT_EQ(IconImage(t->resetLevelAdjustmentButton), adjusted);
    // Checked at all three places that hold the value: the slider, the page and the main view. The
    // icon turns plain again because 50 means no adjustment.
    t->resetLevelAdjustmentButton->click();
    EXPECT_EQ(t->levelAdjustmentSlider->preciseValue(), 50);
    EXPECT_EQ(w.page->levelAdjustment, 50);
    EXPECT_EQ(w.page->mainZoomView->levelAdjustment(), 50);
    EXPECT_EQ(IconImage(t->resetLevelAdjustmentButton), plain);
}

TEST_F(EditorViewerToolbar, GreyImageModeButtonFollowsEditorModeAndDescribedImage)
{
    DVTask task;
    GiveSource(task, 40, 30, BitDepth8, true);
    TestWindow w(&task);
    w.setTask(&task);
    ViewerToolbar* t = w.page->viewerToolbar;
    EXPECT_TRUE(t->viewerModeWidget->isVisibleTo(t));  // advanced, describing the source
    w.setEditorMode(0);
    EXPECT_FALSE(t->viewerModeWidget->isVisibleTo(t));
    w.setEditorMode(1);
    EXPECT_TRUE(t->viewerModeWidget->isVisibleTo(t));
    // Advanced mode alone is not enough for a grey image; the toolbar must also describe the
    // source. The other controls stay, hence "1011".
    t->setShowSrcImage(false);  // the output page's toolbar
    EXPECT_FALSE(t->viewerModeWidget->isVisibleTo(t));
    EXPECT_EQ(Shown(t), "1011");

    // A colour image always offers the modes.
    DVTask colour;
    GiveSource(colour, 40, 30);
    // Standard mode, and the toolbar still does not describe the source: both conditions that hide
    // the button for a grey image apply, yet colour overrides them.
    w.setEditorMode(0);
    w.setTask(&colour);
    EXPECT_TRUE(t->viewerModeWidget->isVisibleTo(t));
}

TEST_F(EditorViewerToolbar, ViewerModeMenuListsModesAndLayouts)
{
    DVTask task;
    GiveSource(task, 40, 30);
    TestWindow w(&task);
    w.setTask(&task);
    ViewerToolbar* t = w.page->viewerToolbar;
    EXPECT_EQ(MenuTexts(t->viewerModeButton),
              QStringList({"Normal", "RGB", "YCrCb", "Y Freq", "Cr Freq", "Cb Freq", "|", "2x2", "1+3"}));
    // Choosing from the menu switches the page once, with both halves of the pair.
    QSignalSpy spy(w.page, &CommonEditorPage::viewerModeChanged);
    // Triggering a disabled action does nothing, so the page neither switches nor emits.
    t->viewerModeButton->actionFor(1, 1)->trigger();  // layouts are disabled in Normal
    EXPECT_EQ(spy.count(), 0);
    // Leaving Normal enables the layouts, so this has to come before the second trigger of the
    // layout action. Each of the two choices emits once and keeps the other half of the pair,
    // ending at mode 2 with layout 1.
    t->viewerModeButton->actionFor(2, 0)->trigger();
    t->viewerModeButton->actionFor(1, 1)->trigger();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(w.page->viewerMode, 2);
    EXPECT_EQ(w.page->viewerLayout, 1);
    EXPECT_EQ(t->viewerModeButton->currentAction(0), 2);
}

TEST_F(EditorViewerToolbar, InformationButtonShowsExifEvenWithHintsOff)
{
    DVTask task;
    GiveSource(task, 40, 30);
    Dovrin::ExifSummary& exif = task.source()->exif;
    exif.present = 1;
    std::snprintf(exif.make, sizeof exif.make, "Maker");
    exif.isoPresent = 1;
    exif.iso = 200;
    TestWindow w(&task);
    w.show();
    w.setTask(&task);
    // The window now sees the events of the whole application, including those of tool tips, while
    // hints are switched off. The text must appear all the same, because the user asked for it
    // with a click.
    qApp->installEventFilter(&w);
    TestOptions().showToolHints = false;
    ViewerToolbar* t = w.page->viewerToolbar;
    // click() does nothing on a disabled button, so a disabled one would otherwise look like a
    // missing tool tip.
    ASSERT_TRUE(t->imageInfoButton->isEnabled());
    t->imageInfoButton->click();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), t->imageInfoButton->toolTip());
    QToolTip::hideText();
    qApp->removeEventFilter(&w);
    TestOptions().showToolHints = true;
}
