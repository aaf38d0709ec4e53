/*
 * Keeps the output panel in step with the current task: the file name with its changed mark, the
 * bit depth combo and the status text. Signals of the output image, the editor form and the page's
 * refresh calls lead to updateDstFileNameAndChangedFlag, which ends in taskStatusUpdated, so that
 * name and status are renewed together. The combo is refilled from the task while the updating
 * flag is set, and a user's choice goes back through the output page's setDstBD.
 */
#include "editor/OutputPageSidePanel.h"

#include "core/imagefiles/ImageIO.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/InputPageSidePanel.h"
#include "editor/OutputPage.h"
#include "tasks/DVTask.h"
#include "tasks/QueueTask.h"
#include "widgets/GuiHelpers.h"

OutputPageSidePanel::OutputPageSidePanel(QWidget* parent) : CommonSidePanel(parent)
{
    setupUi(this);
    ApplySmallFont(this, 127);
    IncreaseTopMargin(outputImageGroupBox, 4);
    // The combo row is as high as the labels of the other rows.
    const int h = outputImageBitdepthCombo->sizeHint().height();
    // The height missing from 22 pixels is split between the top and bottom margins, and an odd
    // pixel goes to the bottom: a hint of 17 lacks 5, so 2 are added above and 3 below.
    if (h < 22) {
        QMargins m = bitdepthLayout->contentsMargins();
        m.setTop(m.top() + (22 - h) / 2);
        m.setBottom(m.bottom() + (22 - h) - (22 - h) / 2);
        bitdepthLayout->setContentsMargins(m);
    }
    statusCaptionLabel->setFixedWidth(outputImageBitdepthLabel->sizeHint().width());
    // Stays disabled until onSrcImageChanged finds a task with a source.
    outputImageBitdepthCombo->setEnabled(false);
}

void OutputPageSidePanel::connectToEditorForm()
{
    CommonSidePanel::connectToEditorForm();
    connect(outputImageBitdepthCombo, &QComboBox::currentIndexChanged, this,
            &OutputPageSidePanel::onOutputImageBitdepthComboCurrentIndexChanged);
    if (BaseFiltrationTaskEditorForm* form = editorForm()) {
        connect(form, &BaseFiltrationTaskEditorForm::srcImageChanged, this, &OutputPageSidePanel::onSrcImageChanged);
        connect(form, &BaseFiltrationTaskEditorForm::taskChangedEmittedByQueue, this,
                &OutputPageSidePanel::taskStatusUpdated);
    }
    // A task the window had before the page was attached.
    if (DVTask* t = task()) {
        // A null old task means there is nothing to disconnect. The unique connections made there
        // keep a later call for the same task from doubling the updates.
        onTaskChanged(nullptr, t);
        onSrcImageChanged();
        onAfterTaskChanged();
    }
}

// Moves the two output image connections from the old task to the new one, so that a task no
// longer shown can't refresh this panel. Either pointer may be null.
void OutputPageSidePanel::onTaskChanged(DVTask* oldTask, DVTask* newTask)
{
    if (oldTask) {
        OutputImage* out = oldTask->outputImage();
        disconnect(out, &OutputImage::saveParamsChanged, this, &OutputPageSidePanel::updateDstFileNameAndChangedFlag);
        disconnect(out, &OutputImage::notSavedChanged, this, &OutputPageSidePanel::updateDstFileNameAndChangedFlag);
    }
    if (newTask) {
        OutputImage* out = newTask->outputImage();
        connect(out, &OutputImage::saveParamsChanged, this, &OutputPageSidePanel::updateDstFileNameAndChangedFlag,
                Qt::UniqueConnection);
        connect(out, &OutputImage::notSavedChanged, this, &OutputPageSidePanel::updateDstFileNameAndChangedFlag,
                Qt::UniqueConnection);
    }
}

void OutputPageSidePanel::onAfterTaskChanged() { updateDstFileNameAndChangedFlag(); }

// The changed mark also follows the output's readiness, which changes
// without a signal of the output image (new settings, a new bit depth).
void OutputPageSidePanel::updateControlsState() { updateDstFileNameAndChangedFlag(); }

void OutputPageSidePanel::onSrcImageChanged()
{
    // Clearing and filling the combo changes its current index and emits currentIndexChanged. The
    // flag keeps these changes from being taken for a user's choice and written to the task.
    updating = true;
    outputImageBitdepthCombo->clear();
    DVTask* t = task();
    const bool withSource = t && (t->source()->allocated || t->source()->swappedOut);
    if (withSource) {
        // Item index = ImageBitDepth.
        for (int depth = BitDepth8; depth <= BitDepthFloat; ++depth)
            outputImageBitdepthCombo->addItem(InputPageSidePanel::BitDepthText(depth));
        outputImageBitdepthCombo->setCurrentIndex(int(t->dstBitDepth()));
    }
    outputImageBitdepthCombo->setEnabled(withSource);
    updating = false;
    updateDstFileNameAndChangedFlag();
}

void OutputPageSidePanel::onOutputImageBitdepthComboCurrentIndexChanged(int index)
{
    // An emptied combo reports index -1. The index is cast straight to ImageBitDepth below, so a
    // number that is no valid depth has to stop here.
    if (updating || index < 0 || !IsValidBitDepth(index))
        return;
    if (auto* outputPage = qobject_cast<OutputPage*>(page))
        outputPage->setDstBD(ImageBitDepth(index));
}

void OutputPageSidePanel::updateDstFileNameAndChangedFlag()
{
    DVTask* t = task();
    if (!t || !(t->source()->allocated || t->source()->swappedOut)) {
        SetPathLabel(fileNameLabel, QStringLiteral("n/a"), false);
    } else {
        OutputImage* out = t->outputImage();
        // A missing result counts as changed too: the mark is absent only when a result exists and
        // is saved.
        SetPathLabel(fileNameLabel, out->fileName(), !out->hasResult() || out->isNotSaved());
    }
    taskStatusUpdated();
}

void OutputPageSidePanel::taskStatusUpdated()
{
    DVTask* t = task();
    QString text;
    QString tip;
    QColor background;
    if (auto* queued = qobject_cast<QueueTask*>(t)) {
        float sortValue = 0;
        QColor colour;
        queued->GetOutputStatus(text, tip, sortValue, colour, background);
    } else if (t) {
        // A task outside the queue: the same words without the queue's states.
        OutputImage* out = t->outputImage();
        // Only a fraction strictly between 0 and 1 counts as running: 0.4 gives "processing",
        // while 0 and 1 leave the decision to the result and its saved state.
        const float fraction = t->FilterProgress();
        if (fraction > 0.0f && fraction < 1.0f)
            text = tr("processing");
        else if (!out->hasResult())
            text = tr("not ready");
        else
            text = out->isNotSaved() ? tr("ready, not saved") : tr("ready, saved");
    } else {
        text = tr("n/a");
    }
    // A default QColor is invalid and stands for no background. Turning the fill off then hides a
    // colour that an earlier call left in the palette.
    statusLabel->setAutoFillBackground(background.isValid());
    if (background.isValid()) {
        QPalette pal = statusLabel->palette();
        // The colour is set for all three groups, so that it stays the same when the window loses
        // focus or the label is disabled.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(group, QPalette::Window, background);
        statusLabel->setPalette(pal);
    }
    statusLabel->setText(text);
    statusLabel->setToolTip(tip);
}
