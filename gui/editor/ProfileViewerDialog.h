#pragma once

#include <QDialog>

#include "editor/Ui_profileViewerDialog.h"

class DVTask;
class Image;
class QShortcut;

// Shows the device noise profile of a task, read-only: its overall quality,
// the embedded noise sample with the profile's facts, its noise levels as
// bars on one common scale, and the metadata of the image it was built from.
class ProfileViewerDialog : public QDialog, public Ui_profileViewerDialog {
    Q_OBJECT
public:
    ProfileViewerDialog(QWidget* parent, DVTask* task);
    ~ProfileViewerDialog() override;

    // A quality fraction as shown: the rounded percentage, "87%" for 0.874.
    static QString QualityText(double quality);
    // The largest of the eight levels shown: every bar's maximum.
    double levelScale() const { return scale; }

protected:
    bool event(QEvent* e) override;

private slots:
    void onHelpShortcutActivated();

private:
    void fillLevels();
    void fillLevelRow(HistogramWidget* hist, QLabel* value, QLabel* label, const QColor& colour, double level,
                      const QString& caption);

    DVTask* task;
    Image* sampleImage = nullptr;
    QShortcut* helpShortcut = nullptr;
    double scale = 0.0;
};
