// The user commands of the batch queue: adding images, automatic actions,
// profiles, presets, save settings and removing tasks. Part of QueueManager.

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSortFilterProxyModel>
#include <algorithm>

#include "shell/AppGlobals.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DovrinOptions.h"
#include "shell/PathFunctions.h"
#include "shell/PreferencesPlaces.h"
#include "core/files/FolderScan.h"
#include "core/imagefiles/ImageFileType.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "core/text/PresetProfileMessages.h"
#include "noise/match/ProfileMatchErrorText.h"
#include "noise/match/ProfileMatcher.h"
#include "queue/QueueEditorHost.h"
#include "queue/QueueManager.h"
#include "queue/QueueModel.h"
#include "tasks/JobOptions.h"
#include "tasks/QueueTask.h"
#include "tasks/SourceFiles.h"
#include "tasks/SwapManager.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalResponder.h"

namespace {

// Message texts come as UTF-8 bytes. Reading through c_str() ends the text at the first zero byte.
QString FromStd(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}

// True only when the application object is a QApplication. With a plain QCoreApplication, or none
// at all, the cast gives null, and then addFiles() makes no progress dialog and Cursor does
// nothing, since both need the widgets side of Qt.
bool HasGui()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// A wait cursor bound to a block. Qt stacks override cursors, so each one set needs exactly one
// restore; shown records whether this object has one on the stack.
struct Cursor {
    bool shown = false;
    void show()
    {
        if (!shown && HasGui()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            shown = true;
        }
    }
    // A second call does nothing, so the destructor may follow an early remove(). Commands use
    // this to take the cursor off before a message box and show() to put it back.
    void remove()
    {
        if (shown)
            QApplication::restoreOverrideCursor();
        shown = false;
    }
    ~Cursor() { remove(); }
};

// The folder to search for this task's profile. With matchFromImageFolder on it differs by task: a
// source /a/b/c.jpg gives /a/b. Otherwise all tasks share the folder of the options.
QString MatchingFolderOf(QueueTask* task)
{
    const DovrinOptions& o = JobOptions();
    return o.matchFromImageFolder ? QFileInfo(task->sourcePath()).absolutePath() : o.matchingFolder;
}

// Only the shared folder is checked beforehand. When matching from image folders the answer is yes
// without a look at the disk, and a folder with no fitting profile shows up later, task by task.
bool MatchingPossible()
{
    const DovrinOptions& o = JobOptions();
    return o.matchFromImageFolder || FolderHasProfiles(o.matchingFolder);
}

QString NoProfilesText()
{
    return NoMatchingProfilesText(JobOptions().matchingFolder);
}

// The common last step after a task's pending flags were changed: results of earlier profiling no
// longer apply, and the output image must learn that its parameters changed. Call it after the
// flags are set.
void ChangeAutoActions(QueueTask* task)
{
    task->setChangedByUser(false);
    task->ClearProfilingResult();
    task->outputImage()->onFilterParamsChanged(false);
}

}  // namespace

// ---- command frame --------------------------------------------------------

void QueueManager::beginCommand()
{
    // Commands put their loop over the tasks between beginCommand() and endCommand(). Early
    // returns must come before this call and loops are left with break, or the bulk operation
    // would stay open. Clearing both flags keeps an earlier command's suspension from restarting
    // the queue.
    wasRunningAtSuspension = false;
    suspendedInCommand = false;
    queueModel->beginBulkOperation();
}

// Call this before changing a task. An idle task passes untouched; a busy one suspends the whole
// queue, so that the change is not made under running work.
void QueueManager::noteBusy(QueueTask* task)
{
    if (task->IsIdle())
        return;
    // Only the first busy task records whether the queue was running. A second one would read the
    // state after the suspension, and endCommand() could then fail to resume a queue that had been
    // running.
    if (!suspendedInCommand) {
        wasRunningAtSuspension = running;
        suspendedInCommand = true;
    }
    suspendAll(true);
}

// Ends the bulk operation first, then chooses: a running queue that this command suspended is
// resumed whatever schedule says; otherwise schedule decides whether processing is started. With
// schedule false and nothing suspended, the queue stays as it is.
void QueueManager::endCommand(bool schedule)
{
    queueModel->endBulkOperation();
    if (suspendedInCommand && wasRunningAtSuspension)
        resumeAll();
    else if (schedule)
        scheduleProcessing();
    suspendedInCommand = false;
}

// ---- adding ---------------------------------------------------------------

void QueueManager::addFiles(const QStringList& files, const InitTaskParams& params, bool explicitParams)
{
    // A counter rather than a flag, so a nested addition does not end the outer one. It drops only
    // after the error dialog is closed.
    ++additionsOpen;
    QProgressDialog* progress = nullptr;
    // Without a GUI progress stays null and is passed on as null; deleting it later is harmless.
    if (HasGui()) {
        progress = new QProgressDialog(tr("Adding images..."), tr("Cancel"), 0, int(files.size()),
                                       qobject_cast<QWidget*>(sender()), Qt::WindowTitleHint);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setWindowTitle(QStringLiteral("Dovrin"));
        // Milliseconds: an addition that Qt expects to finish within three seconds shows no
        // dialog.
        progress->setMinimumDuration(3000);
    }
    QList<int> rows;
    QList<QueueTaskInitError> errors;
    bool editedGotImage = false;
    queueModel->beginBulkOperation();
    // editedGotImage, rows and errors are filled in here and drive the steps below: the new
    // current row, the editor update and the error dialog.
    queueModel->createTasks(files, params, explicitParams, editedGotImage, rows, progress, proxyModel, errors);
    queueModel->endBulkOperation();
    scheduleProcessing();
    delete progress;
    // Finds the new task that stands highest in the view. rows holds model rows, and the proxy may
    // order or hide them: model rows 4, 5, 6 at view rows 7, -1, 2 give 2. If all are hidden, best
    // stays -1 and the current row is kept.
    int best = -1;
    for (int row : rows) {
        const int viewRow = proxyModel->mapFromSource(queueModel->index(row, 0)).row();
        if (viewRow >= 0 && (best < 0 || viewRow < best))
            best = viewRow;
    }
    if (best >= 0)
        makeRowCurrent(best);
    if (editedGotImage && gQueueEditorHost != nullptr) {
        // The pages must not apply the task defaults to the new image a
        // second time: they read methods 0 meanwhile.
        DovrinOptions* d = gOptions;
        const int profileMethod = d != nullptr ? d->defaultProfileMethod : 0;
        const int presetMethod = d != nullptr ? d->defaultPresetMethod : 0;
        if (d != nullptr)
            d->defaultProfileMethod = d->defaultPresetMethod = 0;
        // The change count is raised around both editor calls and lowered again before the saved
        // methods return to the options. Putting the methods back earlier would let the pages read
        // them during the update.
        queueModel->raiseEditorChangeCount();
        gQueueEditorHost->updateControlsState();
        gQueueEditorHost->emitSrcImageChanged();
        queueModel->lowerEditorChangeCount();
        if (d != nullptr) {
            d->defaultProfileMethod = profileMethod;
            d->defaultPresetMethod = presetMethod;
        }
    }
    emit controlsStateChanged();
    if (!errors.isEmpty())
        ModalResponder::current().showAddTasksErrors(
            gQueueEditorHost != nullptr ? gQueueEditorHost->window() : nullptr, errors);
    --additionsOpen;
}

void QueueManager::addTasks()
{
    const QString folder = gOpenSaveDirs != nullptr ? DVOpenSaveDirs::EffDir(gOpenSaveDirs->imageOpenDir, true) : QString();
    // sender() is the object whose signal started this slot. After a direct call, or from an
    // action that is no widget, the cast gives null and the dialog has no parent.
    QStringList files = ModalResponder::current().getOpenFileNames(
        qobject_cast<QWidget*>(sender()), tr("Select input image(s)"), folder,
        tr("Images (*.jpg *.jpeg *.tif *.tiff *.png)"));
    for (QString& f : files)
        f = f.trimmed();
    // Cancelling gives an empty list. The check must stay ahead of files.first(), which needs at
    // least one entry.
    if (files.isEmpty())
        return;
    if (gOpenSaveDirs != nullptr)
        gOpenSaveDirs->setImageOpenDir(QFileInfo(files.first()).absolutePath());
    // The parameters are plain defaults and are marked as not explicit; addAndSetup() passes true
    // for those chosen in its dialog.
    addFiles(files, InitTaskParams(), false);
}

void QueueManager::addTasks(const QStringList& files)
{
    addFiles(files, InitTaskParams(), false);
}

void QueueManager::addDir()
{
    const QString start = gOpenSaveDirs != nullptr ? gOpenSaveDirs->imageOpenDir : QString();
    const QString folder = ModalResponder::current().getExistingDirectory(
        gQueueEditorHost != nullptr ? gQueueEditorHost->window() : nullptr, tr("Select folder with images"), start,
        QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    if (gOpenSaveDirs != nullptr)
        gOpenSaveDirs->setImageOpenDir(folder);
    std::vector<std::string> found = ListImageFiles(PathToStdString(folder), true);
    // Tasks are added in a fixed order, whatever order the scan returned. The comparison is by
    // bytes, so img10.jpg comes before img2.jpg.
    std::sort(found.begin(), found.end());
    QStringList files;
    for (const std::string& f : found)
        files << PathFromStdString(f);
    addFiles(files, InitTaskParams(), false);
}

void QueueManager::addAndSetup()
{
    InitTaskParams params;
    QStringList files;
    if (!ModalResponder::current().runAddTasksDialog(gQueueEditorHost != nullptr ? gQueueEditorHost->window() : nullptr,
                                                      params, files))
        return;
    // Lets the closed dialog's area be repainted before the long addition starts. User input is
    // held back, so a click cannot start another command here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    addFiles(files, params, true);
}

// ---- automatic actions ----------------------------------------------------

// Queues one automatic profile action on every selected task with a source
// image, replacing whatever automatic action it had queued.
void QueueManager::queueOnlyAutoAction(bool DVTask::*pending)
{
    const QList<QueueTask*> tasks = selectedTasks();
    beginCommand();
    for (QueueTask* task : tasks) {
        if (!task->HasSrcImage())
            continue;
        noteBusy(task);
        // Clearing all three flags before setting one makes the actions exclude each other: smart
        // profile chosen after auto profile leaves only smart profile pending.
        task->pendingAutoProfile = task->pendingAutoFineTune = task->pendingSmartProfile = false;
        task->*pending = true;
        ChangeAutoActions(task);
    }
    endCommand(true);
}

void QueueManager::autoProfile()
{
    queueOnlyAutoAction(&DVTask::pendingAutoProfile);
}

// Adds fine tuning without clearing other flags. It needs a profile to work on, so tasks without
// one are skipped, as are those where a pending auto or smart profile would still replace it.
void QueueManager::autoFineTune()
{
    const QList<QueueTask*> tasks = selectedTasks();
    beginCommand();
    for (QueueTask* task : tasks) {
        if (task->pendingAutoProfile || !task->profile()->hasProfile || task->pendingSmartProfile)
            continue;
        noteBusy(task);
        task->pendingAutoFineTune = true;
        ChangeAutoActions(task);
    }
    endCommand(true);
}

void QueueManager::smartProfile()
{
    // Checked once before anything is queued, so with an empty shared folder the user gets one
    // message and no task is changed.
    if (!MatchingPossible()) {
        ShowError(NoProfilesText());
        return;
    }
    queueOnlyAutoAction(&DVTask::pendingSmartProfile);
}

void QueueManager::clearAutoActions()
{
    const QList<QueueTask*> tasks = selectedTasks();
    beginCommand();
    for (QueueTask* task : tasks) {
        noteBusy(task);
        task->pendingAutoProfile = task->pendingAutoFineTune = task->pendingSmartProfile = false;
        // Only the two switches are filled in and marked as set; quality, level and file name are
        // not marked, unlike in saveOutput().
        OutputImage::SaveParams params;
        params.autoSave = false;
        params.autoRemove = false;
        params.autoSaveSet = params.autoRemoveSet = true;
        task->outputImage()->setSaveParams(params);
        ChangeAutoActions(task);
    }
    // Nothing was queued, so no processing is started. A running queue that noteBusy() suspended
    // is still resumed.
    endCommand(false);
}

// ---- profiles and presets -------------------------------------------------

bool QueueManager::loadTaskProfile(QueueTask* task, const QString& path, bool matched, bool last)
{
    // The result tells the caller whether to go on with the next task, not whether the profile was
    // loaded. A failure on the last task only informs and gives false; on an earlier one the
    // user's answer decides.
    int code = 0;
    {
        // The inner block ends the wait cursor before a message box can open.
        Cursor cursor;
        cursor.show();
        code = task->LoadProfile(path, matched, true);
    }
    if (code == 0) {
        task->ClearProfilingResult();
        return true;
    }
    const QString message = FromStd(Dovrin::ProfileLoadErrorText(PathToStdString(path), code));
    if (last) {
        ShowInformation(message);
        return false;
    }
    return AskYesNo(message + tr("\n\nContinue loading profile(s)?")) != QMessageBox::No;
}

// False means only that nothing was selected. Failed loads or a stop by the user still give true.
bool QueueManager::setProfile(const QString& path)
{
    const QList<QueueTask*> tasks = selectedTasks();
    if (tasks.isEmpty())
        return false;
    beginCommand();
    for (int i = 0; i < tasks.size(); ++i) {
        QueueTask* task = tasks[i];
        if (!task->HasSrcImage())
            continue;
        noteBusy(task);
        // The last argument picks the kind of message. Of three selected tasks, a failure at index
        // 0 or 1 asks whether to continue, one at index 2 just informs. The break still passes
        // through endCommand().
        if (!loadTaskProfile(task, path, false, i == tasks.size() - 1))
            break;
        task->setChangedByUser(false);
    }
    endCommand(true);
    return true;
}

void QueueManager::setProfile()
{
    const QString folder =
        gOpenSaveDirs != nullptr ? DVOpenSaveDirs::EffDir(gOpenSaveDirs->profileOpenDir, true) : QString();
    const QString path = ModalResponder::current().getOpenFileName(
        qobject_cast<QWidget*>(sender()), tr("Select device noise profile"), folder, tr("Device Noise Profile (*.dnp)"));
    if (path.isEmpty())
        return;
    // Stored before loading, so the folder is remembered even if the profile turns out to be
    // unreadable.
    if (gOpenSaveDirs != nullptr)
        gOpenSaveDirs->setProfileOpenDir(QFileInfo(path).absolutePath());
    setProfile(path);
}

bool QueueManager::setPreset(const QString& path)
{
    const QList<QueueTask*> tasks = selectedTasks();
    if (tasks.isEmpty())
        return false;
    beginCommand();
    for (int i = 0; i < tasks.size(); ++i) {
        QueueTask* task = tasks[i];
        if (!task->HasSrcImage())
            continue;
        noteBusy(task);
        const int code = task->LoadPreset(path);
        if (code == 0) {
            // Only the task open in the editor has its changed mark reset here, while setProfile()
            // resets it without asking whether the task is edited.
            if (task->beingEdited())
                task->setChangedByUser(false);
            continue;
        }
        const QString message = FromStd(Dovrin::PresetLoadErrorText(PathToStdString(path), code));
        // Asking makes sense only while another task follows; at the end of the selection the
        // message is shown without a choice.
        if (i + 1 < tasks.size()) {
            if (AskYesNo(message + tr(" Continue loading preset(s)?")) == QMessageBox::No)
                break;
        } else {
            ShowInformation(message);
        }
    }
    endCommand(true);
    return true;
}

void QueueManager::setPreset()
{
    const QString folder =
        gOpenSaveDirs != nullptr ? DVOpenSaveDirs::EffDir(gOpenSaveDirs->presetOpenDir, true) : QString();
    const QString path = ModalResponder::current().getOpenFileName(
        qobject_cast<QWidget*>(sender()), tr("Select filter preset"), folder, tr("Dovrin Filter Preset (*.dfp)"));
    if (path.isEmpty())
        return;
    if (gOpenSaveDirs != nullptr)
        gOpenSaveDirs->setPresetOpenDir(QFileInfo(path).absolutePath());
    setPreset(path);
}

void QueueManager::matchProfile()
{
    // One cursor covers the whole search. It is removed before this method's own message boxes and
    // shown again when the loop goes on.
    Cursor cursor;
    cursor.show();
    if (!MatchingPossible()) {
        cursor.remove();
        ShowError(NoProfilesText());
        return;
    }
    const QList<QueueTask*> tasks = selectedTasks();
    const DovrinOptions& o = JobOptions();
    beginCommand();
    // Once set, later match failures are noted on their tasks without any box, even for the last
    // task. Failures to load a matched profile still go through loadTaskProfile() and its
    // messages.
    bool yesToAll = false;
    for (int i = 0; i < tasks.size(); ++i) {
        QueueTask* task = tasks[i];
        if (!task->HasSrcImage())
            continue;
        noteBusy(task);
        const bool last = i == tasks.size() - 1;
        const QString folder = MatchingFolderOf(task);
        std::string matched;
        const int code = SharedProfileMatcher().FindMatchingProfile(JobMatchingPriorities(), *task->source(),
                                                                    o.matchFromImageFolder,
                                                                    PathToStdString(folder), matched);
        if (code != 0) {
            const QString message = FromStd(
                ProfileMatchErrorText(PathToStdString(task->sourcePath()), PathToStdString(folder), code, task->source()));
            // The failure is stored and the row refreshed before any question, so it stays visible
            // on the task whatever the user answers.
            task->SetMatchFailure(message);
            queueModel->refreshTask(task);
            if (yesToAll)
                continue;
            cursor.remove();
            if (last) {
                ShowInformation(message);
                break;
            }
            const QByteArray question = (message + tr("\n\nContinue matching profiles?")).toUtf8();
            const int answer = AskYesYesToAllNo(question.constData());
            if (answer == QMessageBox::No)
                break;
            if (answer == QMessageBox::YesToAll)
                yesToAll = true;
            cursor.show();
            continue;
        }
        // A match gives only a path; the profile is loaded here, marked as matched. False means
        // stop, either by the user's answer or because this was the last task.
        if (!loadTaskProfile(task, PathFromStdString(matched), true, last))
            break;
        task->setChangedByUser(false);
    }
    emit controlsStateChanged();
    cursor.remove();
    endCommand(true);
}

// ---- saving ---------------------------------------------------------------

void QueueManager::singleTaskSave(QueueTask* task)
{
    // Needs a finished result and a task at rest; otherwise it returns without a message.
    OutputImage* out = task->outputImage();
    if (!out->hasResult() || !task->IsIdle())
        return;
    // Clears an older swap error so that the check after the lock speaks of this lock alone.
    clearSwapError();
    {
        Cursor cursor;
        cursor.show();
        swap->lock(task, false, 3, nullptr);
    }
    if (!swap->hasError()) {
        const DovrinOptions& o = JobOptions();
        // Starting values for the dialog, which hands the user's choices back in the same
        // variables. They are used for this save and not written to the options here.
        QString name = out->fileName();
        int quality = out->jpegQuality();
        bool preserveExif = o.preserveExif;
        if (ModalResponder::current().askOutputImageFileName(
                gQueueEditorHost != nullptr ? gQueueEditorHost->window() : nullptr, task,
                tr("Specify file name to save output image"), name, quality, preserveExif)) {
            // Declared outside the cursor block, so an error is reported after the wait cursor is
            // gone.
            Dovrin::ImageIOResult r;
            {
                Cursor cursor;
                cursor.show();
                r = out->saveToFile(name, quality, preserveExif, true, o.preserveFileTimestamp);
            }
            if (r.code != 0)
                ShowError(FromStd(Dovrin::ImageSaveErrorText(PathToStdString(name), r.code, r.message)));
            queueModel->refreshTask(task);
        }
    }
    // Pairs with the lock above and runs on every path from there: lock error, cancelled dialog,
    // failed save and success.
    swap->release(task, false, nullptr);
    emit controlsStateChanged();
}

void QueueManager::saveOutput()
{
    const QList<QueueTask*> tasks = selectedTasks();
    if (tasks.isEmpty())
        return;
    // A single finished task is saved at once under a name the user picks. Any other selection
    // only receives automatic save settings, and the saving is left to the queue.
    if (tasks.size() == 1 && tasks.first()->IsDone()) {
        singleTaskSave(tasks.first());
        return;
    }
    const DovrinOptions& d = JobOptions();
    if (d.showSaveOptionsDialog) {
        // Both can be true: two finished tasks and one waiting task set both, and the dialog is
        // told of the mix.
        bool someDone = false, someNotDone = false;
        for (QueueTask* task : tasks) {
            someDone = someDone || task->IsDone();
            someNotDone = someNotDone || !task->IsDone();
        }
        if (!ModalResponder::current().runSaveOptionsDialog(
                gQueueEditorHost != nullptr ? gQueueEditorHost->window() : nullptr, someDone, someNotDone))
            return;
    }
    const DovrinOptions& o = JobOptions();
    beginCommand();
    QStringList refused;
    for (QueueTask* task : tasks) {
        if (!task->HasSrcImage())
            continue;
        const QFileInfo sourceFile(task->sourcePath());
        QString folder;
        // Type 0 is the source's folder and type 1 the fixed one. Any other value leaves folder
        // empty and so ends at the source's folder too.
        if (o.defaultOutputFolderType == 0)
            folder = sourceFile.absolutePath();
        else if (o.defaultOutputFolderType == 1)
            folder = o.defaultOutputFolder;
        // An empty folder would write to the root or the working folder.
        if (folder.isEmpty())
            folder = sourceFile.absolutePath();
        // Cuts trailing slashes, so /out// becomes /out. The size check keeps the root folder /
        // from becoming empty.
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        OutputImage::SaveParams params;
        params.autoSave = true;
        params.autoRemove = o.defaultAutoRemove;
        params.jpegQuality = o.jpegQuality;
        params.pngLevel = o.pngCompression;
        // completeBaseName() drops only the last extension: a.b.jpg gives a.b, to which the suffix
        // and the output format's extension are added.
        params.fileName = OutputFilePath(folder, sourceFile.completeBaseName(), o.suffix,
                                         FromStd(Dovrin::ImageFileTypeExtension(o.outputFormat)));
        params.autoSaveSet = params.autoRemoveSet = params.jpegQualitySet = params.pngLevelSet =
            params.fileNameSet = true;
        // Tried first without disturbing the queue. Only when the output image does not accept the
        // settings is the queue suspended and the call repeated, with the same bookkeeping as
        // noteBusy() so that endCommand() can resume it.
        if (task->outputImage()->setSaveParams(params)) {
            task->setChangedByUser(false);
        } else {
            if (!suspendedInCommand) {
                wasRunningAtSuspension = running;
                suspendedInCommand = true;
            }
            suspendAll(true);
            if (task->outputImage()->setSaveParams(params))
                task->setChangedByUser(false);
        }
        // Taken after either attempt. Refusals are collected and shown in one box once the command
        // has ended, so the bulk operation is not held open by a dialog.
        const QString refusal = task->outputImage()->takeAutoSaveRefusal();
        if (!refusal.isEmpty())
            refused << refusal;
    }
    endCommand(true);
    if (!refused.isEmpty())
        ShowError(SourceFiles::AutoSaveRefusedText(refused));
}

// ---- removing -------------------------------------------------------------

void QueueManager::deleteTasks()
{
    const QList<int> viewRows = selectedProxyRows();
    if (viewRows.isEmpty())
        return;
    // Remembered as a view row before the removal changes the numbering; it decides which row
    // becomes current afterwards.
    const int smallest = *std::min_element(viewRows.begin(), viewRows.end());
    bool uncompleted = false, unsaved = false;
    QList<int> modelRows;
    for (int r : viewRows) {
        // The selection is in view rows, while taskAt() and removeTasks() work on model rows.
        const int modelRow = proxyModel->mapToSource(proxyModel->index(r, 0)).row();
        QueueTask* task = queueModel->taskAt(modelRow);
        if (task == nullptr)
            continue;
        modelRows << modelRow;
        const QueueTaskState state = task->State();
        // Ready and Processing count as uncompleted, Done as finished but unsaved. Tasks in other
        // states raise no question.
        uncompleted = uncompleted || state == Ready || state == Processing;
        unsaved = unsaved || state == Done;
    }
    // Only a single task is offered saving first; for several the choice is just to remove them or
    // not.
    if (modelRows.size() == 1) {
        QueueTask* task = queueModel->taskAt(modelRows.first());
        if (task->State() == Done) {
            const int answer = AskSaveDiscardCancel(tr("Do you want to save output image?").toUtf8().constData());
            if (answer == QMessageBox::Cancel)
                return;
            if (answer == QMessageBox::Save) {
                singleTaskSave(task);
                // Saving was chosen but the image is still unsaved, because the file dialog was
                // cancelled or the save failed. The task is then kept.
                if (task->outputImage()->isNotSaved())
                    return;
            }
        } else if (uncompleted) {
            if (AskYesNo(tr("Do you want to remove uncompleted task?")) == QMessageBox::No)
                return;
        }
    } else {
        // Joins up to two warnings into one question. With neither, the tasks are removed without
        // asking.
        QString question;
        if (unsaved)
            question += tr("There are completed tasks with unsaved output images among the selected ones.\n\n");
        if (uncompleted)
            question += tr("There are uncompleted tasks among the selected ones.\n\n");
        if (!question.isEmpty() &&
            AskYesNo(question + tr("Do you want to remove all selected tasks?")) == QMessageBox::No)
            return;
    }
    removeTasks(modelRows);
    const int rows = proxyModel->rowCount();
    // The row that moved up into the gap becomes current, or the last one if the gap was at the
    // end. Of six rows, removing 2 and 3 selects row 2; removing 4 and 5 leaves four rows, so row
    // 3 is taken.
    if (smallest < rows)
        makeRowCurrent(smallest);
    else if (rows > 0)
        makeRowCurrent(rows - 1);
}
