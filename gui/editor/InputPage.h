#pragma once

#include "editor/CommonEditorPage.h"

// The "Input" workflow page. Stand-in until the page itself is built: the
// common page frame with its page views and nothing more.
class InputPage : public CommonEditorPage {
    Q_OBJECT
public:
    explicit InputPage(QWidget* parent = nullptr);
};
