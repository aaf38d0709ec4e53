#include "editor/ProfilePageToolbar.h"

#include "editor/ProfilePage.h"
#include "noise/NoiseProfile.h"
#include "tasks/DVTask.h"

ProfilePageToolbar::ProfilePageToolbar(QWidget* parent) : CommonToolbar(parent)
{
    setupUi(this);
}

ProfilePage* ProfilePageToolbar::profilePage() const { return qobject_cast<ProfilePage*>(page); }

void ProfilePageToolbar::connectToEditorForm()
{
    CommonToolbar::connectToEditorForm();
    ProfilePage* p = profilePage();
    if (!p)
        return;
    connect(autoProfileButton, &QAbstractButton::clicked, p, &ProfilePage::autoBuildProfile);
    connect(loadProfileButton, &QAbstractButton::clicked, p, qOverload<>(&ProfilePage::loadProfile));
    connect(autoMatchButton, &QAbstractButton::clicked, p, &ProfilePage::autoMatchProfile);
    connect(autoFineTuneButton, &QAbstractButton::clicked, p, &ProfilePage::autoFineTune);
}

void ProfilePageToolbar::updateControlsState()
{
    DVTask* t = task();
    ProfilePage* p = profilePage();
    autoFineTuneButton->setEnabled(t && t->profile()->hasProfile != 0);
    autoProfileButton->setEnabled(!p || p->noSelectionOrAtLeast(ProfilePage::BuildMinSide));
}
