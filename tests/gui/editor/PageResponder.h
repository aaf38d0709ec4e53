#pragma once
// A responder for the page tests: boxes and menus as RecordingModalResponder
// answers them, plus the open and save file dialogs (recorded with caption,
// start path and filters, answered from queues) and the queue's list of
// files it could not add.

#include "support/RecordingModalResponder.h"
#include "tasks/QueueTaskInitError.h"
#include "widgets/RichText.h"

struct FileDialogCall {
    QString kind;  // "open", "openMany" or "save"
    QWidget* parent = nullptr;
    QString caption;
    QString path;
    QString filters;
    QString selectedFilter;
};

class PageResponder : public RecordingModalResponder {
public:
    QList<QStringList> openAnswers;  // one list per dialog, in order; then none
    QStringList saveAnswers;         // one name per save dialog; then cancelled
    QList<FileDialogCall> dialogs;
    QStringList addErrorFiles;  // files the queue listed as not added, in order

    QList<bool> menuEntriesEnabled;  // of every entry of every menu shown

    QAction* runPopupMenu(QMenu& menu, const QPoint& pos) override
    {
        for (QAction* a : menu.actions())
            menuEntriesEnabled << a->isEnabled();
        return RecordingModalResponder::runPopupMenu(menu, pos);
    }

    void showAddTasksErrors(QWidget*, const QList<QueueTaskInitError>& errors) override
    {
        for (const QueueTaskInitError& e : errors)
            addErrorFiles << e.file;
    }

    QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) override
    {
        dialogs << FileDialogCall{"openMany", parent, caption, dir, filter, QString()};
        return openAnswers.isEmpty() ? QStringList() : openAnswers.takeFirst();
    }
    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override
    {
        dialogs << FileDialogCall{"open", parent, caption, dir, filter, QString()};
        const QStringList answer = openAnswers.isEmpty() ? QStringList() : openAnswers.takeFirst();
        return answer.isEmpty() ? QString() : answer.first();
    }
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filters,
                            QString* selected, QFileDialog::Options) override
    {
        dialogs << FileDialogCall{"save", parent, caption, path, filters, selected ? *selected : QString()};
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }

    // The texts of the recorded boxes, as shown (rich text).
    QStringList texts() const
    {
        QStringList out;
        for (const RecordedBox& b : boxes)
            out << b.text;
        return out;
    }
};

// The text a box shows for a plain message.
inline QString Shown(const QString& message) { return ToRichText(message); }

