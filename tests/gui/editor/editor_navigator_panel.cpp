// The navigator panel: start sizes from the settings, folding without an
// image, the move icon, aspect-keeping drags with their limits, the fold
// strip, detaching, and sizes for extreme aspect ratios.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>

#include <cmath>
#include <cstdint>

#include "EditorTestKit.h"
#include "editor/ViewerFrame.h"

namespace {

// Sends one mouse event straight to the widget, so its handler has run by the time the call
// returns and the next line can check the result. A move names no button as its cause, while a
// press or release names the left one. `held` is the button state after the event, which is why
// releases pass Qt::NoButton.
void Mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Writes the size as four raw bytes, width first, each half an int16_t in the machine's own byte
// order. The first test reads back what the panel stored in the same layout.
void StoreSize(QSettings* settings, int16_t w, int16_t h)
{
    const int16_t v[2] = {w, h};
    settings->setValue("NavigatorSidePanel", QByteArray(reinterpret_cast<const char*>(v), 4));
}

// A frame with a view showing an image, and the panel attached to the view.
struct Stage {
    ViewerFrame frame;
    ZoomView* view = nullptr;
    NavigatorSidePanel* panel = nullptr;
    Image image;

    // A width of 0 leaves the view without an image, whatever the height. Otherwise the image is
    // set before the panel attaches, so the panel finds it there at once.
    Stage(int w, int h, QSize frameSize = QSize(1000, 800))
    {
        frame.resize(frameSize);
        view = new ZoomView(&frame);
        view->setGeometry(0, 0, frameSize.width(), frameSize.height());
        frame.show();
        if (w > 0) {
            image.Allocate(w, h, BitDepth8, true, false, false);
            view->setSrcImage(&image);
        }
        panel = new NavigatorSidePanel(nullptr);
        panel->attachToZoomView(view);
    }
    // The panel and then the view are deleted before the members go, so no view is left when
    // `image` is destroyed. The panel needs the explicit delete because after attaching to null it
    // has no parent that would do it.
    ~Stage()
    {
        delete panel;
        delete view;
    }
};

}  // namespace

// Each test gets a fresh environment that outlives the panels made in the test body. That matters
// because a panel writes to the settings when it is destroyed.
class EditorNavigatorPanel : public ::testing::Test {
protected:
    EditorTestEnv env;
};

TEST_F(EditorNavigatorPanel, StartSizesFromTheSettings)
{
    // An unusable size is replaced as a pair: -300 by 400 gives 160 by 120, although the height
    // alone would merely be too large. 700 by 500 comes down to 480 by 360, and 300 by 260 is
    // kept.
    const struct {
        bool store;
        int16_t w, h;
        QSize expected;
    } cases[] = {
        {false, 0, 0, QSize(160, 120)},   {true, 100, 100, QSize(160, 120)}, {true, -300, 400, QSize(160, 120)},
        {true, 700, 500, QSize(480, 360)}, {true, 300, 260, QSize(300, 260)},
    };
    for (const auto& c : cases) {
        // The panel of the previous round stored its size on destruction, so the settings are
        // emptied before the next case.
        env.settings->clear();
        if (c.store)
            StoreSize(env.settings, c.w, c.h);
        NavigatorSidePanel panel(nullptr);
        EXPECT_EQ(panel.size(), c.expected) << c.w << "x" << c.h;
        EXPECT_TRUE(panel.isHidden());
    }
    // A short blob counts as no size.
    env.settings->clear();
    env.settings->setValue("NavigatorSidePanel", QByteArray("\x2c\x01", 2));
    EXPECT_EQ(NavigatorSidePanel(nullptr).size(), QSize(160, 120));

    // Size and unfolded state are stored when the panel goes.
    {
        // The inner block ends the panel's life before the settings are read below, since storing
        // happens on destruction.
        NavigatorSidePanel panel(nullptr);
        panel.resize(300, 250);
        panel.setUnfolded(true);
    }
    int16_t stored[2] = {0, 0};
    const QByteArray blob = env.settings->value("NavigatorSidePanel").toByteArray();
    ASSERT_EQ(blob.size(), 4);
    std::memcpy(stored, blob.constData(), 4);
    EXPECT_EQ(stored[0], 300);
    EXPECT_EQ(stored[1], 250);
    EXPECT_TRUE(env.settings->value("NavigatorVisible").toBool());
}

TEST_F(EditorNavigatorPanel, UnfoldingWithoutImageStaysHiddenUntilOneArrives)
{
    Stage stage(0, 0);
    NavigatorSidePanel* panel = stage.panel;
    QSignalSpy spy(panel, &NavigatorSidePanel::unfoldStateChanged);
    // The wish to unfold and the visibility are separate: the flag and the signal change at once,
    // but the widget stays hidden while the view has no image. Repeating the same state emits
    // nothing.
    panel->setUnfolded(true);
    EXPECT_TRUE(panel->unfolded);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(panel->isHidden());
    panel->setUnfolded(true);
    EXPECT_EQ(spy.count(), 1);

    stage.image.Allocate(300, 200, BitDepth8, false, false, false);
    stage.view->setSrcImage(&stage.image);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->parentWidget(), &stage.frame);
    EXPECT_DOUBLE_EQ(panel->aspectRatio, 1.5);
    panel->setUnfolded(false);
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(EditorNavigatorPanel, MoveIconSendsThePanelToTheBottomCorner)
{
    Stage stage(400, 300);
    NavigatorSidePanel* panel = stage.panel;
    TestOptions().navigatorPosition = 0;
    panel->resizeAndPosition();
    EXPECT_EQ(panel->y(), 0);
    QSignalSpy moved(panel, &NavigatorSidePanel::positionChanged);
    // Centre of the icon in the bottom left corner, one pixel in from both edges. A 16-pixel icon
    // in a panel 120 high would be hit at y = 120 - 1 - 8 = 111.
    const QPoint icon(1 + panel->moveDownPixmap.width() / 2, panel->height() - 1 - panel->moveDownPixmap.height() / 2);
    Mouse(panel, QEvent::MouseButtonPress, icon, Qt::LeftButton);
    EXPECT_EQ(panel->hitFlags, 32);
    EXPECT_EQ(TestOptions().navigatorPosition, 1);
    EXPECT_EQ(moved.count(), 1);
    // The bottom position keeps 25 pixels free below the panel. In the 800-high frame a panel 120
    // high would sit at y = 655.
    EXPECT_EQ(panel->y(), stage.frame.height() - panel->height() - 25);
    Mouse(panel, QEvent::MouseButtonRelease, icon, Qt::NoButton);

    // And back up from its top-left icon.
    Mouse(panel, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
    EXPECT_EQ(panel->hitFlags, 16);
    EXPECT_EQ(TestOptions().navigatorPosition, 0);
    EXPECT_EQ(panel->y(), 0);
    EXPECT_EQ(moved.count(), 2);
}

TEST_F(EditorNavigatorPanel, RightEdgeDragKeepsAspectWithinLimits)
{
    Stage stage(400, 300, QSize(1400, 900));
    NavigatorSidePanel* panel = stage.panel;
    TestOptions().navigatorPosition = 0;
    // The parts of the panel around the image area. The aspect holds for the image area alone, so
    // both are subtracted before dividing.
    const int extraW = 19;
    const int extraH = 12;
    const QPoint start(panel->width() - 2, panel->height() / 2);
    Mouse(panel, QEvent::MouseButtonPress, start, Qt::LeftButton);
    ASSERT_TRUE(panel->dragging);
    EXPECT_EQ(panel->hitFlags, 4);

    // The width follows the pointer exactly and the height is derived from it. A panel 220 wide
    // has 201 for the image, which at 4:3 needs about 151, so it becomes about 163 high. The
    // tolerance covers rounding to whole pixels.
    Mouse(panel, QEvent::MouseMove, start + QPoint(60, 0), Qt::LeftButton);
    const QSize grown = panel->size();
    EXPECT_EQ(grown.width(), start.x() + 2 + 60);
    EXPECT_NEAR(double(grown.width() - extraW) / (grown.height() - extraH), 4.0 / 3.0, 0.02);

    // Far out: no wider than half the frame, no taller than half minus 25,
    // and the panel's own maximum (diagonal 600) holds too.
    Mouse(panel, QEvent::MouseMove, start + QPoint(5000, 0), Qt::LeftButton);
    EXPECT_LE(panel->width(), stage.frame.width() / 2);
    EXPECT_LE(panel->height(), stage.frame.height() / 2 - 25);
    // The frame would allow 700 by 425 here. A 4:3 image area with a diagonal of 600 is 480 by
    // 360, about 499 by 372 with the surrounding parts, so the panel's own maximum decides.
    EXPECT_EQ(panel->size(), panel->maximumPanelSize);
    Mouse(panel, QEvent::MouseButtonRelease, start, Qt::NoButton);
    EXPECT_FALSE(panel->dragging);

    // In a small frame the frame's halves stop the drag first.
    stage.frame.resize(500, 400);
    QApplication::processEvents();
    const QPoint s2(panel->width() - 2, panel->height() / 2);
    Mouse(panel, QEvent::MouseButtonPress, s2, Qt::LeftButton);
    Mouse(panel, QEvent::MouseMove, s2 + QPoint(5000, 0), Qt::LeftButton);
    // The frame now allows 250 by 175, and the height is the tighter limit: 175 - 12 leaves 163
    // for the image, about 217 across, so the panel ends near 236 wide.
    EXPECT_LE(panel->width(), 250);
    EXPECT_LE(panel->height(), 400 / 2 - 25);
    EXPECT_NEAR(double(panel->width() - extraW) / (panel->height() - extraH), 4.0 / 3.0, 0.03);
    Mouse(panel, QEvent::MouseButtonRelease, s2, Qt::NoButton);
}

TEST_F(EditorNavigatorPanel, LeftStripClickFolds)
{
    Stage stage(400, 300);
    NavigatorSidePanel* panel = stage.panel;
    panel->setUnfolded(true);
    ASSERT_FALSE(panel->isHidden());
    QSignalSpy spy(panel, &NavigatorSidePanel::unfoldStateChanged);
    // The press alone folds the panel and starts no drag, so no release is needed. The spy was
    // made after unfolding and therefore counts just the fold.
    Mouse(panel, QEvent::MouseButtonPress, QPoint(4, panel->height() / 2), Qt::LeftButton);
    EXPECT_EQ(panel->hitFlags, 2);
    EXPECT_FALSE(panel->unfolded);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(panel->dragging);
}

TEST_F(EditorNavigatorPanel, AttachingNullLeavesNoParent)
{
    Stage stage(400, 300);
    NavigatorSidePanel* panel = stage.panel;
    ASSERT_EQ(panel->parentWidget(), &stage.frame);
    panel->attachToZoomView(nullptr);
    EXPECT_EQ(panel->parentWidget(), nullptr);
    EXPECT_EQ(panel->zoomView, nullptr);
    // The old view's changes no longer reach it.
    panel->setUnfolded(true);
    Image other;
    other.Allocate(50, 50, BitDepth8, true, false, false);
    stage.view->setSrcImage(&other);
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(EditorNavigatorPanel, ExtremeAspectRatiosGiveFiniteSizes)
{
    // Tall and narrow: the image area is empty across, so no proportional correction.
    EXPECT_EQ(NavigatorSidePanel::SizeForDiagonal(99, 99, 19, 12, 500, 375, 40.0 / 100000.0, 200), QSize(99, 212));
    // The mirror case: 200 + 19 gives the width of 219, while the image height rounds to nothing
    // and the minimum of 99 takes over.
    const QSize wide = NavigatorSidePanel::SizeForDiagonal(99, 99, 19, 12, 500, 375, 100000.0 / 40.0, 200);
    EXPECT_EQ(wide.width(), 219);
    EXPECT_EQ(wide.height(), 99);
    // Ordinary aspect: the image area has the diagonal asked for.
    const QSize plain = NavigatorSidePanel::SizeForDiagonal(99, 99, 19, 12, 500, 375, 4.0 / 3.0, 200);
    // At 4:3 a diagonal of 200 means an image area of 160 by 120, and adding 19 and 12 gives the
    // expected size.
    EXPECT_EQ(plain, QSize(179, 132));
    // A frame too small for the minimum gives zero, never negative.
    EXPECT_EQ(NavigatorSidePanel::SizeForDiagonal(99, 99, 19, 12, 0, -25, 1.0, 200), QSize(0, 0));

    // The same extremes through a real panel in the default 1000 by 800 frame, where the limits
    // are 500 by 375.
    for (QSize imageSize : {QSize(40, 100000), QSize(100000, 40)}) {
        Stage stage(imageSize.width(), imageSize.height());
        NavigatorSidePanel* panel = stage.panel;
        SCOPED_TRACE(imageSize.width());
        EXPECT_GT(panel->minimumPanelSize.width(), 0);
        EXPECT_GT(panel->minimumPanelSize.height(), 0);
        EXPECT_LE(panel->maximumPanelSize.width(), stage.frame.width() / 2);
        EXPECT_LE(panel->maximumPanelSize.height(), stage.frame.height() / 2 - 25);
        EXPECT_GT(panel->width(), 0);
        EXPECT_GT(panel->height(), 0);
        // A drag on the corner stays within the limits too.
        const QPoint corner(panel->width() - 2, panel->height() - 2);
        Mouse(panel, QEvent::MouseButtonPress, corner, Qt::LeftButton);
        Mouse(panel, QEvent::MouseMove, corner + QPoint(3000, 3000), Qt::LeftButton);
        Mouse(panel, QEvent::MouseButtonRelease, corner, Qt::NoButton);
        EXPECT_LE(panel->width(), stage.frame.width() / 2);
        EXPECT_LE(panel->height(), stage.frame.height() / 2 - 25);
        EXPECT_GE(panel->width(), 0);
        EXPECT_GE(panel->height(), 0);
    }
}
