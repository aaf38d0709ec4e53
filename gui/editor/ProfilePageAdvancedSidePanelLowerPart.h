#pragma once

#include <QWidget>

#include "editor/Ui_profilePageAdvancedSidePanelLowerPart.h"

// The fine-tuning equalizer with its buttons, which the advanced side panel
// appends under the standard panel's controls.
class ProfilePageAdvancedSidePanelLowerPart : public QWidget, public Ui_profilePageAdvancedSidePanelLowerPart {
    Q_OBJECT
public:
    explicit ProfilePageAdvancedSidePanelLowerPart(QWidget* parent = nullptr) : QWidget(parent) { setupUi(this); }
};
