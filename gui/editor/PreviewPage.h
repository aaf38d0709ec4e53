#pragma once

#include "editor/CommonEditorPage.h"

// The "Preview" workflow page. Stand-in until the page itself is built: the
// common page frame with its page views and nothing more.
class PreviewPage : public CommonEditorPage {
    Q_OBJECT
public:
    explicit PreviewPage(QWidget* parent = nullptr);

    ZoomView* createZoomView(char isMain) override;
};
