/*
 * Runs the threading layer with real threads: worker start, wait and failure records, atomic
 * counting, critical sections, processor counts and the timer. Work is handed to a FunctionThread
 * as a lambda, and results are read back after Wait, when the worker is done writing. Tests that
 * may raise alerts hold a CapturedAlerts object, which diverts alert texts into a shared list for
 * its lifetime.
 */
#include "core/memory/AtomicAdd64.h"
#include "core/memory/Memory.h"
#include "core/threads/CriticalRegion.h"
#include "core/threads/DVCriticalSectionChecked.h"
#include "core/threads/DVThread.h"
#include "core/threads/ProcessorCount.h"
#include "core/threads/Task.h"
#include "core/threads/Timer.h"
#include "platform/Alert.h"
#include "platform/Processors.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Guards alertTexts, because an alert can be raised on a worker thread while another thread reads
// the list.
std::mutex alertLock;
std::vector<std::string> alertTexts;

bool CaptureAlert(const char* title, const char* text)
{
    std::lock_guard<std::mutex> hold(alertLock);
    alertTexts.push_back(std::string(title) + "|" + text);
    return false;
}

// Empties the list and installs the hook, then puts the previous hook back when it goes. It has to
// be declared before the objects whose destructors may alert, so that it outlives them.
class CapturedAlerts {
public:
    CapturedAlerts()
    {
        alertTexts.clear();
        previous = platform::SetAlertHook(&CaptureAlert);
    }
    ~CapturedAlerts() { platform::SetAlertHook(previous); }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> hold(alertLock);
        return alertTexts;
    }

private:
    platform::AlertHook previous;
};

// A worker that runs a function, as the engine's workers run their share.
class FunctionThread : public DVThread {
public:
    explicit FunctionThread(std::function<void()> work) : work(std::move(work)) {}
    void run() override { work(); }

private:
    std::function<void()> work;
};

TEST(Threads, ThirtyTwoWorkersCountExactlyWithAtomicAdd64)
{
    constexpr int threads = 32;
    constexpr std::int64_t steps = 100000;
    std::atomic<std::int64_t> counter{0};
    std::atomic<std::int64_t> returnedSum{0};
    std::vector<std::unique_ptr<FunctionThread>> workers;
    // Sized before any worker starts, so the vector never moves and each worker writes only its
    // own slot.
    std::vector<TaskID> seenIds(threads, 0);
    for (int t = 0; t < threads; ++t) {
        // The index is captured by value because the loop changes it while earlier workers are
        // already set up; the rest is shared by reference.
        workers.push_back(std::make_unique<FunctionThread>([&, t] {
            seenIds[t] = CurrentTaskID();
            std::int64_t local = 0;
            for (std::int64_t i = 0; i < steps; ++i)
                local += AtomicAdd64(&counter, 1);
            AtomicAdd64(&returnedSum, local);
        }));
    }
    for (auto& w : workers)
        ASSERT_TRUE(w->Start());
    for (auto& w : workers)
        w->Wait();

    const std::int64_t total = threads * steps;
    EXPECT_EQ(counter.load(), total);
    // Every value 0 .. total-1 is handed out exactly once.
    EXPECT_EQ(returnedSum.load(), total * (total - 1) / 2);

    std::set<TaskID> ids;
    for (int t = 0; t < threads; ++t) {
        EXPECT_TRUE(workers[t]->Finished());
        EXPECT_FALSE(workers[t]->Failed());
        EXPECT_EQ(seenIds[t], workers[t]->taskID());
        EXPECT_NE(seenIds[t], 0u);
        ids.insert(seenIds[t]);
    }
    // The main thread has an ID too, and it must differ from those of the workers, which makes 33
    // in all.
    ids.insert(CurrentTaskID());
    EXPECT_EQ(ids.size(), std::size_t(threads + 1));
}

// Ends one thread by an exception, one by a failed allocation and one normally, and expects the
// waiting thread to survive and find each outcome recorded.
TEST(Threads, FailureOfRunIsRecordedAndJoined)
{
    CapturedAlerts captured;
    FunctionThread throwing([] { throw std::runtime_error("tile failed"); });
    // A memory request nobody can satisfy ends the thread, not the process.
    FunctionThread oversize([] {
        // Asks for 2 to the power of 40 bytes, one tebibyte.
        void* p = Malloc(std::int64_t(1) << 40, 0x1234);
        Free(p);
    });
    FunctionThread fine([] {});
    ASSERT_TRUE(throwing.Start());
    ASSERT_TRUE(oversize.Start());
    ASSERT_TRUE(fine.Start());
    throwing.Wait();
    oversize.Wait();
    fine.Wait();
    fine.Wait();  // a second wait on a finished thread returns at once
    EXPECT_FALSE(throwing.Start());  // started once only; the record stays

    EXPECT_TRUE(throwing.Finished());
    EXPECT_TRUE(throwing.Failed());
    EXPECT_EQ(throwing.FailureText(), "tile failed");
    EXPECT_TRUE(oversize.Finished());
    EXPECT_TRUE(oversize.Failed());
    EXPECT_NE(oversize.FailureText().find("bad_alloc"), std::string::npos) << oversize.FailureText();
    // The three threads together raise exactly one alert.
    EXPECT_EQ(captured.Texts().size(), 1u);
    EXPECT_TRUE(fine.Finished());
    EXPECT_FALSE(fine.Failed());

    // Waiting on a thread that was never started returns at once.
    FunctionThread never([] {});
    never.Wait();
    EXPECT_FALSE(never.Finished());
}

TEST(Threads, WorkerStackIsTheSpecifiedSizeAndUsable)
{
    // Stays 0 if the query in the worker fails, so the lower bound below catches that as well.
    std::size_t stackSize = 0;
    FunctionThread worker([&] {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        // A large local buffer fits (kept well below the full size, since the
        // thread's static TLS is carved from the same stack).
        volatile unsigned char buffer[256 * 1024];
        // Touches one byte in every 4096, 64 writes in total, to reach the whole buffer; volatile
        // keeps the writes from being dropped.
        for (std::size_t i = 0; i < sizeof buffer; i += 4096)
            buffer[i] = static_cast<unsigned char>(i);
        EXPECT_EQ(buffer[4096], static_cast<unsigned char>(4096));
    });
    ASSERT_TRUE(worker.Start());
    worker.Wait();
    EXPECT_FALSE(worker.Failed());
    EXPECT_EQ(DVThread::StackSize, std::size_t(0x120000));
    EXPECT_GE(stackSize, std::size_t(0x120000));
    // The reported size may exceed the requested 1179648 bytes, but by less than 64 KiB.
    EXPECT_LT(stackSize, std::size_t(0x120000 + 0x10000));
}

TEST(CriticalSection, NestedEntriesExcludeOtherThreads)
{
    CapturedAlerts captured;
    DVCriticalSectionChecked section;
    std::int64_t shared = 0;  // deliberately not atomic: the section guards it
    std::vector<std::unique_ptr<FunctionThread>> workers;
    for (int t = 0; t < 8; ++t) {
        workers.push_back(std::make_unique<FunctionThread>([&] {
            for (int i = 0; i < 5000; ++i) {
                section.Enter();
                section.Enter();  // the holder re-enters without blocking
                EXPECT_EQ(section.Owner(), CurrentTaskID());
                ++shared;
                section.Leave();
                EXPECT_EQ(section.Owner(), CurrentTaskID());  // still held once
                section.Leave();
            }
        }));
    }
    for (auto& w : workers)
        w->Start();
    for (auto& w : workers)
        w->Wait();
    // Eight workers add 5000 each. An increment lost to two threads being inside at once would
    // leave the sum below 40000.
    EXPECT_EQ(shared, 8 * 5000);
    EXPECT_EQ(section.Owner(), 0u);
    EXPECT_TRUE(captured.Texts().empty());
}

TEST(CriticalSection, ExtraLeaveIsHarmlessAndSectionStaysUsable)
{
    CapturedAlerts captured;
    {
        DVCriticalSectionChecked section;
        section.Enter();
        section.Enter();
        section.Leave();
        section.Leave();
        EXPECT_EQ(section.Owner(), 0u);
        section.Leave();  // one too many: ignored
        EXPECT_EQ(section.Owner(), 0u);
        bool entered = false;
        FunctionThread other([&] {
            // Blocks for good if the surplus Leave has upset the count, so that failure would show
            // as a hang in Wait.
            section.Enter();
            entered = true;
            section.Leave();
        });
        other.Start();
        other.Wait();
        EXPECT_TRUE(entered);
    }
    // Checked after the inner block, so that an alert from the section's destructor would be seen
    // too.
    EXPECT_TRUE(captured.Texts().empty());
}

TEST(CriticalSection, DestroyedWhileHeldAlertsOnce)
{
    // Title and text are joined by the bar that CaptureAlert inserts. The reported line number is
    // part of the comparison, so moving that check in its source changes this text.
    const std::string expected =
        "Error!|Line: 174\nFunc: ~DVCriticalSectionChecked\nError: Checked critical section error!";
    // One open entry and three open entries must both give a single alert, not one per level.
    for (int nesting : {1, 3}) {
        SCOPED_TRACE(nesting);
        CapturedAlerts captured;
        {
            DVCriticalSectionChecked section;
            for (int i = 0; i < nesting; ++i)
                section.Enter();
        }
        EXPECT_EQ(captured.Texts(), std::vector<std::string>{expected});
    }
}

TEST(CriticalSection, PlainRegionsAreRecursive)
{
    CriticalRegion region = nullptr;
    CreateCriticalRegion(&region);
    ASSERT_NE(region, nullptr);
    EnterCriticalRegion(region);
    EnterCriticalRegion(region);
    ExitCriticalRegion(region);
    // Starts as true, so a probe that never ran fails the test. The attempt needs a second thread
    // because the holder itself may enter again.
    bool otherGotIn = true;
    FunctionThread probe([&] { otherGotIn = region->TryLock(); });
    probe.Start();
    probe.Wait();
    EXPECT_FALSE(otherGotIn);  // still held once by this thread
    ExitCriticalRegion(region);
    DeleteCriticalRegion(&region);
    EXPECT_EQ(region, nullptr);
}

TEST(ProcessorCount, ClampsAndDetectsSaneCounts)
{
    // Pairs of input and expected result; counts are held within 1 to 32.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {31, 31}, {32, 32}, {48, 32}};
    for (auto [in, out] : cases)
        EXPECT_EQ(ClampProcessorCount(in), out) << in;

    DetectProcessorCount();
    const std::int64_t logical = platform::LogicalProcessorCount();
    const std::int64_t physical = platform::PhysicalProcessorCount();
    EXPECT_GE(logical, 1);
    EXPECT_GE(physical, 1);
    EXPECT_LE(physical, logical);
    // The stored counts are the clamped ones: 48 logical processors would give 32 workers.
    EXPECT_EQ(WorkerThreadCount.load(), ClampProcessorCount(logical));
    EXPECT_EQ(PhysicalCoreCount.load(), ClampProcessorCount(physical));
    EXPECT_LE(PhysicalCoreCount.load(), WorkerThreadCount.load());
}

TEST(Timer, MillisecondsTruncateTowardZero)
{
    EXPECT_EQ(Timer::MicrosecondsToMs(0), 0);
    EXPECT_EQ(Timer::MicrosecondsToMs(999), 0);
    EXPECT_EQ(Timer::MicrosecondsToMs(1000), 1);
    EXPECT_EQ(Timer::MicrosecondsToMs(1999), 1);
    EXPECT_EQ(Timer::MicrosecondsToMs(123456789), 123456);

    Timer timer;
    const std::int64_t first = timer.ElapsedMs();
    EXPECT_GE(first, 0);
    // Only the order is checked, since the time that passes between two calls is not predictable.
    EXPECT_GE(timer.ElapsedMs(), first);  // the clock never goes back
}

} // namespace
