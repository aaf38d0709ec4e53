/*
 * Runs one batch at a time on a BatchProfilerThread and mirrors its state in the buttons. Start
 * makes the thread object, its signals come back as queued calls on the GUI thread, and
 * batchFinished() deletes it, so a non-null m_thread means a batch that has not been wound up yet.
 * Stop merely asks; the controls open again when the finish arrives. setControlsActive() derives
 * the controls from m_thread, m_finished, the two folders and the destination choice, and has to
 * be called after a change to these.
 */
#include "dialogs/BatchProfilerDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QShortcut>
#include <QToolButton>

#include "dialogs/BatchProfilerThread.h"
#include "shell/AppGlobals.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DovrinOptions.h"
#include "shell/SystemSetup.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LineEditEx.h"
#include "widgets/MessageBoxes.h"

BatchProfilerDialog::BatchProfilerDialog(QWidget* parent) : QDialog(EffectiveDialogParent(parent))
{
    setupUi(this);
    ApplySmallFont(this, 127);
    setFixedSize(size());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The fields are named by their tool tips when Start finds them empty.
    sourceFolderEdit->edit()->setToolTip(sourceFolderEdit->toolTip());
    sourceFolderEdit->browseButton()->setToolTip(tr("Select folder with images of the Calibration Target"));
    sourceFolderEdit->caption = tr("Select folder with Calibration Target images");
    if (gOpenSaveDirs)
        sourceFolderEdit->defaultDir = DVOpenSaveDirs::EffDir(gOpenSaveDirs->imageOpenDir, true);
    outputFolderEdit->edit()->setToolTip(outputFolderEdit->toolTip());
    outputFolderEdit->browseButton()->setToolTip(
        tr("Select folder where Dovrin will save the device noise profiles built using the images of the "
           "Calibration Target"));
    outputFolderEdit->caption = tr("Select folder to save profiles");
    if (gOptions)
        outputFolderEdit->defaultDir = gOptions->matchingFolder;
    // Set before the connections below, so clearing the fields does not call controlsChanged().
    sourceFolderEdit->setDir(QString());
    outputFolderEdit->setDir(QString());
    IncreaseTopMargin(sourceFolderGroupBox, 10);
    IncreaseTopMargin(outputFolderGroupBox, 4);

    connect(outputToSourceFolderRB, &QRadioButton::clicked, this, &BatchProfilerDialog::controlsChanged);
    connect(outputToSpecifiedFolderRB, &QRadioButton::clicked, this, &BatchProfilerDialog::controlsChanged);
    connect(sourceFolderEdit, &DirEdit::dirChanged, this, &BatchProfilerDialog::controlsChanged);
    connect(outputFolderEdit, &DirEdit::dirChanged, this, &BatchProfilerDialog::controlsChanged);
    connect(startButton, &QPushButton::clicked, this, &BatchProfilerDialog::startButtonClicked);
    connect(stopOrCloseButton, &QPushButton::clicked, this, &BatchProfilerDialog::stopOrCloseButtonClicked);
    if (gHelpFilePresent) {
        m_helpShortcut = new QShortcut(QKeySequence(Qt::Key_F1), this);
        connect(m_helpShortcut, &QShortcut::activated, this, &BatchProfilerDialog::onHelpShortcutActivated);
    }
    setControlsActive();
}

BatchProfilerDialog::~BatchProfilerDialog()
{
    if (m_thread) {
        // Nothing of the ending batch may reach the controls going away.
        disconnect(m_thread, nullptr, this, nullptr);
        m_thread->stop();
        // A QThread must not be destroyed while it runs, so the delete waits for its end. Deleting
        // it here also takes it off the dialog's child list before QObject clears that.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

void BatchProfilerDialog::setControlsActive()
{
    const bool running = m_thread && m_thread->isRunning();
    sourceFolderEdit->setEditEnabled(!running);
    outputFolderEdit->setEditEnabled(!running && outputToSpecifiedFolderRB->isChecked());
    startButton->setEnabled(!running && !m_finished && !sourceFolderEdit->dir().isEmpty() &&
                            (outputToSourceFolderRB->isChecked() || !outputFolderEdit->dir().isEmpty()));
    // After a stop request the button stays disabled until batchFinished() has deleted the thread.
    stopOrCloseButton->setEnabled(!(m_thread && m_thread->stopRequested()));
    stopOrCloseButton->setText(running ? tr("Stop") : tr("Close"));
}

void BatchProfilerDialog::controlsChanged()
{
    m_finished = false;
    setControlsActive();
}

void BatchProfilerDialog::startButtonClicked()
{
    const QString problem = DirEdit::checkDirs({sourceFolderEdit, outputFolderEdit});
    if (!problem.isEmpty()) {
        ShowInformation(problem);
        return;
    }
    // The last thread may have ended while its finish is still queued. The object then still
    // exists although isRunning() is false, and a new one would overwrite the pointer.
    if (m_thread)
        return;
    logTextEdit->clear();
    m_thread = new BatchProfilerThread(this, sourceFolderEdit->dir(), outputToSourceFolderRB->isChecked(),
                                       outputFolderEdit->dir());
    // The thread object lives in the GUI thread but emits from run(), so these automatic
    // connections are queued and the slots may touch widgets.
    connect(m_thread, &BatchProfilerThread::logMessage, this, &BatchProfilerDialog::logMessage);
    connect(m_thread, &BatchProfilerThread::updateProgress, this, &BatchProfilerDialog::updateProgress);
    connect(m_thread, &QThread::finished, this, &BatchProfilerDialog::batchFinished);
    m_thread->start(QThread::InheritPriority);
    setControlsActive();
}

void BatchProfilerDialog::stopOrCloseButtonClicked()
{
    if (!m_thread) {
        reject();
        return;
    }
    m_thread->stop();
    setControlsActive();
}

void BatchProfilerDialog::logMessage(const QString& message, int messageKind)
{
    qDebug().noquote() << message;
    // 4 is BatchProfilerThread::Notice. The other kinds go to the log, where an empty message
    // makes the blank line between two images.
    if (messageKind == 4)
        ShowInformation(message);
    else
        logTextEdit->appendPlainText(message);
}

void BatchProfilerDialog::updateProgress(int newPercent) { profileProgressBar->setValue(newPercent); }

void BatchProfilerDialog::batchFinished()
{
    profileProgressBar->setValue(0);
    if (!m_thread)
        return;
    // finished() is emitted shortly before the thread has really ended, hence the wait before the
    // delete. stopRequested() has to be read while the object exists; a stopped batch leaves
    // m_finished false, so Start can be used again with the same folders.
    m_thread->wait();
    m_finished = !m_thread->stopRequested();
    delete m_thread;
    m_thread = nullptr;
    setControlsActive();
}

void BatchProfilerDialog::onHelpShortcutActivated() { OpenHelpFile(); }

void BatchProfilerDialog::closeEvent(QCloseEvent* event)
{
    // Delivering the queued calls by hand runs batchFinished() here, which deletes the thread and
    // clears m_thread before the window closes.
    if (m_thread) {
        m_thread->stop();
        m_thread->wait();
        // Its last messages and its finish arrive as queued calls.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    event->accept();
    QDialog::closeEvent(event);
}
