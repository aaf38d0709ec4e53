#pragma once

#include "editor/CommonEditorPage.h"

// The "Profile" workflow page. Stand-in until the page itself is built: the
// common page frame with its page views and nothing more.
class ProfilePage : public CommonEditorPage {
    Q_OBJECT
public:
    explicit ProfilePage(QWidget* parent = nullptr);

    ZoomView* createZoomView(char isMain) override;
};
