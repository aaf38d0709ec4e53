#pragma once

#include <QWidget>

class BaseFiltrationTaskEditorForm;
class CommonEditorPage;
class DVTask;

// Base of the side panels in the column on the right of a workflow page.
// It learns its page when the page is attached to the main window and from
// then on follows the editor through the main window's signals.
class CommonSidePanel : public QWidget {
    Q_OBJECT
public:
    explicit CommonSidePanel(QWidget* parent = nullptr);

    virtual void connectToEditorForm();
    BaseFiltrationTaskEditorForm* editorForm() const;
    DVTask* task() const;

    CommonEditorPage* page = nullptr;

public slots:
    virtual void onTaskChanged(DVTask* oldTask, DVTask* newTask);
    virtual void onAfterTaskChanged();
    virtual void updateControlsState();
};
