#pragma once
// The calibration target shown full screen and in front of every other
// window, so that it can be shot off the monitor; a Close button sits
// centred just above the target's bottom edge. Closing it (the button or
// Escape) drops the stay-on-top flag and the full-screen state first.

#include <QDialog>

class QPushButton;
class QShortcut;

class CalibrationTableDialog : public QDialog {
    Q_OBJECT

public:
    explicit CalibrationTableDialog(QWidget* parent);

    QPushButton* closeButton() const { return m_closeButton; }

public slots:
    void onHelpShortcutActivated();
    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Centres the Close button above the target's bottom edge.
    void placeCloseButton();

    QPushButton* m_closeButton = nullptr;
    QShortcut* m_helpShortcut = nullptr;
};
