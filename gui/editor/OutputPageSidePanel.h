#pragma once

#include "editor/CommonSidePanel.h"
#include "editor/Ui_outputPageSidePanel.h"

// The output page's side panel: the output file with its changed mark, the
// output bit depth and the task's output status.
class OutputPageSidePanel : public CommonSidePanel, public Ui_outputPageSidePanel {
    Q_OBJECT
public:
    explicit OutputPageSidePanel(QWidget* parent = nullptr);

    void connectToEditorForm() override;

public slots:
    void updateControlsState() override;

protected slots:
    void onTaskChanged(DVTask* oldTask, DVTask* newTask) override;
    void onAfterTaskChanged() override;

private slots:
    void onSrcImageChanged();
    void onOutputImageBitdepthComboCurrentIndexChanged(int index);
    void updateDstFileNameAndChangedFlag();
    void taskStatusUpdated();

private:
    bool updating = false;
};
