#pragma once

#include "editor/CommonSidePanel.h"
#include "editor/Ui_profilePageSimpleSidePanel.h"
#include "widgets/Bool.h"

class ProfilePage;
class QMouseEvent;

// The profile page's side panel in the standard editor mode: the current
// profile (file, device name and mode, quality, how well it matches the
// image) with buttons to open, save and view it and a menu of the profile
// folder.
class ProfilePageSimpleSidePanel : public CommonSidePanel, public Ui_profilePageSimpleSidePanel {
    Q_OBJECT
public:
    explicit ProfilePageSimpleSidePanel(QWidget* parent = nullptr);

    void connectToEditorForm() override;
    ProfilePage* profilePage() const;

    // Sets or clears the match label's highlight (yellow behind black).
    static void SetLabelHighlighted(QLabel* label, bool on);

public slots:
    void onTaskChanged(DVTask* oldTask, DVTask* newTask) override;
    void onAfterTaskChanged() override;
    void updateControlsState() override;
    virtual void onSrcImageChanged();
    virtual void onProfileChanged(DVTask* task, Bool dataChanged, Bool nameChanged, Bool loadedFromFile,
                                  Bool changedFlagChanged, Bool deviceNameModeChanged);

private slots:
    void onDeviceModeTextChanged();
    void onDeviceNameTextEdited();
    void onProfileEditBeforeShowMenu(QString& folder);
    void onDeviceNameAndModeCaptionLabelDblClicked(QMouseEvent* event);
    void onStylistStyleChanged();

protected:
    void updateMatchDisplay();
    bool hasProfileData() const;

    QString matchToolTip;
    bool updating = false;
};
