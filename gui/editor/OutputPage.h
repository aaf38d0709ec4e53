#pragma once

#include "core/image/ImageBitDepth.h"
#include "core/threads/Timer.h"
#include "editor/CommonEditorPage.h"

#include <memory>

class DVAutoApply;
class Image;
class OutputPageView;
class QEvent;

// The fourth workflow page ("Output Image"). While it is the current page
// of the editor it has the whole source image of the task filtered whenever
// the settings, the source, the profile or the output bit depth change, shows
// the progress and then the result, and saves, copies and sets the output
// bit depth. It never starts an engine job itself: its DVAutoApply does,
// in the task's engine thread, and a queue run of the task is waited for.
class OutputPage : public CommonEditorPage {
    Q_OBJECT
public:
    explicit OutputPage(QWidget* parent = nullptr);
    ~OutputPage() override;

    bool event(QEvent* e) override;
    ZoomView* createZoomView(char isMain) override;
    int lastViewerMode() override;
    void attachToEditorForm(BaseFiltrationTaskEditorForm* form) override;
    bool canCopy() override;

    DVAutoApply* autoApplier() const { return autoApply; }
    OutputPageView* view() const { return outputView; }

private slots:
    void onTaskProgressUpdated();
    void onReadyToStartApply();
    void onFinishApply(Bool success, Bool byQueue);
    void onDstImageChanged();
    void onSrcImageChanging(Bool& allow);
    void onBeforeSrcImageChanged();
    void onProfileChanged(DVTask* task, Bool dataChanged, Bool nameChanged, Bool loaded, Bool modifiedChanged,
                          Bool descriptionChanged);
    void onPresetChanged(DVTask* task, Bool dataChanged, Bool nameChanged, Bool modifiedChanged);
    void onEditorFormClosed();
    void onCurrentViewIndexChanged();
    void onQueueEditorCurrentTabChanged(int index);
    void zoomViewContextMenuRequested(const QPoint& pos);
    void updateProgressIcon();

protected slots:
    void onTaskChanged(DVTask* oldTask, DVTask* newTask) override;
    void onAfterTaskChanged() override;
    void updateMenuItemsState() override;
    void onSrcImageChanged() override;

public slots:
    void copy() override;
    void saveOutputImage();
    void setDstBD(ImageBitDepth depth);
    void setViewerMode(int mode, int layout, Bool force) override;

private:
    DVTask* currentTask() const;
    void connectTask(DVTask* task);
    void disconnectTask(DVTask* task);

    Timer applyTimer;
    // The result as the view shows it: the page's own copy, so that the
    // view never reads an image the engine thread may replace or free.
    std::unique_ptr<Image> shownResult;
    DVAutoApply* autoApply = nullptr;
    OutputPageView* outputView = nullptr;
    bool closing = false;
    static int reapplyEventType;
};
