/*
 * Loads one image and shows it, or puts a welcome page with the load error or a hint in its place.
 * The constructor does the loading and picks the page, the first show restores the saved geometry
 * and fits the image, and closing saves the geometry again. A null image is the shared sign that
 * there is nothing to draw, and both the page choice and the later fit test it.
 */
#include "app/InterimWindow.h"

#include "app/AppGlobals.h"
#include "app/DVOpenSaveDirs.h"
#include "app/DVSystemData.h"
#include "app/SettingsStore.h"

#include "core/ImageIO.h"
#include "core/ImageIOMessages.h"
#include "core/ProcessorCount.h"
#include "gpu/GPUSettings.h"
#include "widgets/ZoomView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>

InterimWindow::InterimWindow(const StartupRequest& request, QWidget* parent)
    : QMainWindow(parent)
{
    pages = new QStackedWidget(this);
    view = new ZoomView(pages);
    pages->addWidget(view);
    setCentralWidget(pages);
    status = new QLabel(this);
    statusBar()->addWidget(status, 1);
    setWindowIcon(QIcon(":/new/prefix1/256x256.png"));

    const int cpus = gSystemData ? gSystemData->cpuCount : static_cast<int>(WorkerThreadCount.load());
    // A count of 0, used when the GPU is switched off, makes windowTitleText leave out the GPU
    // part.
    const int gpus = ActiveGPUSettings.enabled ? ActiveGPUSettings.devicesInUse : 0;
    setWindowTitle(windowTitleText(cpus, gpus));

    // Just the first file is loaded; further names in the request are not used here.
    if (!request.files.isEmpty()) {
        const QString path = request.files.first();
        image = std::make_unique<Dovrin::ImageIO>();
        const Dovrin::ImageIOResult result = image->Load(QFile::encodeName(path).constData(), false, true);
        if (result.code == Dovrin::LoadOk) {
            view->setSrcImage(image.get());
            status->setText(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
            // The folder is remembered after a successful load, so a bad path leaves the last open
            // folder as it was.
            if (gOpenSaveDirs)
                gOpenSaveDirs->setImageOpenDir(QFileInfo(path).absolutePath());
        } else {
            error = QString::fromUtf8(
                Dovrin::ImageLoadErrorText(QFile::encodeName(path).toStdString(), result.code, result.message).c_str());
            // Dropping the half-made image makes the check below build the welcome page and keeps
            // the first show from fitting it.
            image.reset();
            status->setText(error.simplified());
        }
    } else {
        status->setText(tr("No image: start Dovrin with image files to open them."));
    }
    if (!image) {
        // Nothing to show: the product's logo and what to do instead of an
        // empty view.
        auto* welcome = new QLabel(pages);
        welcome->setAlignment(Qt::AlignCenter);
        welcome->setTextFormat(Qt::RichText);
        // The label takes rich text, so the message is escaped: a file name holding < or & would
        // otherwise be read as markup.
        welcome->setText(QString("<img src=\":/ProductImages/Logo.png\"><p>%1</p>")
                             .arg((error.isEmpty() ? tr("Open an image by starting Dovrin with its file name.")
                                                   : error)
                                      .toHtmlEscaped()));
        pages->addWidget(welcome);
        pages->setCurrentWidget(welcome);
    }
    // This is also the fallback size: RestoreWindowGeometry comes back to it, centred, when no
    // usable geometry is stored.
    resize(960, 680);
}

// The image is a member and is destroyed before the base class deletes the child widgets, so
// without this step the view would outlive what it points to.
InterimWindow::~InterimWindow()
{
    // The view draws from the image: it lets go first.
    view->setSrcImage(nullptr);
}

// With no translation loaded, 8 cores and 1 GPU give "Dovrin (64-bit; using 8 CPU core(s), 1
// GPU(s))"; with 0 GPUs the text closes right after the cores.
QString InterimWindow::windowTitleText(int cpuCores, int gpus)
{
    QString title = "Dovrin (64-bit; using "
        + QCoreApplication::translate("FiltrationTaskEditorForm", "%n CPU core(s)", nullptr, cpuCores);
    if (gpus > 0)
        title += ", " + QCoreApplication::translate("FiltrationTaskEditorForm", "%n GPU(s)", nullptr, gpus);
    return title + ")";
}

void InterimWindow::showEvent(QShowEvent* event)
{
    // Show events come again after hiding or minimising; the flag keeps a later one from undoing
    // the user's own move, size or zoom.
    if (firstShowPending) {
        firstShowPending = false;
        RestoreWindowGeometry(gUserSettings, "JobWin", this, false);
        // Fit once the view has its final size.
        QTimer::singleShot(0, this, [this] {
            if (image)
                view->zoomFit(true);
        });
    }
    QMainWindow::showEvent(event);
}

void InterimWindow::closeEvent(QCloseEvent* event)
{
    // The key must match the one in showEvent, or the saved place is not found at the next start.
    SaveWindowGeometry(gUserSettings, "JobWin", this);
    QMainWindow::closeEvent(event);
}
