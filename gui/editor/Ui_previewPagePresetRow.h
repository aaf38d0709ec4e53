#pragma once
// The preset row that the filter settings page's two side panels share:
// load, save and reset buttons above the preset name field with its popup
// of the preset folder. Each panel's form derives from it so the row's
// widgets carry the same object names in both.

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/FileNameEditWithPopup.h"

class Ui_previewPagePresetRow {
public:
    QWidget* presetWidget = nullptr;
    QWidget* profileNameWidget = nullptr;
    QToolButton* presetOpenButton = nullptr;
    QToolButton* presetSaveButton = nullptr;
    QToolButton* resetButton = nullptr;
    FileNameEditWithPopup* presetNameEdit = nullptr;

    // Builds the row inside `parent` with a stretching spacer of the given
    // width between the save and the reset button.
    void setupPresetRow(QWidget* parent, const char* context, int spacerWidth)
    {
        presetWidget = new QWidget(parent);
        presetWidget->setObjectName(QStringLiteral("presetWidget"));
        presetWidget->setFixedHeight(48);
        auto* column = new QVBoxLayout(presetWidget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);

        profileNameWidget = new QWidget(presetWidget);
        profileNameWidget->setObjectName(QStringLiteral("profileNameWidget"));
        auto* row = new QHBoxLayout(profileNameWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        presetOpenButton = MakeButton(profileNameWidget, "presetOpenButton", "PresetOpen.png");
        presetSaveButton = MakeButton(profileNameWidget, "presetSaveButton", "PresetSave.png");
        resetButton = MakeButton(profileNameWidget, "resetButton", "TrashViolet.png");
        row->addWidget(presetOpenButton);
        row->addWidget(presetSaveButton);
        row->addItem(new QSpacerItem(spacerWidth, 22, QSizePolicy::Expanding, QSizePolicy::Minimum));
        row->addWidget(resetButton);
        column->addWidget(profileNameWidget);

        presetNameEdit = new FileNameEditWithPopup(presetWidget);
        presetNameEdit->setObjectName(QStringLiteral("presetNameEdit"));
        presetNameEdit->setFixedHeight(22);
        column->addWidget(presetNameEdit);

        presetOpenButton->setToolTip(QCoreApplication::translate(context, "Load filter settings from a preset..."));
        presetSaveButton->setToolTip(
            QCoreApplication::translate(context, "Save current filter settings as a preset..."));
        resetButton->setToolTip(QCoreApplication::translate(context, "Reset noise filter and sharpening settings"));
    }

private:
    static QToolButton* MakeButton(QWidget* parent, const char* name, const char* icon)
    {
        auto* button = new QToolButton(parent);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(23, 23);
        button->setText(QStringLiteral("..."));
        button->setIcon(QIcon(QStringLiteral(":/new/prefix1/") + QLatin1String(icon)));
        return button;
    }
};
