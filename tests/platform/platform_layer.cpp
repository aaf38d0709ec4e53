/*
 * Tests the platform layer: alerts, threads, the recursive mutex, the clock and the processor
 * counts. Alert output is captured from a forked child, while thread and mutex results come back
 * through small probe structs passed as raw pointers. A probe lives on the test's stack, so its
 * thread has to be joined before the plain fields are read or the probe goes out of scope. The
 * alert hook is shared state, and the test that changes it puts it back.
 */
#include "platform/Alert.h"
#include "platform/Clock.h"
#include "platform/Processors.h"
#include "platform/RecursiveMutex.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

std::string StderrOfChild(void (*body)())
{
    char name[] = "/tmp/dovrin_alertXXXXXX";
    const int fd = mkstemp(name);
    // The name goes at once; the open descriptor keeps the file alive until it is closed, so no
    // file is left in /tmp.
    unlink(name);
    if (fd < 0)
        return "<no temporary file>";
    // Bytes still buffered at the fork would be copied into the child and could be written twice.
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, STDERR_FILENO);
        body();
        // Ends the child without exit handlers or a return into the test runner, which would carry
        // on running tests in a second process.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::string text;
    // Parent and child share one file offset, which stands at the end after the child has written.
    lseek(fd, 0, SEEK_SET);
    char buffer[1024];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

bool answeredHook(const char*, const char*)
{
    return true;
}

TEST(Alert, DefaultPrintsTitleAndExactTextToStderrAndNobodyAnswers)
{
    EXPECT_EQ(StderrOfChild([] {
                  const bool answered = platform::ShowAlert("Error!", "Line: 405\nFunc: DoAllocate\nError: x");
                  if (answered)
                      _exit(3);
              }),
              "Error!\nLine: 405\nFunc: DoAllocate\nError: x\n");
}

TEST(Alert, HookReplacesAndNullRestoresTheDefault)
{
    const platform::AlertHook previous = platform::SetAlertHook(&answeredHook);
    EXPECT_EQ(previous, &platform::PrintAlertToStderr);
    EXPECT_TRUE(platform::ShowAlert("t", "x"));
    // Each SetAlertHook call returns the hook it replaces, so the next call shows what the null
    // left in place, and that call also puts the starting hook back.
    EXPECT_EQ(platform::SetAlertHook(nullptr), &answeredHook);
    EXPECT_EQ(platform::SetAlertHook(previous), &platform::PrintAlertToStderr);
}

struct Probe {
    std::atomic<platform::TaskId> seen{0};
    std::size_t stackSize = 0;
};

void RecordIdentity(void* raw)
{
    Probe* probe = static_cast<Probe*>(raw);
    probe->seen = platform::Thread::CurrentId();
    pthread_attr_t attributes;
    // On failure stackSize stays 0, which the stack test's lower bound rejects.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &probe->stackSize);
        pthread_attr_destroy(&attributes);
    }
}

TEST(Thread, IdentifiersAreUniqueNonZeroAndNeverReused)
{
    // pthread handles come back after a join; identifiers must not, or a
    // section could take a new thread for its old holder.
    std::set<platform::TaskId> ids{platform::Thread::CurrentId()};
    EXPECT_NE(platform::Thread::CurrentId(), 0u);
    EXPECT_EQ(platform::Thread::CurrentId(), platform::Thread::CurrentId());
    // Joining each thread before the next one starts gives the system the chance to hand out the
    // same pthread handle again.
    for (int i = 0; i < 64; ++i) {
        Probe probe;
        platform::Thread thread;
        EXPECT_EQ(thread.Id(), 0u);
        ASSERT_TRUE(thread.Start(&RecordIdentity, &probe, 0x120000));
        const platform::TaskId id = thread.Id();
        thread.Join();
        EXPECT_EQ(probe.seen.load(), id);  // known before the thread ran
        EXPECT_TRUE(ids.insert(id).second);
    }
    EXPECT_EQ(ids.count(0), 0u);
}

TEST(Thread, StackSizeStartOnceAndJoinTwice)
{
    Probe probe;
    platform::Thread thread;
    ASSERT_TRUE(thread.Start(&RecordIdentity, &probe, 0x120000));
    EXPECT_FALSE(thread.Start(&RecordIdentity, &probe, 0x120000));  // started once only
    thread.Join();
    thread.Join();
    EXPECT_GE(probe.stackSize, std::size_t(0x120000));
    // 0x120000 is 1152 KiB; the 64 KiB allowed above it leaves room for rounding up but rejects a
    // much larger default stack.
    EXPECT_LT(probe.stackSize, std::size_t(0x120000 + 0x10000));

    platform::Thread never;
    never.Join();  // nothing to wait for
    EXPECT_FALSE(never.Started());
}

struct MutexProbe {
    platform::RecursiveMutex* mutex;
    bool gotIt;
};

TEST(RecursiveMutex, HolderReentersOthersAreKeptOut)
{
    platform::RecursiveMutex mutex;
    mutex.Lock();
    ASSERT_TRUE(mutex.TryLock());  // the holder again
    mutex.Unlock();
    // gotIt starts as true so that a thread that does not write it cannot pass for one that was
    // refused.
    MutexProbe probe{&mutex, true};
    auto tryFromOther = [](void* raw) {
        MutexProbe* p = static_cast<MutexProbe*>(raw);
        p->gotIt = p->mutex->TryLock();
        if (p->gotIt)
            p->mutex->Unlock();
    };
    platform::Thread other;
    ASSERT_TRUE(other.Start(tryFromOther, &probe, 0x120000));
    other.Join();
    EXPECT_FALSE(probe.gotIt);  // still held once
    mutex.Unlock();
    platform::Thread again;
    ASSERT_TRUE(again.Start(tryFromOther, &probe, 0x120000));
    again.Join();
    EXPECT_TRUE(probe.gotIt);
}

TEST(Clock, MonotonicNeverGoesBack)
{
    std::uint64_t last = platform::MonotonicMicroseconds();
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = platform::MonotonicMicroseconds();
        // Equal readings are allowed, since two calls can fall in the same microsecond.
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Processors, CountsAreSane)
{
    const std::int64_t logical = platform::LogicalProcessorCount();
    const std::int64_t physical = platform::PhysicalProcessorCount();
    EXPECT_GE(logical, 1);
    EXPECT_EQ(static_cast<std::size_t>(logical), platform::AvailableCpus().size());
    EXPECT_GE(physical, 1);
    EXPECT_LE(physical, logical);
}

TEST(Processors, PhysicalCoresFromTopology)
{
    // cpu0/cpu1 and cpu2/cpu3 are hyperthread pairs on package 0; cpu4 sits
    // on package 1 with the same core id as cpu0; cpu5 has no topology.
    char pattern[] = "/tmp/dovrin_cpusXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const int package[] = {0, 0, 0, 0, 1};
    const int core[] = {0, 0, 1, 1, 0};
    for (int cpu = 0; cpu < 6; ++cpu) {
        const std::string dir = root + "/cpu" + std::to_string(cpu);
        mkdir(dir.c_str(), 0755);
        // Leaves cpu5 a bare folder, and keeps the index inside the five-entry arrays.
        if (cpu == 5)
            continue;
        mkdir((dir + "/topology").c_str(), 0755);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the counting starts.
        std::ofstream(dir + "/topology/physical_package_id") << package[cpu] << "\n";
        std::ofstream(dir + "/topology/core_id") << core[cpu] << "\n";
    }
    // A core is a distinct pair of package and core id: here (0, 0) and (0, 1), while cpu4 adds
    // (1, 0). A cpu without topology, like cpu5, counts as a core of its own.
    EXPECT_EQ(platform::CountPhysicalCores({0, 1, 2, 3}, root), 2);
    EXPECT_EQ(platform::CountPhysicalCores({0, 1, 2, 3, 4}, root), 3);
    EXPECT_EQ(platform::CountPhysicalCores({0, 5}, root), 2);
    EXPECT_EQ(platform::CountPhysicalCores({1}, root), 1);
    EXPECT_EQ(platform::CountPhysicalCores({}, root), 0);
    EXPECT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
}

} // namespace
