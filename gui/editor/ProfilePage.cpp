/*
 * Carries out the noise profile commands of an editor window and keeps its view, menu, hint and
 * title in step with them. A finished selection fills `areaInfo` and `bins`, which the hint and
 * the listeners of eqMeasurementsChanged use. Most longer jobs are started on the DVTask and
 * report back through its finished signals to finishJob. The search for a uniform area is
 * different: it runs in a thread owned by the page, with its own engine and profile, and must end
 * before the source it reads goes away. attachToEditorForm comes before everything else.
 */
#include "editor/ProfilePage.h"

#include <QAction>
#include <QApplication>

#include <algorithm>
#include <climits>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QThread>

#include "shell/AppGlobals.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DovrinOptions.h"
#include "shell/MainMenu.h"
#include "shell/PathFunctions.h"
#include "shell/PreferencesPlaces.h"
#include "core/exif/ExifSummary.h"
#include "core/imagefiles/ImageIO.h"
#include "core/text/PresetProfileMessages.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/ProfilePageAdvancedSidePanel.h"
#include "editor/ProfilePageSimpleSidePanel.h"
#include "editor/ProfilePageToolbar.h"
#include "editor/ProfileViewerDialog.h"
#include "noise/profile/EqualizerOps.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/match/ProfileMatchErrorText.h"
#include "noise/match/ProfileMatcher.h"
#include "tasks/DVTask.h"
#include "tasks/JobOptions.h"
#include "widgets/ActionEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalResponder.h"
#include "widgets/ProfilePageView.h"

namespace {

// The selection pens by size: (limit, pen style, pen width, pen colour,
// frame colour) for the main view.
struct LimitRow {
    // Serves as both the width and the height of the limit.
    int side;
    Qt::PenStyle style;
    int width;
    QRgb pen;
    QRgb frame;
};
// Sorted by growing side; createZoomView adds the rows to the view in this order.
const LimitRow kLimits[] = {
    {15, Qt::DashLine, 1, qRgb(255, 15, 15), qRgb(128, 0, 0)},
    {31, Qt::SolidLine, 1, qRgb(255, 208, 15), qRgb(100, 97, 2)},
    {63, Qt::SolidLine, 2, qRgb(255, 208, 15), qRgb(100, 97, 2)},
    {127, Qt::SolidLine, 4, qRgb(15, 192, 15), qRgb(0, 94, 0)},
    {256, Qt::SolidLine, 6, qRgb(15, 192, 15), qRgb(0, 94, 0)},
};

// The "&Profile" menu's entries the page serves, by their menu text.
const char* const kNewText = QT_TRANSLATE_NOOP("MainMenu", "&New");
const char* const kLoadText = QT_TRANSLATE_NOOP("MainMenu", "&Load Profile...");
const char* const kMatchText = QT_TRANSLATE_NOOP("MainMenu", "Auto &Match");
const char* const kSaveText = QT_TRANSLATE_NOOP("MainMenu", "&Save As...");
const char* const kAutoImageText = QT_TRANSLATE_NOOP("MainMenu", "Auto Profile with Regular &Image");
const char* const kAutoTargetText = QT_TRANSLATE_NOOP("MainMenu", "Auto Profile with Calibration &Target");
const char* const kSmartText = QT_TRANSLATE_NOOP("MainMenu", "Smart Profile");
const char* const kZediText = QT_TRANSLATE_NOOP("MainMenu", "&Zedi Rere-Vaza");
const char* const kFineTuneText = QT_TRANSLATE_NOOP("MainMenu", "&Fine-Tune Using Selected Area");
const char* const kUndoText = QT_TRANSLATE_NOOP("MainMenu", "&Undo Last Fine-Tuning");
const char* const kCompleteText = QT_TRANSLATE_NOOP("MainMenu", "Auto Com&plete");
const char* const kResetText = QT_TRANSLATE_NOOP("MainMenu", "&Reset Fine-Tuning Results");
const char* const kViewerText = QT_TRANSLATE_NOOP("MainMenu", "Profile &Viewer...");

// The translated text is the key into `menuActions`, so it has to equal the action's text to the
// letter, ampersand and dots included. A text that differs finds no action, and the command is
// then silently left unconnected.
QString MenuText(const char* text) { return QCoreApplication::translate("MainMenu", text); }

QString NativePath(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

ProfilePage::ProfilePage(QWidget* parent) : CommonEditorPage(parent)
{
    setObjectName(QStringLiteral("profilePage"));
}

ProfilePage::~ProfilePage()
{
    // Does not go through cancelAreaSearch, which would update the form and emit
    // areaSearchFinished from a page that is being destroyed. The thread writes to members of the
    // page, so it has to be over before they go.
    if (searchThread) {
        searchEngine->Cancel();
        disposeAreaSearch();
    }
}

// The unchecked cast relies on createZoomView, which makes nothing but ProfilePageView objects.
ProfilePageView* ProfilePage::view() const { return static_cast<ProfilePageView*>(mainZoomView); }

DVTask* ProfilePage::currentTask() const { return editorForm ? editorForm->task : nullptr; }

bool ProfilePage::hasSource() const
{
    DVTask* task = currentTask();
    return task && task->source() && task->source()->HoldsPixels();
}

bool ProfilePage::hasProfileData() const
{
    DVTask* task = currentTask();
    return task && task->profile()->hasProfile != 0;
}

bool ProfilePage::isAdvancedMode() const { return editorForm && editorForm->editorMode == 1; }

bool ProfilePage::hasSelectionOf(int side) const
{
    const ProfilePageView* v = view();
    if (!v || !v->hasSelection())
        return false;
    const QRect r = v->selectionRect();
    // Both sides have to reach the limit: a selection of 200 by 20 fails for a side of 31.
    return r.width() >= side && r.height() >= side;
}

bool ProfilePage::noSelectionOrAtLeast(int side) const
{
    const ProfilePageView* v = view();
    // Having no selection is fine for Auto Profile, which then searches for an area itself; a
    // selection that is too small is not.
    return !v || !v->hasSelection() || hasSelectionOf(side);
}

ZoomView* ProfilePage::createZoomView(char isMain)
{
    auto* v = new ProfilePageView(this);
    for (const LimitRow& row : kLimits) {
        ZoomSelectView::SizeLimit limit;
        limit.width = row.side;
        limit.height = row.side;
        limit.penStyle = row.style;
        limit.penWidth = row.width;
        limit.drawFrame = true;
        // The extra views draw each size in the same greys, so the colours that tell sizes apart
        // appear on the main view alone. Pen style and width still differ by size there.
        limit.penColor = isMain ? QColor(row.pen) : QColor(192, 192, 192);
        limit.frameColor = isMain ? QColor(row.frame) : QColor(64, 64, 64);
        v->addSizeLimit(limit);
    }
    v->setAutoSelectionColor(isMain ? QColor(15, 15, 255) : QColor(192, 192, 192));
    v->setAutoSelectionFrameColor(isMain ? QColor(15, 15, 128) : QColor(64, 64, 64));
    return v;
}

void ProfilePage::attachToEditorForm(BaseFiltrationTaskEditorForm* form)
{
    // A page is attached once; a second call would create the toolbar and panels again and double
    // the connections.
    if (editorForm || !form)
        return;
    toolbar = new ProfilePageToolbar(this);
    sidePanel = new ProfilePageSimpleSidePanel(this);
    advancedSidePanel = new ProfilePageAdvancedSidePanel(this);
    CommonEditorPage::attachToEditorForm(form);

    // view() is usable from here on, after the base class has attached the page.
    connect(view(), &ZoomView::selectionChanged, this, &ProfilePage::onSelectionChanged);
    connect(view(), &ZoomSelectView::selectionRightClicked, this, &ProfilePage::onSelectionRightClicked);
    connect(form, &BaseFiltrationTaskEditorForm::srcImageChanged, this,
            &ProfilePage::loadDefaultProfileOnSetSrcImage);
    connect(form, &BaseFiltrationTaskEditorForm::optionsChanged, this, &ProfilePage::onOptionsChanged);
    connect(form, &BaseFiltrationTaskEditorForm::taskChangedEmittedByQueue, this, &ProfilePage::updateProgressIcon);
    // The source image is about to go: a running search reads it.
    connect(form, &BaseFiltrationTaskEditorForm::beforeSrcImageChanged, this, &ProfilePage::cancelAreaSearch);
    connectMenuActions();
    // Brings the extra views in line with the present layout and mode, which otherwise happens
    // only in setViewerMode.
    updateExtraViewsSelection();
}

// The "&Profile" menu of the window's main menu; its actions are told apart
// from the task actions of the same texts by that menu. A window without a
// main menu may still offer a menu of that object name.
void ProfilePage::connectMenuActions()
{
    // Starts from an empty map, so that no action of an earlier menu is left in it.
    menuActions.clear();
    QMenu* menu = nullptr;
    if (editorForm && editorForm->mainMenu)
        menu = editorForm->mainMenu->profileMenu;
    else if (editorForm)
        menu = editorForm->findChild<QMenu*>(QStringLiteral("profileMenu"));
    if (!menu)
        return;
    // Separators and other plain actions are passed over. Should two entries share a text, the
    // later one takes the place of the earlier.
    for (QAction* a : menu->actions())
        if (qobject_cast<ActionEx*>(a))
            menuActions.insert(a->text(), a);
    struct Entry {
        const char* text;
        void (ProfilePage::*slot)();
    };
    const Entry entries[] = {
        {kNewText, &ProfilePage::newProfile},
        {kLoadText, qOverload<>(&ProfilePage::loadProfile)},
        {kMatchText, &ProfilePage::autoMatchProfile},
        {kSaveText, &ProfilePage::saveProfile},
        {kAutoImageText, &ProfilePage::autoBuildProfile},
        {kAutoTargetText, &ProfilePage::autoBuildProfileWithCalibrationTarget},
        {kSmartText, &ProfilePage::smartProfile},
        {kZediText, &ProfilePage::autoFineTune},
        {kFineTuneText, &ProfilePage::fineTune},
        {kUndoText, &ProfilePage::undoLastMeasurement},
        {kCompleteText, &ProfilePage::autoComplete},
        {kResetText, &ProfilePage::resetEqualizer},
        {kViewerText, &ProfilePage::showProfileViewer},
    };
    // An entry that the menu does not have is skipped. The slots take no argument, so the signal's
    // `checked` value is dropped.
    for (const Entry& e : entries)
        if (QAction* a = menuAction(MenuText(e.text)))
            connect(a, &QAction::triggered, this, e.slot);
}

QAction* ProfilePage::menuAction(const QString& text) const { return menuActions.value(text, nullptr); }

// Hides an entry together with its shortcut, so that a hidden command cannot
// be reached by its key either; showing it gives the key back.
void ProfilePage::setMenuActionVisible(QAction* action, bool visible)
{
    if (!action)
        return;
    if (MainMenu* mainMenu = editorForm ? editorForm->mainMenu : nullptr) {
        // While the menu itself is hidden (the queue tab is current) its keys
        // stay with the menu; showing the menu gives them back.
        if (visible && mainMenu->profileMenu && !mainMenu->profileMenu->menuAction()->isVisible())
            action->setVisible(true);
        else
            mainMenu->setActionEnabled(action, visible);
        return;
    }
    // The shortcut is kept as a property on the action itself, so it needs no table that would
    // have to follow the action's lifetime.
    static const char* const kParked = "dovrinParkedShortcut";
    if (visible) {
        const QVariant parked = action->property(kParked);
        // Nothing is parked when the action was not hidden before; its shortcut is then left as it
        // is. Setting an invalid QVariant removes the property, so a key is given back once.
        if (parked.isValid()) {
            action->setShortcut(parked.value<QKeySequence>());
            action->setProperty(kParked, QVariant());
        }
    } else if (!action->shortcut().isEmpty()) {
        // Reached only with a shortcut present. Hiding an action twice therefore does not
        // overwrite the parked key with an empty one.
        action->setProperty(kParked, QVariant::fromValue(action->shortcut()));
        action->setShortcut(QKeySequence());
    }
    action->setVisible(visible);
}

// ---- task and view notifications --------------------------------------

void ProfilePage::onTaskChanged(DVTask* oldTask, DVTask* newTask)
{
    CommonEditorPage::onTaskChanged(oldTask, newTask);
    // The search reads the old task's source, so it is stopped and waited for before anything else
    // is done with the tasks.
    cancelAreaSearch();
    if (oldTask) {
        // Drops everything this page had connected to the old task, so a signal added below needs
        // no matching line here.
        disconnect(oldTask, nullptr, this, nullptr);
        ProfilePageView* v = view();
        // The selection is left with the old task, and takeBackProfilingArea restores it when that
        // task is shown again, including whether it was made automatically.
        if (v && v->hasSelection() && oldTask->source() && oldTask->source()->HoldsPixels())
            oldTask->SetProfilingArea(v->selectionRect(), v->isAutoSelection());
    }
    if (newTask) {
        connect(newTask, &DVTask::finishedBuildProfile, this, &ProfilePage::onFinishedBuildProfile);
        connect(newTask, &DVTask::finishedAutoFineTune, this, &ProfilePage::onFinishedAutoFineTune);
        connect(newTask, &DVTask::finishedFineTune, this, &ProfilePage::onFinishedFineTune);
        connect(newTask, &DVTask::finishedPrepareProfileInBG, this, &ProfilePage::onFinishedPrepareProfileInBG);
        connect(newTask, &DVTask::taskProgressUpdated, this, &ProfilePage::onTaskProgressUpdated);
        connect(newTask, &DVTask::profileChanged, this, &ProfilePage::onProfileChanged);
        connect(newTask, &DVTask::finishedSmartProfile, this, &ProfilePage::onFinishedSmartProfile);
    }
}

void ProfilePage::onAfterTaskChanged()
{
    CommonEditorPage::onAfterTaskChanged();
    // Runs after the base class has finished the change, so that the area is set on a view that
    // already belongs to the new task.
    takeBackProfilingArea(currentTask());
}

void ProfilePage::takeBackProfilingArea(DVTask* task)
{
    if (!task || !view())
        return;
    QRect rect;
    bool automatic = false;
    // A task without a stored area gives false, and the view's selection is then left alone.
    if (task->TakeProfilingArea(rect, automatic))
        view()->setSelection(rect, automatic);
}

void ProfilePage::onSelectionChanged(Bool inProgress)
{
    ProfilePageView* v = view();
    // While the user is still dragging, only the hint is hidden; the area is measured once, when
    // the drag ends.
    if (inProgress) {
        if (v)
            v->hideHint();
        return;
    }
    DVTask* task = currentTask();
    if (v && v->hasSelection() && task && hasSource()) {
        // Has to come first: the means, the bins and the hint are all taken from what this call
        // gathers.
        areaInfo.update(v->selectionRect(), task);
        float means[3] = {0, 0, 0};
        // If the area holds no pixels the means stay 0, and the bins are those of black.
        if (areaInfo.areaImage->HoldsPixels())
            areaInfo.areaImage->Mean(means[0], means[1], means[2]);
        for (int p = 0; p < 3; ++p)
            bins[p] = int(BrightnessBin(means[p]));
        // Emitted once all three bins are set, so that no listener sees a mixture of old and new
        // ones.
        emit eqMeasurementsChanged();
        updateSelectionHint();
    } else {
        areaInfo.clear();
        // -1 marks the absence of a measurement, as 0 could be a real bin.
        for (int& b : bins)
            b = -1;
        emit eqMeasurementsChanged();
        if (v)
            v->hideHint();
    }
    // Several commands depend on the size of the selection, so the controls are refreshed in both
    // cases.
    if (editorForm)
        editorForm->updateControlsState();
}

void ProfilePage::onSelectionRightClicked()
{
    QMenu menu(this);
    // Fine-tuning is offered in Advanced mode only, in line with the main menu, where
    // updateMenuItemsState hides it otherwise.
    if (isAdvancedMode()) {
        QAction* tune = menu.addAction(tr("&Fine-Tune Using Selected Area"));
        tune->setEnabled(hasProfileData() && hasSelectionOf(FineTuneMinSide));
        connect(tune, &QAction::triggered, this, &ProfilePage::fineTune);
    }
    QAction* build = menu.addAction(tr("&Auto Profile Using Selected Area"));
    build->setEnabled(hasSelectionOf(BuildMinSide));
    // With a selection present, autoBuildProfile goes straight to building from it and starts no
    // search.
    connect(build, &QAction::triggered, this, &ProfilePage::autoBuildProfile);
    ModalResponder::current().runPopupMenu(menu, QCursor::pos());
}

void ProfilePage::onEditorModeChanged()
{
    // The hint names the channels in Advanced mode and only describes the problem in Standard
    // mode, so its text depends on the mode.
    updateSelectionHint();
    CommonEditorPage::onEditorModeChanged();
}

void ProfilePage::onOptionsChanged() { updateSelectionHint(); }

void ProfilePage::onProfileChanged()
{
    if (editorForm)
        editorForm->updateControlsState();
}

void ProfilePage::setViewerMode(int mode, int layout, Bool force)
{
    CommonEditorPage::setViewerMode(mode, layout, force);
    updateExtraViewsSelection();
}

// In the "1+3" layout with a mode other than Normal the extra views show
// channels of the area, not the image: the area is drawn on the main view.
void ProfilePage::updateExtraViewsSelection()
{
    const bool locked = viewerLayout == 1 && viewerMode != 0;
    // Starts at 1 because the main view, at index 0, keeps its selection in each layout.
    for (int i = 1; i < zoomViews.size(); ++i)
        if (auto* v = qobject_cast<ZoomSelectView*>(zoomViews[i]))
            v->setSelectionEnabled(!locked);
}

void ProfilePage::updateSelectionHint()
{
    ProfilePageView* v = view();
    if (!v)
        return;
    const DovrinOptions* o = gOptions;
    const bool warnings = o ? o->showProfilingWarnings : JobOptions().showProfilingWarnings;
    // Selections too small for fine-tuning get no hint, even if their statistics show a problem.
    if (!v->hasSelection() || !warnings || !areaInfo.valid || !hasSelectionOf(FineTuneMinSide)) {
        v->hideHint();
        return;
    }
    const bool advanced = isAdvancedMode();
    QString text;
    // Makes a two-line text padded with spaces: "clipping in" with the name Y and count 1 gives "
    // clipping in \n Y channel ", and with a count of 2 the second line ends in "channels ".
    auto detailed = [](const QString& what, const QString& names, int count) {
        return QStringLiteral(" ") + what + QStringLiteral(" \n ") + names + tr(" channel")
               + (count == 1 ? QStringLiteral(" ") : QStringLiteral("s "));
    };
    const int clipped = areaInfo.clippedChannelCount();
    const int nonUniform = areaInfo.nonUniformChannelCount();
    // Clipping takes precedence: an area that is both clipped and uneven is reported as clipped
    // only.
    if (clipped > 0) {
        if (advanced)
            text = detailed(tr("clipping in"), areaInfo.clippedNames, clipped);
        else
            text = clipped == 1 ? tr("clipping in one image channel") : tr("clipping in image channels");
    } else if (nonUniform > 0) {
        if (advanced)
            text = detailed(tr("area not uniform in"), areaInfo.nonUniformNames, nonUniform);
        else
            text = tr("area not uniform");
    }
    if (text.isEmpty())
        v->hideHint();
    else
        v->showHint(QColor(255, 255, 0), QColor(255, 0, 0), text);
}

// ---- menu and progress --------------------------------------------------

void ProfilePage::updateMenuItemsState()
{
    if (menuActions.isEmpty())
        return;
    const bool source = hasSource();
    const bool profile = source && hasProfileData();
    // Commands that would replace the profile or start another search wait until the search is
    // over. Saving and viewing stay available, because the search works on a profile of its own.
    const bool idle = !isAreaSearchRunning();
    auto enable = [this](const char* text, bool on) {
        if (QAction* a = menuAction(MenuText(text)))
            a->setEnabled(on);
    };
    enable(kNewText, source && idle);
    enable(kLoadText, source && idle);
    enable(kMatchText, source && idle);
    enable(kSmartText, source && idle);
    enable(kSaveText, profile);
    enable(kZediText, profile && idle);
    enable(kViewerText, profile);
    // An existing selection has to be large enough, while no selection at all is accepted, as the
    // area is then searched for.
    const bool autoOk = source && idle && noSelectionOrAtLeast(BuildMinSide);
    enable(kAutoImageText, autoOk);
    enable(kAutoTargetText, autoOk);

    const bool advanced = isAdvancedMode();
    // Visibility is settled before the enabled states of the same four entries are set below.
    for (const char* text : {kFineTuneText, kUndoText, kCompleteText, kResetText})
        setMenuActionVisible(menuAction(MenuText(text)), advanced);
    DVTask* task = currentTask();
    enable(kFineTuneText, profile && idle && hasSelectionOf(FineTuneMinSide));
    enable(kUndoText, profile && task && task->profile()->equalizer.undoAvailable != 0);
    enable(kCompleteText, profile);
    enable(kResetText, profile);
}

void ProfilePage::onTaskProgressUpdated()
{
    DVTask* task = currentTask();
    if (!task || !editorForm || !task->HasThread())
        return;
    const DNThread::Funcs kind = task->ThreadFunc();
    // Filtering jobs run in the task's thread too, but their progress is not profiling progress
    // and must not appear under that title.
    if (kind == DNThread::FilterAll || kind == DNThread::Filter)
        return;
    // The percentage is cut off, not rounded: a progress of 0.429 reads "Profiling: 42%".
    const QString text = task->terminating()
                             ? tr("Terminating")
                             : tr("Profiling: ") + QString::number(int(100.0f * task->Progress())) + QStringLiteral("%");
    // Passes -1 where finishJob gives the elapsed milliseconds, since the job has no final time
    // yet.
    editorForm->setTitleInfo(text, -1);
}

// The tag with the job's time keeps out of the title: the progress text
// leaves it.
void ProfilePage::finishJob(const QString& tag)
{
    // The timer counts in 64 bits, so the time is capped before it is narrowed to int. A job that
    // finishes without the timer ever having been started reports 0.
    if (editorForm)
        editorForm->setTitleInfo(tag, int(std::min<qint64>(jobTimer.isValid() ? jobTimer.elapsed() : 0, INT_MAX)));
}

void ProfilePage::onFinishedBuildProfile(DVTask*, Bool) { finishJob(QStringLiteral("AP")); }
void ProfilePage::onFinishedAutoFineTune(DVTask*, Bool) { finishJob(QStringLiteral("AFT")); }
void ProfilePage::onFinishedFineTune(DVTask*, Bool) { finishJob(QStringLiteral("FT")); }

void ProfilePage::onFinishedSmartProfile(DVTask* task, Bool success)
{
    finishJob(QStringLiteral("SP"));
    // The job may have chosen an area of its own and left it with the task; it is shown only after
    // success and while that task is the current one.
    if (success && task == currentTask())
        takeBackProfilingArea(task);
}

void ProfilePage::onFinishedPrepareProfileInBG(DVTask* task)
{
    if (task == currentTask())
        takeBackProfilingArea(task);
}

void ProfilePage::updateProgressIcon()
{
    DVTask* task = currentTask();
    if (!task || !toolbar)
        return;
    float profileFraction = 0, filterFraction = 0;
    QString profileText, filterText;
    task->GetProgressStatus(profileFraction, filterFraction, profileText, filterText);
    toolbar->setProgressIcon(ProgressIconPath(QStringLiteral("b"), profileFraction), profileText, 0);
}

// ---- commands -------------------------------------------------------------

void ProfilePage::autoBuildProfile() { autoProfile(false); }
void ProfilePage::autoBuildProfileWithCalibrationTarget() { autoProfile(true); }

// An existing selection is built from at once, and `calibrationTarget` then plays no part. Without
// one, a search is started and this method returns before there is a result; onAreaSearchDone
// continues from there.
void ProfilePage::autoProfile(bool calibrationTarget)
{
    DVTask* task = currentTask();
    ProfilePageView* v = view();
    if (!task || !v || !hasSource() || isAreaSearchRunning())
        return;
    if (v->hasSelection()) {
        buildProfileFromSelection();
        return;
    }
    const Dovrin::ImageIO* src = task->source();
    // Both sides have to reach the limit, so a long narrow strip is turned away as well.
    if (src->width < AutoSearchMinSide || src->height < AutoSearchMinSide) {
        ShowInformation(tr("Image is too small to find a uniform area automatically.\nPlease prepare a larger photo or "
                           "scan."));
        return;
    }
    // The search takes seconds on a large photo: it runs in a thread of its
    // own while the window keeps painting, and goes on in onAreaSearchDone.
    editorForm->longBusy();
    searchTask = task;
    searchCalibrationTarget = calibrationTarget;
    searchCancelled = false;
    // 1 is the code for "no area found"; it stands until the thread has stored its own result.
    searchResult = 1;
    searchArea = QRect();
    const Image* image = src;
    // The search gets a profile and an engine of its own, so the task's profile stays as it is
    // while the search runs.
    searchProfile = new NoiseProfile;
    searchEngine = new FilterEngine;
    searchEngine->SetProfile(searchProfile);
    // `image` points at the task's source and is no copy. The two result members are written by
    // the thread and read after disposeAreaSearch has waited for it, which is why they need no
    // lock.
    searchThread = QThread::create([this, image, calibrationTarget] {
        QRect area;
        const int result = findUniformArea(*searchEngine, *image, calibrationTarget, area);
        searchResult = result;
        searchArea = area;
    });
    // finished is emitted in the worker thread. The queued connection brings the slot to the
    // page's thread, where widgets and message boxes may be used.
    connect(searchThread, &QThread::finished, this, &ProfilePage::onAreaSearchDone, Qt::QueuedConnection);
    searchThread->start(QThread::LowPriority);
    // Greys out the commands that must not run beside the search.
    editorForm->updateControlsState();
}

// The engine reports 64-bit coordinates, which are narrowed for QRect. Of the result codes,
// onAreaSearchDone treats 1 as nothing found and 3 as an area of doubtful size; with other codes
// it builds without asking.
int ProfilePage::findUniformArea(FilterEngine& engine, const Image& source, bool calibrationTarget, QRect& area)
{
    int64_t x = 0, y = 0, w = 0, h = 0;
    const int result = engine.FindUniformArea(source, calibrationTarget ? 1 : 0, x, y, w, h);
    area = QRect(int(x), int(y), int(w), int(h));
    return result;
}

// Stops a running search and waits for it; its result is dropped.
void ProfilePage::cancelAreaSearch()
{
    if (!searchThread)
        return;
    // Set before onAreaSearchDone reads it; this is what makes that method drop the result.
    searchCancelled = true;
    searchEngine->Cancel();
    onAreaSearchDone();
}

// Waits for the search thread and frees it with its engine.
void ProfilePage::disposeAreaSearch()
{
    // A QThread must not be deleted while it runs. The wait is short after finished; after a
    // cancel it lasts until the engine gives up.
    searchThread->wait();
    delete searchThread;
    searchThread = nullptr;
    // The engine was given the profile through SetProfile, so it is deleted before the profile.
    delete searchEngine;
    searchEngine = nullptr;
    delete searchProfile;
    searchProfile = nullptr;
    // Counterpart of the longBusy call in autoProfile.
    QApplication::restoreOverrideCursor();
}

void ProfilePage::onAreaSearchDone()
{
    // Null when cancelAreaSearch has already cleaned up and the thread's queued signal arrives
    // afterwards.
    if (!searchThread)
        return;
    disposeAreaSearch();
    // Worked out after the thread has ended and before `searchTask` is cleared. A result counts
    // only if the task that asked for it is still shown and still has its source.
    const bool current = !searchCancelled && searchTask == currentTask() && hasSource();
    searchTask = nullptr;
    // Comes before the message boxes below, which would otherwise hold the commands disabled until
    // they are closed.
    if (editorForm)
        editorForm->updateControlsState();
    if (current) {
        ProfilePageView* v = view();
        if (searchResult == 1) {
            ShowInformation(tr("Dovrin cannot automatically find a uniform area.\nPlease select a uniform area "
                               "manually and re-apply Auto Profile."));
        } else {
            // Marked as automatic, which gives the selection its own colour in the view.
            v->setSelection(searchArea, true);
            // Makes sure that the user can see the area before being asked about it.
            if (!v->isSelectionCenterVisible())
                v->zoomFit();
            bool go = true;
            if (searchResult == 3)
                go = AskYesNo(tr("Dovrin cannot automatically find a large uniform area.\n\nYou can continue "
                                 "building profile using the selected area,\nbut resulting profile quality may be "
                                 "low.\n\nContinue building profile?"))
                     == QMessageBox::Yes;
            if (go)
                buildProfileFromSelection();
        }
    }
    // Emitted for cancelled and failed searches too, when the thread is already gone. If a profile
    // is to be built, that job has been started by now.
    emit areaSearchFinished();
}

void ProfilePage::buildProfileFromSelection()
{
    DVTask* task = currentTask();
    ProfilePageView* v = view();
    if (!task || !v || !v->hasSelection())
        return;
    const QRect r = v->selectionRect();
    // The number of scales that fit into the area decides: up to 1 is refused, 2 or 3 is asked
    // about if warnings are on, and more goes ahead without a question.
    const int64_t scales = FineTuneScaleCount(r.width(), r.height());
    if (scales <= 1) {
        ShowProfileAreaTooSmall(BuildMinSide, BuildMinSide);
        return;
    }
    const bool warnings = gOptions ? gOptions->showProfilingWarnings : JobOptions().showProfilingWarnings;
    if (scales <= 3 && warnings) {
        const QString side = QString::number(RecommendedSide);
        const QString question =
            tr("The selected area is small.\n\nUsing a larger area may produce a more accurate noise profile.\nThe "
               "recommended size is ")
            + side + QStringLiteral("x") + side
            + tr(" (or more) pixels.\n\nYou can stop and manually select a larger area or just continue building "
                 "profile using the currently-selected area.\n\nContinue building profile?");
        if (AskYesNo(question) != QMessageBox::Yes)
            return;
    }
    // Started after the question, so the time the user takes to answer is not counted in the job's
    // time.
    jobTimer.restart();
    task->StartBuildProfile(task->source(), r.x(), r.y(), r.width(), r.height(), true);
}

void ProfilePage::fineTune()
{
    DVTask* task = currentTask();
    if (!task || !hasSource())
        return;
    jobTimer.restart();
    const ProfilePageView* v = view();
    // The empty rectangle stands for no selection, so a missing area and one that is too small end
    // in the same message.
    const QRect r = v && v->hasSelection() ? v->selectionRect() : QRect();
    // One scale is enough here, whereas building a profile needs at least two.
    if (v && v->hasSelection() && FineTuneScaleCount(r.width(), r.height()) > 0) {
        task->StartFineTune(task->source(), r.x(), r.y(), r.width(), r.height());
        return;
    }
    const QString side = QString::number(FineTuneMinSide);
    ShowError(tr("Too small area for fine-tuning.\n\nThe selected area should be at least ") + side
              + QStringLiteral("x") + side + tr(" pixels large."));
}

void ProfilePage::autoFineTune()
{
    DVTask* task = currentTask();
    if (!task || !hasSource())
        return;
    jobTimer.restart();
    // Works on the whole source, so no selection is needed.
    task->StartAutoFineTune(task->source());
}

void ProfilePage::smartProfile()
{
    DVTask* task = currentTask();
    if (!task || !hasSource() || isAreaSearchRunning())
        return;
    const DovrinOptions& o = gOptions ? *gOptions : JobOptions();
    // A pasted source has no folder of its own: matching in "the image's
    // folder" has no profiles, where the working folder would be scanned.
    const bool ownFolderUsable = o.matchFromImageFolder && !task->fromClipboard() && !task->sourcePath().isEmpty();
    // Either the image's own folder is to be used and exists, or the chosen matching folder holds
    // profiles. Otherwise the job is not started and the user is told why.
    if (ownFolderUsable || (!o.matchFromImageFolder && FolderHasProfiles(o.matchingFolder))) {
        jobTimer.restart();
        task->StartSmartProfile();
        return;
    }
    // The folder is named only when it is the one chosen in the options.
    const QString folder = o.matchFromImageFolder ? QString() : NativePath(o.matchingFolder);
    ShowInformation(NoMatchingProfilesText(folder));
}

void ProfilePage::autoMatchProfile()
{
    DVTask* task = currentTask();
    if (!task || isAreaSearchRunning())
        return;
    const DovrinOptions& o = gOptions ? *gOptions : JobOptions();
    const Dovrin::ImageIO* src = task->source();
    const QString srcPath = task->sourcePath();
    QString folder = o.matchFromImageFolder ? QFileInfo(srcPath).absolutePath() : o.matchingFolder;
    int32_t status = 0;
    std::string found;
    // The order matters: `src` may be null, and its EXIF data is read only after hasSource has
    // confirmed an image.
    if (!hasSource()) {
        status = MatchErrorNoImage;
    } else if (!src->exif.present) {
        status = MatchErrorNoExif;
    } else if (o.matchFromImageFolder && (task->fromClipboard() || srcPath.isEmpty())) {
        // No folder of its own: none to scan.
        status = MatchErrorNoProfiles;
        // Cleared so that the message does not name a folder that was not searched.
        folder.clear();
    } else {
        // The matcher runs in this thread and holds up the window, hence the busy cursor around
        // it.
        editorForm->longBusy();
        MatchingPriorities priorities;
        priorities.device = o.devicePriority;
        priorities.iso = o.isoPriority;
        priorities.compression = o.compressionPriority;
        priorities.resolution = o.resolutionPriority;
        priorities.sharpness = o.sharpnessPriority;
        priorities.exposure = o.exposurePriority;
        status = SharedProfileMatcher().FindMatchingProfile(priorities, *src, o.matchFromImageFolder,
                                                            PathToStdString(folder), found);
        QApplication::restoreOverrideCursor();
    }
    // Each failure, whether found by the checks above or by the matcher, is worded in this one
    // place. A pasted image has no path to name.
    if (status != 0) {
        const QString path = task->fromClipboard() ? QString() : NativePath(srcPath);
        ShowInformation(ProfileMatchErrorText(PathToStdString(path), PathToStdString(NativePath(folder)), status,
                                              hasSource() ? src : nullptr));
        return;
    }
    // `true` marks the profile as found by matching; profiles picked by the user are loaded with
    // `false`.
    loadProfileFile(PathFromStdString(found), true);
}

void ProfilePage::loadProfileFile(const QString& path, bool matched)
{
    DVTask* task = currentTask();
    if (!task)
        return;
    if (editorForm)
        editorForm->longBusy();
    const int code = task->LoadProfile(path, matched, false);
    // Restored before the error message, so that the box does not appear under a busy cursor.
    QApplication::restoreOverrideCursor();
    if (code != 0)
        ShowInformation(Dovrin::ProfileLoadErrorText(PathToStdString(path), code));
}

void ProfilePage::newProfile()
{
    if (DVTask* task = currentTask())
        task->NewProfile();
}

void ProfilePage::autoComplete()
{
    if (DVTask* task = currentTask())
        task->AutoComplete();
}

void ProfilePage::undoLastMeasurement()
{
    if (DVTask* task = currentTask())
        task->UndoLastMeasurement();
}

void ProfilePage::resetEqualizer()
{
    if (DVTask* task = currentTask())
        task->ResetEqualizer();
}

void ProfilePage::loadProfile()
{
    if (!currentTask())
        return;
    const QString start =
        DVOpenSaveDirs::EffDir(gOpenSaveDirs ? gOpenSaveDirs->profileOpenDir : QString(), true);
    const QString file = ModalResponder::current().getOpenFileName(
        editorForm, tr("Load Device Noise Profile"), start, tr("Device Noise Profile (*.dnp)"));
    if (file.isEmpty())
        return;
    // Remembered before loading, so the next dialog opens in this folder even if the file turns
    // out to be unreadable.
    if (gOpenSaveDirs)
        gOpenSaveDirs->setProfileOpenDir(QFileInfo(file).absolutePath());
    loadProfileFile(file, false);
}

void ProfilePage::loadProfile(const QString& file) { loadProfileFile(file, false); }

QString ProfilePage::lastProfileFolder() const
{
    if (!gOpenSaveDirs)
        return QString();
    // The folder last saved to wins; the one last opened from is used when no save folder is
    // available.
    const QString save = DVOpenSaveDirs::EffDir(gOpenSaveDirs->profileSaveDir, true);
    return save.isEmpty() ? DVOpenSaveDirs::EffDir(gOpenSaveDirs->profileOpenDir, true) : save;
}

void ProfilePage::saveProfile()
{
    DVTask* task = currentTask();
    if (!task)
        return;
    const QString folder = lastProfileFolder();
    // An empty name is kept empty, as adding the suffix would propose a file called just ".dnp".
    const QString name = task->profileName().isEmpty()
                             ? QString()
                             : EnsurePathSuffix(task->profileName(), QStringLiteral("dnp"));
    // Folder "/p" and name "a.dnp" give "/p/a.dnp"; without a folder the name stands alone, and
    // without a name the dialog just opens in the folder.
    const QString start = name.isEmpty() ? folder : (folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
    QString path = GetSaveFileName(this, tr("Save Device Noise Profile As"), start,
                                                             tr("Device Noise Profile (*.dnp)"));
    if (path.isEmpty())
        return;
    // The user may have typed a name without the extension.
    path = EnsureSuffix(path, QStringLiteral("dnp"));
    if (gOpenSaveDirs)
        gOpenSaveDirs->setProfileSaveDir(QFileInfo(path).absolutePath());
    const int code = task->SaveProfile(path);
    if (code != 0)
        ShowInformation(Dovrin::ProfileSaveErrorText(PathToStdString(path), code));
    // The folder may have changed even when the save failed part-way.
    SharedProfileMatcher().Invalidate();
}

void ProfilePage::saveProfileEXIFToFile(bool fixedName)
{
    DVTask* task = currentTask();
    if (!task)
        return;
    const QString folder = lastProfileFolder();
    const QString name = fixedName ? QStringLiteral("111580748") : QFileInfo(task->profileName()).fileName();
    const QString start = name.isEmpty() ? folder : (folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
    QString path = GetSaveFileName(this, tr("Save EXIF From Device Noise Profile As"),
                                                             start, tr("Device Noise Profile (*.dnp)"));
    if (path.isEmpty())
        return;
    // The suffix is added on top of the profile's name: "a" becomes "a.dnp.tif", so the output
    // cannot land on the profile "a.dnp" itself.
    path = EnsureSuffix(path, QStringLiteral("dnp")) + QStringLiteral(".tif");
    if (gOpenSaveDirs)
        gOpenSaveDirs->setProfileSaveDir(QFileInfo(path).absolutePath());
    // A failed write is reported like a failed profile save.
    if (!task->SaveProfileEXIFToFile(path))
        ShowInformation(Dovrin::ProfileSaveErrorText(PathToStdString(path), 2));
}

void ProfilePage::updateEXIFByProfile()
{
    DVTask* task = currentTask();
    if (!task)
        return;
    Dovrin::ExifSummary summary;
    summary.Clear();
    task->GetProfileEXIFSummary(summary);
    // A profile without EXIF data leaves the task's own data untouched.
    if (summary.present)
        task->UpdateEXIFByProfile(summary);
}

void ProfilePage::showProfileViewer()
{
    DVTask* task = currentTask();
    if (!task)
        return;
    {
        // The inner block destroys the dialog before the focus is given back to the window.
        ProfileViewerDialog dialog(editorForm, task);
        ModalResponder::current().runDialog(dialog);
    }
    RestoreWindowFocus(editorForm);
}

// ---- default profile on a new source ------------------------------------

void ProfilePage::loadDefaultProfileOnSetSrcImage()
{
    // A source that arrives as part of a switch between tasks is not a new image, and the task
    // keeps the profile it has.
    if (!editorForm || editorForm->taskChanging || !hasSource())
        return;
    const DovrinOptions& o = gOptions ? *gOptions : JobOptions();
    const int method = o.defaultProfileMethod;
    // Any value outside 1 to 5 means that no profile is loaded by itself.
    if (method < 1 || method > 5)
        return;
    editorForm->setCurrentViewIndex(1);
    switch (method) {
    case 1:
        // Returns instead of breaking: the search or build has only been started, so there is no
        // finished profile yet for the fine-tuning below. Methods 2 and 3 have loaded theirs by
        // the time they break.
        autoProfile(false);
        return;
    case 2:
        autoMatchProfile();
        break;
    case 3:
        loadProfileFile(o.defaultProfile, false);
        break;
    default:
        // Methods 4 and 5 both end here. The job is started directly, without the folder check and
        // message of smartProfile.
        jobTimer.restart();
        currentTask()->StartSmartProfile();
        return;
    }
    // Skipped when matching or loading has left the task without profile data.
    if (o.defaultAutoFineTune && hasProfileData())
        autoFineTune();
}
