#pragma once
// The "Batch Profiler" window: builds a device noise profile for every
// calibration-target shot or scan in a folder tree on a thread of its own,
// with a log, a progress bar and Stop. After a batch that ran to its end,
// Start stays disabled until a folder or the destination choice changes.

#include <QDialog>

#include "dialogs/Ui_batchProfilerDialog.h"

class BatchProfilerThread;
class QShortcut;

class BatchProfilerDialog : public QDialog, public Ui_batchProfilerDialog {
    Q_OBJECT

public:
    explicit BatchProfilerDialog(QWidget* parent);
    // Stops a batch that still runs and waits for it.
    ~BatchProfilerDialog() override;

    BatchProfilerThread* thread() const { return m_thread; }
    bool finished() const { return m_finished; }

public slots:
    void setControlsActive();
    void startButtonClicked();
    void batchFinished();
    void logMessage(const QString& message, int messageKind);
    void updateProgress(int newPercent);
    void stopOrCloseButtonClicked();
    void controlsChanged();
    void onHelpShortcutActivated();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    BatchProfilerThread* m_thread = nullptr;
    bool m_finished = false;
    QShortcut* m_helpShortcut = nullptr;
};
