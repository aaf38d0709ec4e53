#pragma once

#include "editor/CommonToolbar.h"
#include "editor/Ui_profilePageToolbar.h"

class ProfilePage;

// The four most used profiling commands above the profile page's view, and
// the page's progress icon.
class ProfilePageToolbar : public CommonToolbar, public Ui_profilePageToolbar {
    Q_OBJECT
public:
    explicit ProfilePageToolbar(QWidget* parent = nullptr);

    QWidget* buttonsParentWidget() override { return buttonsWidget; }
    void connectToEditorForm() override;
    ProfilePage* profilePage() const;

public slots:
    void updateControlsState() override;
};
