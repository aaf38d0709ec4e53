#pragma once

#include "editor/CommonEditorPage.h"

// The "Output" workflow page. Stand-in until the page itself is built: the
// common page frame with its page views and nothing more.
class OutputPage : public CommonEditorPage {
    Q_OBJECT
public:
    explicit OutputPage(QWidget* parent = nullptr);

    ZoomView* createZoomView(char isMain) override;
};
