/*
 * Fills a fixed-size dialog once, in its constructor, from the task's profile; a null task gives
 * zero levels and quality. The noise levels are gathered first, their largest value becomes the
 * common scale, and then each row is drawn against it. The dialog owns the decoded sample image
 * and lends it to the frame. Its size is fixed in the constructor and again by an event posted to
 * itself, which is handled once the event loop runs.
 */
#include "editor/ProfileViewerDialog.h"

#include <QEvent>
#include <QShortcut>

#include <algorithm>
#include <cmath>

#include "shell/AppGlobals.h"
#include "shell/SettingsStore.h"
#include "shell/SystemSetup.h"
#include "core/image/ColourSpace.h"
#include "core/exif/ExifSummary.h"
#include "core/exif/ExifTexts.h"
#include "core/image/Image.h"
#include "noise/profile/NoiseProfile.h"
#include "tasks/DVTask.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/GuiHelpers.h"

namespace {

// Zero means that no type has been registered yet, and event() tests for that. The value is shared
// by all dialogs of this class.
int g_refixEventType = 0;

QColor AdaptedColour(QRgb rgb)
{
    ApplicationStylist* stylist = ApplicationStylist::instance();
    return QColor(stylist ? stylist->adaptColor(rgb) : rgb);
}

} // namespace

ProfileViewerDialog::ProfileViewerDialog(QWidget* parent, DVTask* task)
    : QDialog(EffectiveDialogParent(parent)), task(task)
{
    setupUi(this);
    // The destructor saves the position under the same key.
    RestoreWindowPos(gUserSettings, QStringLiteral("ProfileViewWin"), this, IsCleanStart());

    QSet<QWidget*> keepBold{profileQualityLabel};
    ApplySmallFont(this, 127, &keepBold);

    const NoiseProfile* profile = task ? task->profile() : nullptr;
    fillLevels();

    if (profile && profile->hasSample) {
        // From here on sampleImage is non-null only if decoding succeeded. A failed decode deletes
        // the image and resets the pointer, which later decides whether notSavedLabel is shown and
        // what the destructor deletes.
        sampleImage = new Image;
        if (profile->DecodeSampleImage(*sampleImage)) {
            noiseSampleFrame->setImage(sampleImage);
        } else {
            delete sampleImage;
            sampleImage = nullptr;
        }
    }

    Dovrin::ExifSummary summary;
    // Clearing comes first so that, without a profile, the description is made from an empty
    // summary.
    summary.Clear();
    if (profile)
        Dovrin::ParseExifBlob(summary, profile->exif.data, profile->exif.length);
    exifEdit->setPlainText(QString::fromUtf8(Dovrin::DescribeExif(summary, Dovrin::ExifDescribeFull).c_str()));

    const double q = profile ? double(profile->Quality()) : 0.0;
    profileQualityLabel->setText(QualityText(q));

    profileInfoBox->profile = profile;
    profileInfoBox->setFont(allLevelLabel->font());
    // The height is asked for after the profile and the font are set, so both are in place when it
    // is worked out.
    profileInfoBox->setFixedHeight(profileInfoBox->preferredHeight());

    QMargins qm = qualityGroupBox->layout()->contentsMargins();
    qm.setBottom(qm.top());
    qualityGroupBox->layout()->setContentsMargins(qm);
    QMargins sm = noiseSampleGroupBox->layout()->contentsMargins();
    sm.setTop(sm.top() + 8);
    noiseSampleGroupBox->layout()->setContentsMargins(sm);
    noiseSampleGroupBox->layout()->setSpacing(noiseSampleGroupBox->layout()->spacing() + 2);

    adjustSize();
    // This follows adjustSize, so showing or hiding the label has no part in the size measured
    // there.
    notSavedLabel->setVisible(sampleImage == nullptr);
    setFixedSize(width(), height());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    // The type has to be registered before the event is built from it. Posting, unlike sending,
    // delays the second size fix until after construction.
    RegisterEventTypeOnce(g_refixEventType);
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(g_refixEventType)));

    connect(okButton, &QAbstractButton::clicked, this, &QDialog::accept);
    if (gHelpFilePresent) {
        helpShortcut = new QShortcut(QKeySequence(Qt::Key_F1), this);
        helpShortcut->setContext(Qt::WindowShortcut);
        connect(helpShortcut, &QShortcut::activated, this, &ProfileViewerDialog::onHelpShortcutActivated);
    }
}

ProfileViewerDialog::~ProfileViewerDialog()
{
    SaveWindowPos(gUserSettings, QStringLiteral("ProfileViewWin"), this);
    // The frame is a child widget and is destroyed only after this body, so it must let go of the
    // image before the image is deleted.
    noiseSampleFrame->setImage(nullptr);
    delete sampleImage;
}

QString ProfileViewerDialog::QualityText(double quality)
{
    // Rounding NaN or infinity to an integer has no defined result, so such a quality is shown as
    // "0%".
    const double q = std::isfinite(quality) ? quality : 0.0;
    return QString::number(std::lround(100.0 * q)) + QStringLiteral("%");
}

bool ProfileViewerDialog::event(QEvent* e)
{
    if (g_refixEventType != 0 && e->type() == QEvent::Type(g_refixEventType)) {
        setFixedSize(width(), height());
        return true;
    }
    return QDialog::event(e);
}

void ProfileViewerDialog::onHelpShortcutActivated() { OpenHelpFile(); }

// The scale must be complete before the first row is filled, because fillLevelRow reads it as the
// bar's maximum.
void ProfileViewerDialog::fillLevels()
{
    float overall = 0, bands[4] = {0, 0, 0, 0}, c0 = 0, c1 = 0, c2 = 0;
    int space = 1;
    if (task) {
        task->profile()->NoiseLevels(overall, bands, c0, c1, c2);
        space = task->profile()->colourSpace;
    }
    // The number indexes ColourSpaceInfos below, so an invalid one from the profile is replaced by
    // 1, the value also used without a task.
    if (!IsValidColourSpace(space))
        space = 1;
    const double levels[8] = {overall, c0, c1, c2, bands[0], bands[1], bands[2], bands[3]};
    scale = 0.0;
    // Skipping non-finite levels keeps one infinite value from spoiling the scale of the other
    // bars. Levels of 2.5, 4.0 and infinity give a scale of 4.0; with nothing above zero it stays
    // 0.
    for (double v : levels)
        if (std::isfinite(v))
            scale = std::max(scale, v);

    const ColourSpaceInfo& info = ColourSpaceInfos[space];
    auto channelColour = [&info](int c) {
        const uint8_t* rgb = info.displayColour[c];
        return AdaptedColour(qRgb(rgb[0], rgb[1], rgb[2]));
    };
    auto channelName = [&info](int c) { return QString::fromLatin1(info.channels[c].channelName); };
    // An empty caption leaves the form's label text alone. The three channel rows pass a name
    // because theirs depends on the colour space.
    fillLevelRow(allLevelHist, allLevelValueLabel, allLevelLabel, AdaptedColour(qRgb(0, 128, 128)), overall,
                 QString());
    fillLevelRow(xLevelHist, xLevelValueLabel, xLevelLabel, channelColour(0), c0, channelName(0));
    fillLevelRow(yLevelHist, yLevelValueLabel, yLevelLabel, channelColour(1), c1, channelName(1));
    fillLevelRow(zLevelHist, zLevelValueLabel, zLevelLabel, channelColour(2), c2, channelName(2));
    const QColor band = AdaptedColour(qRgb(0, 255, 255));
    fillLevelRow(hfHist, hfValueLabel, hfLabel, band, bands[0], QString());
    fillLevelRow(mfHist, mfValueLabel, mfLabel, band, bands[1], QString());
    fillLevelRow(lfHist, lfValueLabel, lfLabel, band, bands[2], QString());
    fillLevelRow(vlfHist, vlfValueLabel, vlfLabel, band, bands[3], QString());
}

// Values are shown with a point whatever the user's locale: the same text
// DovrinCL prints.
void ProfileViewerDialog::fillLevelRow(HistogramWidget* hist, QLabel* value, QLabel* label, const QColor& colour,
                                       double level, const QString& caption)
{
    // A non-finite level is drawn as zero and printed as "0.00".
    const double v = std::isfinite(level) ? level : 0.0;
    hist->setValue(colour, 0.0, scale, v);
    value->setText(QString::number(v, 'f', 2));
    if (!caption.isEmpty())
        label->setText(caption);
}
