/*
 * Shows the current task's noise profile in the panel and writes edits of the device name and mode
 * back to that task. A change of task moves the profileChanged connection to the new one, and
 * onAfterTaskChanged then refreshes the fields through the same slot that later profile changes
 * use. The match percentage depends on both the source image and the profile, so a change of
 * either ends in updateMatchDisplay. The edit slots and onProfileChanged share the updating flag,
 * which stops a text from travelling round between field and task. Opening, saving and viewing are
 * handed to the profile page.
 */
#include "editor/ProfilePageSimpleSidePanel.h"

#include <QMouseEvent>

#include <cmath>

#include "shell/AppGlobals.h"
#include "shell/DovrinOptions.h"
#include "shell/PreferencesPlaces.h"
#include "core/imagefiles/ImageIO.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/ProfilePage.h"
#include "noise/profile/NoiseProfile.h"
#include "noise/match/ProfileMatcher.h"
#include "tasks/DVTask.h"
#include "tasks/JobOptions.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/GuiHelpers.h"

ProfilePageSimpleSidePanel::ProfilePageSimpleSidePanel(QWidget* parent) : CommonSidePanel(parent)
{
    setupUi(this);
    ApplySmallFont(this, SmallFontLabel | SmallFontCheckBox | SmallFontGroupBox | SmallFontTextEdit
                             | SmallFontLineEdit | SmallFontComboBox | SmallFontRadioButton);
    IncreaseTopMargin(deviceNoiseProfileGroupBox, 4);
    profileNameEdit->extension = QStringLiteral("dnp");
    profileNameEdit->setNavigateButtonIcon(ApplicationStylist::instance()
                                               ? ApplicationStylist::instance()->profilePopupButtonIcon()
                                               : QStringLiteral("ProfilePopupButton.png"));
    profileNameEdit->setEmptyText(tr("profile not ready"));
    profileNameEdit->setEmptyToolTip(
        tr("Build a noise profile by analysing a uniform area or load a ready-made profile."));
    profileNameEdit->noFilesMessage = NoProfilesInFolderText();
    connect(profileNameEdit, &FileNameEditWithPopup::beforeShowMenu, this,
            &ProfilePageSimpleSidePanel::onProfileEditBeforeShowMenu);
    connect(deviceNameEdit, &QLineEdit::textEdited, this, &ProfilePageSimpleSidePanel::onDeviceNameTextEdited);
    connect(deviceModeEdit, &QPlainTextEdit::textChanged, this, &ProfilePageSimpleSidePanel::onDeviceModeTextChanged);
    connect(deviceNameAndModeCaptionLabel, &DoubleClickableLabel::doubleClicked, this,
            &ProfilePageSimpleSidePanel::onDeviceNameAndModeCaptionLabelDblClicked);
    // The form's own tooltip is kept here because updateMatchDisplay replaces it in two cases and
    // has to put it back in the others.
    matchToolTip = matchLabel->toolTip();
    // Until a profile arrives the labels stay blank instead of showing the form's design-time
    // text.
    qualityLabel->clear();
    matchLabel->clear();
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        connect(stylist, &ApplicationStylist::styleApplied, this, &ProfilePageSimpleSidePanel::onStylistStyleChanged);
}

ProfilePage* ProfilePageSimpleSidePanel::profilePage() const { return qobject_cast<ProfilePage*>(page); }

// A null task counts as having no data, but a task must have a profile object, since its pointer
// is used unchecked.
bool ProfilePageSimpleSidePanel::hasProfileData() const
{
    DVTask* t = task();
    return t && t->profile()->hasProfile != 0;
}

// If the form or the page is missing, the base class's connections are still made and the panel's
// own are left out. loadProfile has two overloads, so each connection names one: the open button
// takes the version without arguments, and a file picked in the name field passes its path.
void ProfilePageSimpleSidePanel::connectToEditorForm()
{
    CommonSidePanel::connectToEditorForm();
    BaseFiltrationTaskEditorForm* form = editorForm();
    ProfilePage* p = profilePage();
    if (!form || !p)
        return;
    connect(form, &BaseFiltrationTaskEditorForm::srcImageChanged, this, &ProfilePageSimpleSidePanel::onSrcImageChanged);
    connect(profileOpenButton, &QAbstractButton::clicked, p, qOverload<>(&ProfilePage::loadProfile));
    connect(profileSaveButton, &QAbstractButton::clicked, p, &ProfilePage::saveProfile);
    connect(profileInfoButton, &QAbstractButton::clicked, p, &ProfilePage::showProfileViewer);
    connect(profileNameEdit, &FileNameEditWithPopup::fileSelected, p,
            qOverload<const QString&>(&ProfilePage::loadProfile));
}

// The old task is disconnected first, so that its later profile changes no longer reach a panel
// showing another task. Either pointer may be null.
void ProfilePageSimpleSidePanel::onTaskChanged(DVTask* oldTask, DVTask* newTask)
{
    if (oldTask)
        disconnect(oldTask, &DVTask::profileChanged, this, &ProfilePageSimpleSidePanel::onProfileChanged);
    if (newTask)
        connect(newTask, &DVTask::profileChanged, this, &ProfilePageSimpleSidePanel::onProfileChanged);
}

void ProfilePageSimpleSidePanel::onAfterTaskChanged()
{
    // With these flags set, the quality, match, file name and device texts are all refreshed. A
    // null task makes the slot return at once.
    onProfileChanged(task(), true, true, false, true, true);
}

void ProfilePageSimpleSidePanel::updateControlsState()
{
    const bool data = hasProfileData();
    // The casts give the list one element type, which the loop needs because the widgets are of
    // different classes. The open button is left out, so a profile can still be loaded when there
    // is none.
    for (QWidget* w : {static_cast<QWidget*>(profileSaveButton), static_cast<QWidget*>(profileInfoButton),
                       static_cast<QWidget*>(deviceNameAndModeCaptionLabel), static_cast<QWidget*>(deviceNameEdit),
                       static_cast<QWidget*>(deviceModeEdit)})
        w->setEnabled(data);
}

// The folder is handed back through the reference. Without global options, a default-constructed
// JobOptions supplies it.
void ProfilePageSimpleSidePanel::onProfileEditBeforeShowMenu(QString& folder)
{
    folder = gOptions ? gOptions->profileFolder : JobOptions().profileFolder;
}

void ProfilePageSimpleSidePanel::onDeviceNameTextEdited()
{
    DVTask* t = task();
    if (updating || !t)
        return;
    // While the flag is set, a profileChanged raised by the task during this call does not rewrite
    // the field being typed in, which would move the cursor.
    updating = true;
    t->SetDeviceName(deviceNameEdit->text());
    updating = false;
}

// Unlike textEdited, textChanged also fires when the program sets the text. The updating check
// therefore keeps the filling done by onProfileChanged from being written back to the task as an
// edit.
void ProfilePageSimpleSidePanel::onDeviceModeTextChanged()
{
    DVTask* t = task();
    if (updating || !t)
        return;
    updating = true;
    t->SetDeviceMode(deviceModeEdit->toPlainText());
    updating = false;
}

// Shift with a left double click reaches the maintenance commands on the
// profile's stored EXIF block.
void ProfilePageSimpleSidePanel::onDeviceNameAndModeCaptionLabelDblClicked(QMouseEvent* event)
{
    ProfilePage* p = profilePage();
    if (!p || !event || event->button() != Qt::LeftButton)
        return;
    const Qt::KeyboardModifiers m = event->modifiers();
    if (!(m & Qt::ShiftModifier))
        return;
    const bool alt = m & Qt::AltModifier;
    const bool control = m & Qt::ControlModifier;
    // Alt and Control choose opposite arguments for the same command, so holding both does
    // nothing.
    if (alt && control)
        return;
    if (alt)
        p->saveProfileEXIFToFile(false);
    else if (control)
        p->saveProfileEXIFToFile(true);
    else
        p->updateEXIFByProfile();
}

void ProfilePageSimpleSidePanel::onStylistStyleChanged()
{
    // The highlight may take its colours from the stylist, so it is applied again under the new
    // style.
    updateMatchDisplay();
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        profileNameEdit->setNavigateButtonIcon(stylist->profilePopupButtonIcon());
}

void ProfilePageSimpleSidePanel::SetLabelHighlighted(QLabel* label, bool on)
{
    if (ApplicationStylist* stylist = ApplicationStylist::instance()) {
        stylist->setLabelHighlighted(label, on);
    } else {
        // A label paints its Window colour only with auto-fill on, so the fallback without a
        // stylist needs both the flag and the colour.
        label->setAutoFillBackground(on);
        if (on) {
            QPalette p = label->palette();
            p.setColor(QPalette::All, QPalette::Window, QColor(255, 221, 80));
            label->setPalette(p);
        }
    }
    // The text is forced to black because a theme's light text would be hard to read on yellow.
    // Starting from the label's current palette keeps the background set above; clearing the
    // highlight drops both colours by assigning an empty palette.
    if (on) {
        QPalette p = label->palette();
        p.setColor(QPalette::All, QPalette::WindowText, Qt::black);
        label->setPalette(p);
    } else {
        label->setPalette(QPalette());
    }
}

void ProfilePageSimpleSidePanel::onSrcImageChanged() { updateMatchDisplay(); }

// Starts from blank text, the form's tooltip and no highlight, which is what remains when there is
// no task, no loaded image or no profile data.
void ProfilePageSimpleSidePanel::updateMatchDisplay()
{
    QString text;
    QString tip = matchToolTip;
    bool highlight = false;
    DVTask* t = task();
    const Dovrin::ImageIO* src = t ? t->source() : nullptr;
    if (src && src->HoldsPixels() && t->profile()->hasProfile != 0) {
        const NoiseProfile& profile = *t->profile();
        // Equal fingerprints tie the profile to this very image, so no score is calculated.
        if (src->contentFingerprint == profile.sourceFingerprint) {
            text = QStringLiteral("(AP)");
            tip = tr("Noise profile was built by Auto Profile using the input image");
        } else {
            const float score = ProfileMatcher::MatchScore(JobMatchingPriorities(), src->contentFingerprint,
                                                           src->exif, profile);
            // The score is a fraction: 0.874 gives "87%". A small positive one such as 0.004 also
            // rounds to "0%", but without the warning tooltip and highlight, which are kept for
            // scores that are not above zero.
            if (score > 0.0f) {
                text = QString::number(std::lround(100.0 * double(score))) + QStringLiteral("%");
            } else {
                text = QStringLiteral("0%");
                tip = tr("Noise profile is for a different device or input image has no metadata");
                highlight = true;
            }
        }
    }
    matchLabel->setText(text);
    matchLabel->setToolTip(tip);
    SetLabelHighlighted(matchLabel, highlight);
}

void ProfilePageSimpleSidePanel::onProfileChanged(DVTask* t, Bool dataChanged, Bool nameChanged, Bool,
                                                  Bool changedFlagChanged, Bool deviceNameModeChanged)
{
    // A signal from a task other than the one shown is ignored.
    if (!t || t != task())
        return;
    const NoiseProfile& profile = *t->profile();
    const bool data = profile.hasProfile != 0;
    if (dataChanged) {
        qualityLabel->setText(data ? QString::number(std::lround(100.0 * double(profile.Quality())))
                                         + QStringLiteral("%")
                                   : QString());
        updateMatchDisplay();
    }
    // The empty text stands for a profile without data, so a change of the
    // data refreshes the name too.
    if (nameChanged || changedFlagChanged || dataChanged)
        profileNameEdit->setFileName(t->profileName(), !data, t->profileModified());
    // When the change comes from the user's own typing, updating is already set and the fields are
    // left as they are. Otherwise it is set around the two calls, because setPlainText triggers
    // onDeviceModeTextChanged.
    if (deviceNameModeChanged && !updating) {
        updating = true;
        deviceNameEdit->setText(QString::fromUtf8(profile.deviceName));
        deviceModeEdit->setPlainText(QString::fromUtf8(profile.exifText));
        updating = false;
    }
}
