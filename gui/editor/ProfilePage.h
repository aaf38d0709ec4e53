#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QRect>
#include <QString>

#include "editor/CommonEditorPage.h"
#include "tasks/ProfileAreaInfo.h"

class FilterEngine;
class Image;
class NoiseProfile;
class ProfilePageView;
class QAction;
class QThread;

// The second workflow tab ("Device Noise Profile"): gives the edited task a
// device noise profile for its source image and refines it. The user draws
// the area to analyse on the view; Auto Profile finds one itself. Building,
// fine-tuning and Smart Profile run as jobs of the task's engine thread; the
// uniform-area search runs in a thread of its own under the wait cursor.
class ProfilePage : public CommonEditorPage {
    Q_OBJECT
public:
    // The profile page's area limits: fine-tuning, building, recommended.
    static constexpr int FineTuneMinSide = 16;
    static constexpr int BuildMinSide = 32;
    static constexpr int RecommendedSide = 128;
    static constexpr int AutoSearchMinSide = 128;

    explicit ProfilePage(QWidget* parent = nullptr);
    ~ProfilePage() override;

    ZoomView* createZoomView(char isMain) override;
    using CommonEditorPage::setViewerMode;
    void attachToEditorForm(BaseFiltrationTaskEditorForm* form) override;

    // The page's primary view (null before attaching).
    ProfilePageView* view() const;
    // Whether the view has a selection whose both sides reach `side`.
    bool hasSelectionOf(int side) const;
    // Whether the view has no selection or one whose both sides reach `side`.
    bool noSelectionOrAtLeast(int side) const;
    // The brightness bin of the selected area in colour plane 0..2, -1
    // without a selection.
    int selectedBin(int plane) const { return plane >= 0 && plane < 3 ? bins[plane] : -1; }

    void autoProfile(bool calibrationTarget);
    void buildProfileFromSelection();
    void loadProfileFile(const QString& path, bool matched);
    void updateSelectionHint();

    // The main menu's "&Profile" action with this text, null without one.
    QAction* menuAction(const QString& text) const;
    // Whether an area search runs (the page refuses new commands meanwhile).
    bool isAreaSearchRunning() const { return searchThread != nullptr; }

    ProfileAreaInfo areaInfo;
    QElapsedTimer jobTimer;

signals:
    void eqMeasurementsChanged();
    // The area search ended (whatever its outcome) and its result was acted on.
    void areaSearchFinished();

public slots:
    void autoBuildProfile();
    void autoBuildProfileWithCalibrationTarget();
    void loadProfile();
    void loadProfile(const QString& file);
    void saveProfile();
    void autoMatchProfile();
    void newProfile();
    void smartProfile();
    void autoFineTune();
    void showProfileViewer();
    void fineTune();
    void autoComplete();
    void undoLastMeasurement();
    void resetEqualizer();
    void updateEXIFByProfile();
    void saveProfileEXIFToFile(bool fixedName);

protected slots:
    void onTaskChanged(DVTask* oldTask, DVTask* newTask) override;
    void onEditorModeChanged() override;
    void updateMenuItemsState() override;
    void setViewerMode(int mode, int layout, Bool force) override;

private slots:
    void onSelectionChanged(Bool inProgress);
    void onSelectionRightClicked();
    void loadDefaultProfileOnSetSrcImage();
    void onAfterTaskChanged() override;
    void onFinishedBuildProfile(DVTask* task, Bool success);
    void onFinishedAutoFineTune(DVTask* task, Bool success);
    void onFinishedFineTune(DVTask* task, Bool success);
    void onFinishedPrepareProfileInBG(DVTask* task);
    void onProfileChanged();
    void onFinishedSmartProfile(DVTask* task, Bool success);
    void onTaskProgressUpdated();
    void onOptionsChanged();
    void updateProgressIcon();
    void onAreaSearchDone();

protected:
    // The uniform-area search: 0 found, 1 none, 2 only a small area, 3 no
    // large uniform area; `area` gets the found rectangle. Runs in the search
    // thread on an engine of its own; tests replace it.
    virtual int findUniformArea(FilterEngine& engine, const Image& source, bool calibrationTarget, QRect& area);

private:
    DVTask* currentTask() const;
    bool hasSource() const;
    bool hasProfileData() const;
    bool isAdvancedMode() const;
    void takeBackProfilingArea(DVTask* task);
    void finishJob(const QString& tag);
    void connectMenuActions();
    void setMenuActionVisible(QAction* action, bool visible);
    void updateExtraViewsSelection();
    void cancelAreaSearch();
    void disposeAreaSearch();
    QString lastProfileFolder() const;

    int bins[3] = {-1, -1, -1};
    QHash<QString, QAction*> menuActions;

    // The running area search and what it reports back.
    QThread* searchThread = nullptr;
    bool searchCalibrationTarget = false;
    int searchResult = 1;
    QRect searchArea;
    DVTask* searchTask = nullptr;
    FilterEngine* searchEngine = nullptr;
    NoiseProfile* searchProfile = nullptr;
    bool searchCancelled = false;
};
