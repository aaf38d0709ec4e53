#pragma once

#include <QDialog>
#include <QList>

#include "dialogs/Ui_addTasksErrorDialog.h"
#include "tasks/QueueTaskInitError.h"

class QSplitter;

// Lists the problems met while tasks were added: one row per input file
// with a warning or error icon, and the full message of the current row
// below. Keeps its geometry and the split between list and message.
class AddTasksErrorDialog : public QDialog, public Ui_addTasksErrorDialog
{
    Q_OBJECT

public:
    // `entries` must outlive the dialog.
    AddTasksErrorDialog(QWidget* parent, const QList<QueueTaskInitError>& entries);
    ~AddTasksErrorDialog() override;

    QSplitter* splitter() const { return m_splitter; }

public slots:
    void errorListCurrentRowChanged(int row);

private:
    const QList<QueueTaskInitError>& m_entries;
    QSplitter* m_splitter;
};
