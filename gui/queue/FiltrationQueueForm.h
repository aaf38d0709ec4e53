#pragma once

#include <QWidget>

// The "All tasks" tab of the main window. Stand-in until the queue tab is
// built: a plain widget.
class FiltrationQueueForm : public QWidget {
    Q_OBJECT
public:
    explicit FiltrationQueueForm(QWidget* parent = nullptr);
};
