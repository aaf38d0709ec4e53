#include "editor/InputPage.h"

InputPage::InputPage(QWidget* parent) : CommonEditorPage(parent)
{
    setObjectName(QStringLiteral("inputPage"));
}
