#include "editor/OutputPage.h"

#include "widgets/OutputPageView.h"

OutputPage::OutputPage(QWidget* parent) : CommonEditorPage(parent)
{
    setObjectName(QStringLiteral("outputPage"));
}

ZoomView* OutputPage::createZoomView(char)
{
    return new OutputPageView(this);
}
