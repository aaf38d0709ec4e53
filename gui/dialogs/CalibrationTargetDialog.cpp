/*
 * Offers the calibration target in two forms: full screen through a modal CalibrationTableDialog,
 * or as a PNG painted off screen by the same painter. Saving asks for a path, derives the picture
 * size from the desktop size, paints into an image and encodes it through QSaveFile.
 * saveTargetImage() reports failure only through the text it returns, and the button's slot is
 * what shows that text to the user.
 */
#include "dialogs/CalibrationTargetDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>

#include "shell/AppGlobals.h"
#include "shell/PathFunctions.h"
#include "shell/SystemSetup.h"
#include "core/imagefiles/ImageIOMessages.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "dialogs/CalibrationTableDialog.h"
#include "dialogs/CalibrationTargetPainter.h"
#include "widgets/GuiHelpers.h"
#include "widgets/HelpOpeners.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WebLinks.h"

CalibrationTargetDialog::CalibrationTargetDialog(QWidget* parent) : QDialog(EffectiveDialogParent(parent))
{
    setupUi(this);
    buttonSeparatorWidget->setFixedWidth(20);
    moreInfoLabel->setToolTip(QString::fromUtf8(ProductWebAddress) + QStringLiteral("/profiling.html"));
    setFixedSize(size());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    connect(moreInfoLabel, &LinkLabel::linkActivated, this, &CalibrationTargetDialog::moreInfoLabelLinkActivated);
    connect(displayTargetButton, &QPushButton::clicked, this, &CalibrationTargetDialog::displayTargetButtonClicked);
    connect(saveTargetButton, &QPushButton::clicked, this, &CalibrationTargetDialog::saveTargetButtonClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    if (gHelpFilePresent) {
        m_helpShortcut = new QShortcut(QKeySequence(Qt::Key_F1), this);
        connect(m_helpShortcut, &QShortcut::activated, this, &CalibrationTargetDialog::onHelpShortcutActivated);
    }
}

void CalibrationTargetDialog::showEvent(QShowEvent* event)
{
    // Pins the window again at whatever size it has by the time it is shown, since the constructor
    // could only fix the size known then.
    setFixedSize(size());
    QDialog::showEvent(event);
}

void CalibrationTargetDialog::moreInfoLabelLinkActivated() { OpenProfilingHelpPage(); }

void CalibrationTargetDialog::displayTargetButtonClicked()
{
    // exec() blocks until the table is closed. The table is a plain heap object, deleted at once
    // so that repeated displays do not pile up dialogs.
    auto* table = new CalibrationTableDialog(this);
    table->exec();
    delete table;
}

QString CalibrationTargetDialog::proposedSavePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(EnsurePathSuffix(QStringLiteral("Calibration Target.png"), QStringLiteral("png")));
}

QSize CalibrationTargetDialog::desktopSize()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // The virtual geometry spans all screens of the desktop: two of 1920 x 1080 side by side give
    // 3840 x 1080, from which the saved target becomes 1440 x 1080. Without a screen, 1024 x 768
    // stands in, already 4:3.
    return screen ? screen->virtualGeometry().size() : QSize(1024, 768);
}

QString CalibrationTargetDialog::saveTargetImage(const QString& path, const QSize& desktop)
{
    const QSize size = CalibrationTargetSaveSize(desktop);
    const std::string shown = PathToStdString(path);
    // A desktop one pixel wide yields a height of 1 * 3 / 4 = 0, and an image without pixels
    // cannot be saved.
    if (size.isEmpty())
        return QString::fromStdString(Dovrin::ImageSaveErrorText(shown, Dovrin::SaveNoPixels, nullptr));
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return QString::fromStdString(Dovrin::ImageSaveErrorText(shown, Dovrin::SaveNoPixels, nullptr));
    // No Close button is in the way here, so the lower text may use the space down to the bottom
    // edge.
    PaintCalibrationTarget(size.width(), size.height(), size.height(), &image);

    // Written beside the target and renamed over it only when complete, so
    // a failed save never leaves a half-written picture in place of a good
    // one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const QFileInfo info(path);
        // Only an existing file that refuses writing gets the specific message; other open
        // failures, such as a missing folder, get the general one.
        const int code = info.exists() && !info.isWritable() ? Dovrin::SaveNotWritable : Dovrin::SaveEncoderFailed;
        return QString::fromStdString(Dovrin::ImageSaveErrorText(shown, code, nullptr));
    }
    // commit() runs only after the encoder succeeded. On either failure the QSaveFile goes out of
    // scope uncommitted, which discards its temporary file and leaves the old picture as it was.
    if (!image.save(&file, "PNG") || !file.commit())
        return QString::fromStdString(Dovrin::ImageSaveErrorText(shown, Dovrin::SaveEncoderFailed, nullptr));
    return QString();
}

void CalibrationTargetDialog::saveTargetButtonClicked()
{
    QString path = GetSaveFileName(this, tr("Select file name to save the Calibration Target"), proposedSavePath(),
                                   tr("PNG (*.png)"));
    // An empty path means the user cancelled, which is not an error.
    if (path.isEmpty())
        return;
    path = EnsureSuffix(path, QStringLiteral("png"));
    const QString error = saveTargetImage(path, desktopSize());
    if (!error.isEmpty())
        ShowError(error);
}

void CalibrationTargetDialog::onHelpShortcutActivated() { OpenHelpFile(); }
