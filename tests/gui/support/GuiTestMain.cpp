#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

// Qt's event queue is invisible to ThreadSanitizer: every event handled comes
// after the calls and signals that worker threads posted before it (their
// side is marked in tsan/QtSyncForTsan.cpp).
extern char gTsanEventQueue;

class TestApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        __tsan_acquire(&gTsanEventQueue);
        return QApplication::notify(receiver, event);
    }
};
#else
using TestApplication = QApplication;
#endif

// One main for every GUI test program: a QApplication must exist before any
// widget, and the offscreen platform lets `ctest -R` run without a display.
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A runtime folder of its own, so that no test program reaches the
    // user's request channel (nor another program's).
    char runtime[] = "/tmp/dovrin-gui-test-XXXXXX";
    const bool ownRuntime = mkdtemp(runtime) != nullptr;
    if (ownRuntime)
        setenv("XDG_RUNTIME_DIR", runtime, 1);
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (ownRuntime)
        QDir(QString::fromLocal8Bit(runtime)).removeRecursively();
    return result;
}
