/*
 * Builds the surroundings an editor test needs without the real pages. EditorTestEnv comes first,
 * because it points the global settings and the temp folder at a temporary directory and fixes
 * font and palette before a window is made; it must also outlive the windows. TestWindow then
 * makes a TestPage, which makes its own panels and toolbar, and attaches the page to itself.
 * Several overrides count calls or record arguments in public fields, which the tests read
 * directly.
 */
#pragma once
// A minimal page (plain views, one side panel, one toolbar) inside a minimal
// window, with options, a throw-away settings file and images made in code.

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "core/imagefiles/ImageIO.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/CommonEditorPage.h"
#include "editor/CommonSidePanel.h"
#include "editor/CommonToolbar.h"
#include "editor/NavigatorSidePanel.h"
#include "editor/ViewerToolbar.h"
#include "tasks/DVTask.h"
#include "tasks/TaskTestUtil.h"
#include "widgets/ZoomView.h"

// Options at their defaults, a fresh settings file per test, a fixed font
// and palette so widths and colours compare.
struct EditorTestEnv {
    QTemporaryDir dir;
    QSettings* settings = nullptr;

    EditorTestEnv()
    {
        ResetTestOptions();
        TestOptions().tempFolder = dir.path();
        settings = new QSettings(dir.path() + "/user.conf", QSettings::IniFormat);
        gUserSettings = settings;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        QApplication::setFont(font);
        QApplication::setPalette(QPalette(QColor(236, 236, 236)));
    }
    ~EditorTestEnv()
    {
        // The global is cleared before the object goes, so nothing can reach a deleted QSettings
        // through it. This body runs before the member dir is destroyed, so the settings can still
        // write user.conf while they are deleted; the folder goes afterwards.
        gUserSettings = nullptr;
        delete settings;
    }
};

class TestSidePanel : public CommonSidePanel {
public:
    using CommonSidePanel::CommonSidePanel;
    int controlsUpdates = 0;
    // Counts instead of calling the base, so a test can tell how often an update was asked for.
    void updateControlsState() override { ++controlsUpdates; }
};

class TestToolbar : public CommonToolbar {
public:
    using CommonToolbar::CommonToolbar;
    int paints = 0;
    QWidget* buttonsParentWidget() override { return this; }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // Qt may merge several update requests into one paint event, so counts compare well only
        // after the event loop has run.
        ++paints;
        CommonToolbar::paintEvent(e);
    }
};

class TestPage : public CommonEditorPage {
public:
    explicit TestPage(QWidget* parent, bool withAdvancedPanel = false) : CommonEditorPage(parent)
    {
        sidePanel = new TestSidePanel(this);
        if (withAdvancedPanel)
            advancedSidePanel = new TestSidePanel(this);
        toolbar = new TestToolbar(this);
    }
    int resizesFinished = 0;
    void onResizeFinished() override { ++resizesFinished; }
};

class TestWindow : public BaseFiltrationTaskEditorForm {
public:
    explicit TestWindow(DVTask* task, bool withAdvancedPanel = false, bool withNavigator = true) : BaseFiltrationTaskEditorForm(nullptr, task)
    {
        auto* central = new QWidget(this);
        auto* layout = new QVBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new TestPage(central, withAdvancedPanel);
        layout->addWidget(page);
        setCentralWidget(central);
        resize(900, 640);
        page->attachToEditorForm(this);
        if (withNavigator) {
            navigatorSidePanel = new NavigatorSidePanel(this);
            navigatorSidePanel->attachToZoomView(page->mainZoomView);
        }
    }

    QString windowTitleText() override { return QStringLiteral("Dovrin"); }
    void setTitleInfo(const QString& text, int value) override { titleInfos << QString("%1/%2").arg(text).arg(value); }
    int currentViewIndex() override { return viewIndex; }
    // Stores the index and counts the call even when the index stays the same. No page is switched
    // and no signal is emitted. A test that assigns viewIndex directly leaves the count alone.
    void setCurrentViewIndex(int index) override
    {
        viewIndex = index;
        ++viewIndexSets;
    }
    bool isCurrentPage(QWidget* widget) const override { return widget == page; }
    ZoomView* currentZoomView() override { return page->mainZoomView; }
    bool isTaskPanelVisible() const override { return taskPanelVisible; }
    void toggleTaskPanel() override { ++taskPanelToggles; }
    void toggleNavigator() override { ++navigatorToggles; }
    void onNavigatorPositionChangedFromMenu() override {}
    void onNavigatorPositionChangedFromNavigator() override {}

    // Exposes the protected filter to the tests.
    bool filter(QObject* watched, QEvent* event) { return eventFilter(watched, event); }

    TestPage* page = nullptr;
    int viewIndex = 0;
    int viewIndexSets = 0;
    int taskPanelToggles = 0;
    int navigatorToggles = 0;
    bool taskPanelVisible = false;
    QStringList titleInfos;
};

// Gives the task's source image pixels of the given size and kind.
inline void GiveSource(DVTask& task, int w, int h, ImageBitDepth depth = BitDepth8, bool grey = false)
{
    // ASSERT_TRUE needs a void function and leaves only this helper, so after a failed Allocate
    // the calling test still goes on. Pixel values are not written here; a test that depends on
    // them fills the planes afterwards.
    Dovrin::ImageIO* src = task.source();
    ASSERT_TRUE(src->Allocate(w, h, depth, grey, false, false));
}
