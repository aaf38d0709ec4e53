#pragma once

#include "editor/CommonEditorPage.h"

#include <QStringList>

// The first workflow page ("Input Image"): puts a source image into the
// editor's task from files chosen in a dialog, from a file handed to the
// running program by the desktop, or from the clipboard, and closes it.
// When several files are chosen, the first one that can be used becomes the
// source and all the others go to the queue in the order chosen. Loading,
// pasting and releasing are the task's work; the page orders the steps,
// asks the listeners first and tells the user what failed.
class InputPage : public CommonEditorPage {
    Q_OBJECT
public:
    explicit InputPage(QWidget* parent = nullptr);

    void attachToEditorForm(BaseFiltrationTaskEditorForm* form) override;
    bool canPaste() override;
    // Opens the first usable file of the list as the source and queues the
    // others (see the class comment).
    void openImageFiles(QStringList files);

    // The smallest source the pages work with.
    static constexpr int MinImageSize = 40;

private slots:
    void zoomViewContextMenuRequested(const QPoint& pos);
    void onApplicationOpenedWith(const QString& file);

protected slots:
    void updateMenuItemsState() override;

public slots:
    void paste() override;
    void openImage();
    void closeImage();

private:
    // Asks every listener whether the source may be replaced.
    bool mayChangeSource();
    bool sourceTooSmall() const;
    DVTask* currentTask() const;
};
