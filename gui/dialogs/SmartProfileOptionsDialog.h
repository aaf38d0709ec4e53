#pragma once

#include <QDialog>

#include "dialogs/Ui_smartProfileOptionsDialog.h"

// Which of its two profiles Smart Profile prefers: the options' smart
// profile kind (0 automatic, 1 Auto Profile, 2 Auto Match). Changes only
// the option in memory; the options are saved with the others.
class SmartProfileOptionsDialog : public QDialog, public Ui_smartProfileOptionsDialog
{
    Q_OBJECT

public:
    explicit SmartProfileOptionsDialog(QWidget* parent);

    void loadControls();
    void storeControls();

public slots:
    void accept() override;
};
