// The window title tells how many threads the engine really uses: the
// "NumThreads" setting as applied (bounded by the processors, at least one),
// never the raw value, with the singular for one core.

#include <climits>

#include "app/MainWindowTestKit.h"
#include "shell/SystemSetup.h"
#include "core/threads/ProcessorCount.h"

namespace {

class WindowTitleThreads : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetProcessorCountsForTesting(8, 4);
        savedCpuCount = gSystemData->cpuCount;
        gSystemData->cpuCount = 8;
    }
    void TearDown() override
    {
        gSystemData->cpuCount = savedCpuCount;
        SetProcessorCountsForTesting(0, 0);
        MainWindowTest::TearDown();
    }

    // The title after the setting is read and applied as at start-up.
    QString titleFor(const QString& stored)
    {
        settings->setValue(QStringLiteral("NumThreads"), stored);
        TestOptions().load(settings.get());
        TestOptions().apply();
        return window->windowTitleText();
    }

    int savedCpuCount = 1;
};

TEST_F(WindowTitleThreads, TheTitleTellsTheThreadsTheEngineUses)
{
    open();
    struct Case {
        const char* stored;
        int used; // 0: whatever the engine took, within 1..8
    };
    const Case cases[] = {
        {"abc", 0}, {"-5", 0}, {"0", 0}, {"", 0}, {"99999999999", 0},
        {"1", 1},   {"3", 3},  {"8", 8}, {"64", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const QString title = titleFor(QString::fromLatin1(c.stored));
        const int used = int(WorkerThreadCount.load());
        ASSERT_GE(used, 1);
        ASSERT_LE(used, 8);
        if (c.used != 0) {
            EXPECT_EQ(used, c.used);
        }
        const QString expected = used == 1 ? QStringLiteral("Dovrin (64-bit; using 1 CPU core)")
                                           : QStringLiteral("Dovrin (64-bit; using %1 CPU cores)").arg(used);
        EXPECT_EQ(title, expected);
    }
}

TEST_F(WindowTitleThreads, AnyCountBelowOneIsTitledAsOneCore)
{
    using Form = FiltrationTaskEditorForm;
    for (int threads : {0, -5, INT_MIN})
        EXPECT_EQ(Form::composeTitle(threads, 0, false, -1, QString()), "Dovrin (64-bit; using 1 CPU core)")
            << threads;
    EXPECT_EQ(Form::composeTitle(-5, 1, false, -1, QString()), "Dovrin (64-bit; using 1 CPU core and 1 GPU)");
    EXPECT_EQ(Form::composeTitle(2, 0, false, -1, QString()), "Dovrin (64-bit; using 2 CPU cores)");
}

}  // namespace
