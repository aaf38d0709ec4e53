#include "editor/ProfilePage.h"

#include "widgets/ProfilePageView.h"

ProfilePage::ProfilePage(QWidget* parent) : CommonEditorPage(parent)
{
    setObjectName(QStringLiteral("profilePage"));
}

ZoomView* ProfilePage::createZoomView(char)
{
    return new ProfilePageView(this);
}
