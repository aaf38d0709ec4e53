#pragma once
// The filter settings page inside a minimal window, a responder that also
// answers the file choosers, and a task with a noisy source and a profile.

#include <QApplication>
#include <QSignalSpy>
#include <QStringList>
#include <QVBoxLayout>

#include "EditorTestKit.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/MainMenu.h"
#include "widgets/ActionEx.h"
#include "editor/PreviewPage.h"
#include "editor/PreviewPageAdvancedSidePanel.h"
#include "editor/PreviewPageSimpleSidePanel.h"
#include "editor/PreviewPageToolbar.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"
#include "support/RecordingModalResponder.h"
#include "tasks/DVPreview.h"
#include "widgets/PreviewPageView.h"

// Answers the open and save choosers from queues (then empty: cancelled)
// and records what they were asked.
class FileDialogResponder : public RecordingModalResponder {
public:
    QStringList openAnswers;
    QStringList saveAnswers;
    QStringList openRequests;  // caption | start folder | filter
    QStringList saveRequests;  // caption | start path | filter
    QList<QStringList> buttonTexts;  // per box: the Yes and No buttons' texts

    int runMessageBox(QMessageBox& box) override
    {
        QStringList texts;
        for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No})
            if (QAbstractButton* button = box.button(b))
                texts << button->text();
        buttonTexts << texts;
        return RecordingModalResponder::runMessageBox(box);
    }

    QString getOpenFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) override
    {
        openRequests << caption + "|" + dir + "|" + filter;
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    QString getSaveFileName(QWidget*, const QString& caption, const QString& path, const QString& filter, QString*,
                            QFileDialog::Options) override
    {
        saveRequests << caption + "|" + path + "|" + filter;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
};

class FilterTestWindow : public BaseFiltrationTaskEditorForm {
public:
    explicit FilterTestWindow(DVTask* initialTask, int mode = 1, bool withMenu = false)
        : BaseFiltrationTaskEditorForm(nullptr, nullptr)
    {
        editorMode = mode;
        if (withMenu) {
            auto* menu = new MainMenu(this);
            menu->fillActions();
            setMenuBar(menu);
            mainMenu = menu;
        }
        auto* central = new QWidget(this);
        auto* layout = new QVBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new PreviewPage(central);
        layout->addWidget(page);
        setCentralWidget(central);
        resize(900, 700);
        page->attachToEditorForm(this);
        if (initialTask)
            setTask(initialTask);
    }

    QString windowTitleText() override { return QStringLiteral("Dovrin"); }
    void setTitleInfo(const QString& text, int value) override
    {
        if (!text.isEmpty())
            titleInfos << QString("%1/%2").arg(text).arg(value);
    }
    int currentViewIndex() override { return viewIndex; }
    void setCurrentViewIndex(int index) override
    {
        viewIndex = index;
        emit currentViewIndexChanged();
    }
    bool isCurrentPage(QWidget* widget) const override { return viewIndex == 2 && widget == page; }
    ZoomView* currentZoomView() override { return page->mainZoomView; }
    bool isTaskPanelVisible() const override { return false; }
    void toggleTaskPanel() override {}
    void toggleNavigator() override {}
    void onNavigatorPositionChangedFromMenu() override {}
    void onNavigatorPositionChangedFromNavigator() override {}

    PreviewPageAdvancedSidePanel* advanced() const
    {
        return static_cast<PreviewPageAdvancedSidePanel*>(page->advancedSidePanel);
    }
    PreviewPageSimpleSidePanel* standard() const { return static_cast<PreviewPageSimpleSidePanel*>(page->sidePanel); }
    PreviewPageToolbar* pageToolbar() const { return static_cast<PreviewPageToolbar*>(page->toolbar); }

    PreviewPage* page = nullptr;
    int viewIndex = 2;
    QStringList titleInfos;
};

// A noisy colour (or grey) source of the given size and a profile that
// holds data, without building one.
inline void GiveNoisySourceAndProfile(DVTask& task, int w, int h, bool grey = false, bool profile = true)
{
    Dovrin::ImageIO* src = task.source();
    if (grey) {
        src->Allocate(w, h, BitDepth8, true, false, false);
        for (int64_t i = 0; i < int64_t(w) * h; ++i)
            src->plane[0][i] = uint8_t(100 + (i * 7919) % 23);
        src->UpdateFingerprint();
    } else {
        FillNoisy(*src, w, h, 10.0, 5);
    }
    if (profile)
        task.profile()->hasProfile = 1;
    // A task switch brings back the task's page; these tasks live on this one.
    task.editorPage = 2;
}

// Waits until the window is not being resized, no preview job runs and
// the finish handling (and any restart it caused) is done.
inline bool WaitPreviewIdle(PreviewPage* page, int timeoutMs = 60000)
{
    for (int calm = 0; calm < 3;) {
        if (!WaitUntil([&] { return !page->resizing && page->preview->isIdle(); }, timeoutMs))
            return false;
        QCoreApplication::processEvents();
        calm = page->resizing || !page->preview->isIdle() ? 0 : calm + 1;
    }
    return true;
}
