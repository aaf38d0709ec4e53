/*
 * Lays out the four profiling buttons by hand, connects them to the profile page's commands and
 * enables two of them according to the task and the selection.
 */
#include "editor/ProfilePageToolbar.h"

#include <algorithm>

#include "editor/ProfilePage.h"
#include "noise/profile/NoiseProfile.h"
#include "tasks/DVTask.h"
#include "widgets/GuiHelpers.h"

ProfilePageToolbar::ProfilePageToolbar(QWidget* parent) : CommonToolbar(parent)
{
    setupUi(this);
    // The form's widths suit a narrow font; a wider one widens a button to
    // its text and moves the next along, 4 pixels apart.
    int x = 4;
    for (SquareButton* b : {autoProfileButton, loadProfileButton, autoMatchButton, autoFineTuneButton}) {
        // A button is never made narrower than in the form. If the first is 100 wide but needs
        // 130, it gets 130 and the next starts at 4 + 130 + 4 = 138.
        const int width = std::max(b->width(), ButtonContentWidth(b));
        b->setGeometry(x, b->y(), width, b->height());
        x += width + 4;
    }
    // After the loop x lies 4 pixels beyond the last button, so 6 pixels remain free on the right.
    buttonsWidget->setMinimumWidth(std::max(buttonsWidget->minimumWidth(), x + 2));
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
    // Without a page there is no selection to check, so the button stays enabled.
    autoProfileButton->setEnabled(!p || p->noSelectionOrAtLeast(ProfilePage::BuildMinSide));
}
