#include "editor/PreviewPage.h"

#include "widgets/PreviewPageView.h"

PreviewPage::PreviewPage(QWidget* parent) : CommonEditorPage(parent)
{
    setObjectName(QStringLiteral("previewPage"));
}

ZoomView* PreviewPage::createZoomView(char)
{
    return new PreviewPageView(this);
}
