#pragma once
// Asks how the output images of the tasks selected in the queue are saved:
// beside their input images or in one folder, in which format with which
// quality or compression, and whether finished tasks leave the queue. It
// edits the application's default save options and hands back only OK or
// Cancel.

#include <QDialog>

#include "dialogs/Ui_saveOptionsDialog.h"

class SaveOptionsDialog : public QDialog, public Ui::saveOptionsDialog {
    Q_OBJECT
public:
    // someDone: at least one selected task has its output image; someNotDone:
    // at least one has not.
    SaveOptionsDialog(QWidget* parent, bool showAutoRemove, bool someDone, bool someNotDone);

    void loadControls();
    // The note about tasks without an output image yet; empty when none.
    static QString noteText(bool someDone, bool someNotDone);

public slots:
    void accept() override;

private slots:
    void updateControlsState();
    void jpegQualitySliderChange();
    void pngCompressionSliderChange();
};
