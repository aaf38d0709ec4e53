#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <cstdlib>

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
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (ownRuntime)
        QDir(QString::fromLocal8Bit(runtime)).removeRecursively();
    return result;
}
