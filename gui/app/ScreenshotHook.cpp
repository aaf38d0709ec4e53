#include "app/ScreenshotHook.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Idle: after the wait, the window has stayed visible over three polls 50 ms
// apart, each made after the pending events were handled.
class ScreenshotTaker : public QObject {
public:
    ScreenshotTaker(const QString& path, int waitMs, QWidget* fallback)
        : QObject(qApp), target(path), window(fallback)
    {
        QTimer::singleShot(waitMs, this, [this] { poll(); });
    }

private:
    void poll()
    {
        QApplication::processEvents();
        if (!window || !window->isVisible() || ++quietPolls < 3) {
            if (++polls < 200) {
                QTimer::singleShot(50, this, [this] { poll(); });
                return;
            }
        }
        QWidget* active = QApplication::activeWindow();
        QWidget* shot = active ? active : window.data();
        bool saved = false;
        if (shot)
            saved = shot->grab().save(target, "PNG");
        if (!saved)
            std::fprintf(stderr, "Dovrin: could not write the screenshot %s\n", qPrintable(target));
        QApplication::closeAllWindows();
        // A window that refuses to close would keep the program running.
        QTimer::singleShot(2000, qApp, [] { QApplication::exit(0); });
    }

    QString target;
    QPointer<QWidget> window;
    int quietPolls = 0;
    int polls = 0;
};

} // namespace

void InstallScreenshotHook(QWidget* fallback)
{
    const QString path = qEnvironmentVariable("DOVRIN_SCREENSHOT");
    if (path.isEmpty())
        return;
    bool ok = false;
    double seconds = qEnvironmentVariable("DOVRIN_SCREENSHOT_WAIT").toDouble(&ok);
    if (!ok || seconds < 0)
        seconds = 1.0;
    new ScreenshotTaker(path, static_cast<int>(seconds * 1000), fallback);
}
