#pragma once

#include <QDialog>

#include "queue/Ui_getFileListProgressDialog.h"

// The small frameless strip shown while the add-tasks dialog reads the
// checked folders: a spinning ring of dots, the running count of images
// found and a Cancel button. Cancel only sets the result to 0; the scan
// sees it at its next update and stops.
class GetFileListProgressDialog : public QDialog, public Ui_getFileListProgressDialog
{
    Q_OBJECT

public:
    explicit GetFileListProgressDialog(QWidget* parent);

    // Written by the folder scan while the strip is shown.
    int imagesFound = 0;
    int phase() const { return animationPhase; }

public slots:
    void repaintTimeout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateLabel();

    int animationPhase = 0;
};
