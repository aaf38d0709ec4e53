#pragma once

#include "core/threads/Timer.h"
#include "editor/CommonEditorPage.h"
#include "widgets/Bool.h"

#include <QList>

class DVPreview;
class Image;
class PreviewPageView;
class QAction;
class QTimer;

// The "Noise Filter Settings" page: the source image with a preview
// rectangle inside which the current filter settings are applied while the
// user edits them. The preview runs in DVPreview's engine thread; a result
// is shown only when the source, the rectangle and the frequency channel it
// was started for still hold. The page also owns the filter preset commands
// (load, save, the three resets) and enables the Filter menu's preset items.
class PreviewPage : public CommonEditorPage {
    Q_OBJECT
public:
    explicit PreviewPage(QWidget* parent = nullptr);
    ~PreviewPage() override;

    ZoomView* createZoomView(char isMain) override;
    void onResizeFinished() override;
    bool isBGCalculationInProgress() override;
    void attachToEditorForm(BaseFiltrationTaskEditorForm* form) override;

    // The task has an allocated source image and a profile with data.
    bool canPreview() const;
    // The main menu's five Filter actions the page serves ("Reset &Noise
    // Filter Settings", "Reset Sha&rpening Settings", "Reset All &Filter
    // Settings", "&Load Filter Preset...", "&Save Filter Preset..."); none
    // without a main menu.
    QList<QAction*> filterMenuActions() const;

    PreviewPageView* previewView = nullptr;
    DVPreview* preview = nullptr;
    Image* previewImage = nullptr;
    Image* previewFreqImage = nullptr;
    Timer previewStopwatch;
    QTimer* progressTimer = nullptr;
    bool previewPending = false;
    bool destroying = false;

signals:
    void autoPreviewEnabledToggled(bool on);

public slots:
    void onTaskChanged(DVTask* oldTask, DVTask* newTask) override;
    void updateMenuItemsState() override;
    void onSrcImageChanged() override;
    void setAutoPreviewEnabled(bool on);
    void resetFilter();
    void resetFilterSettings();
    void resetSharpeningSettings();
    void loadPreset();
    void loadPreset(const QString& fileName);
    void savePreset();

private slots:
    void onPresetChanged(DVTask* task, Bool dataChanged, Bool nameChanged, Bool changedFlagChanged);
    void onFinishFilterPreview(Bool ok);
    void onPreviewProgressTimerTimeout();
    void onPreviewRectChanged();
    void onReadyToStartPreview();
    void onCurrentViewIndexChanged();
    void onApplyFilterStarted();
    void onApplyFilterFinished(DVTask* task, Bool ok);
    void onProfileChanged(DVTask* task, Bool dataChanged, Bool, Bool, Bool, Bool);
    void onFreqImageChannelChanged(DVTask* task);

private:
    DVTask* currentTask() const;
    void updatePreviewRect();
    void connectMenuActions();
    void connectTask(DVTask* task);
};
