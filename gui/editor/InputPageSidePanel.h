#pragma once

#include "editor/CommonSidePanel.h"
#include "editor/Ui_inputPageSidePanel.h"

// The input page's side panel: where the source image came from (its path,
// "clipboard" or "n/a"), its sample bit depth and its EXIF summary.
class InputPageSidePanel : public CommonSidePanel, public Ui_inputPageSidePanel {
    Q_OBJECT
public:
    explicit InputPageSidePanel(QWidget* parent = nullptr);

    void connectToEditorForm() override;

    // "8 bits per channel" ... by ImageBitDepth; "? bits per channel" for
    // any other value.
    static QString BitDepthText(int bitDepth);

public slots:
    void updateControlsState() override;

private slots:
    void onSrcImageChanged();
};
