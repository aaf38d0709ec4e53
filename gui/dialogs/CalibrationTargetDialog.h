#pragma once
// "Profiling with Calibration Target": how to shoot or scan the target for a
// digital camera, a flatbed scanner and a film scanner; shows the target
// full screen and saves it as a PNG image to print.

#include <QDialog>

#include "dialogs/Ui_calibrationTargetDialog.h"

class QShortcut;

class CalibrationTargetDialog : public QDialog, public Ui_calibrationTargetDialog {
    Q_OBJECT

public:
    explicit CalibrationTargetDialog(QWidget* parent);

    // The file name the save command proposes: "Calibration Target.png" in
    // the user's pictures folder (the home folder when there is none).
    static QString proposedSavePath();
    // Paints the target for a desktop of the given size and writes it as PNG
    // through a temporary file renamed into place; the user's text of the
    // failure, empty on success.
    static QString saveTargetImage(const QString& path, const QSize& desktop);
    // The size of the desktop the saved target is made for: the primary
    // screen's virtual geometry.
    static QSize desktopSize();

public slots:
    void moreInfoLabelLinkActivated();
    void displayTargetButtonClicked();
    void saveTargetButtonClicked();
    void onHelpShortcutActivated();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QShortcut* m_helpShortcut = nullptr;
};
