#pragma once

#include "editor/ProfilePageSimpleSidePanel.h"
#include "widgets/EqualizerWidget.h"

struct EqPoint;
class ProfilePageAdvancedSidePanelLowerPart;
class QAction;
class QActionGroup;
class QToolButton;

// The profile page's side panel in the advanced editor mode: the standard
// panel with the fine-tuning equalizer added below, an editable graph of the
// profile's fine-tuning factors per colour channel and brightness bin.
class ProfilePageAdvancedSidePanel : public ProfilePageSimpleSidePanel {
    Q_OBJECT
public:
    explicit ProfilePageAdvancedSidePanel(QWidget* parent = nullptr);

    void connectToEditorForm() override;
    bool isSrcImageGrayscale() const;
    // The marker colours and half-size of one point from its profile record.
    void updatePointColors(int series, int index, const EqPoint& point);
    // The markers' half-size by the primary series and the selected area.
    int pointHalfSize(int series, int index) const;

    ProfilePageAdvancedSidePanelLowerPart* lowerPart = nullptr;
    QList<QToolButton*> channelButtons;
    QList<QAction*> channelActions;
    QActionGroup* channelActionGroup = nullptr;
    int lowerPartIndex = -1;
    bool lowerPartSpacing = false;

public slots:
    void updateControlsState() override;
    void onSrcImageChanged() override;
    void onProfileChanged(DVTask* task, Bool dataChanged, Bool nameChanged, Bool loadedFromFile,
                          Bool changedFlagChanged, Bool deviceNameModeChanged) override;

private slots:
    void setEqPrimarySeries(int seriesIndex);
    void onEqValueChanged(int seriesIndex, int index, double oldValue, double newValue, bool changeInProgress);
    void onEqMeasurementsChanged();
    void onStylistStyleChanged();

private:
    EqualizerWidget* equalizer() const;
    void applyVisualParams();
    void updateAllHalfSizes();
};
