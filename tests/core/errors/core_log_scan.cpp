/*
 * Checks what LogError writes: the banner before the first message, the line format, the cut of
 * long lines and whole lines under concurrent use. Each test passes its logging calls to a helper
 * that forks a child, points the child's standard streams at temporary files and returns their
 * contents. The tests then compare that text in the parent, where assertions can still reach the
 * test framework.
 */
#include "core/errors/ErrorLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The status is the raw waitpid value, to be read with WIFEXITED and the like. It stays -1 when
// the temporary files could not be made, which does not count as a normal exit.
struct ChildOutput {
    std::string out;
    std::string err;
    int status = -1;
};

std::string ReadAll(int fd)
{
    std::string text;
    // The child shares this descriptor's file position, which its writes have left at the end, so
    // reading has to go back to the start.
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Runs `body` in a fresh child process (so the log's first-message state is
// new) with its standard output and error captured in files.
ChildOutput RunInChild(const std::function<void()>& body)
{
    char outName[] = "/tmp/dovrin_log_outXXXXXX";
    char errName[] = "/tmp/dovrin_log_errXXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    // The names go at once while the open descriptors keep the files alive, so nothing is left
    // behind even if the child crashes.
    unlink(outName);
    unlink(errName);
    ChildOutput result;
    if (outFd < 0 || errFd < 0)
        return result;
    // Text still buffered here would be copied into the child and show up in its captured output.
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        body();
        fflush(stdout);
        fflush(stderr);
        // Leaves without exit handlers or the framework's own shutdown, which belong to the
        // parent. It does not flush stdio either, hence the two calls before it.
        _exit(0);
    }
    waitpid(child, &result.status, 0);
    result.out = ReadAll(outFd);
    result.err = ReadAll(errFd);
    close(outFd);
    close(errFd);
    return result;
}

const std::string Banner = "\n----- Dovrin error log -----\n";

TEST(ErrorLog, BannerThenLinesOnStandardErrorOnly)
{
    ChildOutput child = RunInChild([] {
        LogError("UpdateMallocGPUStats Error!", "UpdateMallocGPUStats", 291);
        LogError("Continuing processing using CPU only...", nullptr, 12);
        LogError("no line", "Filter", -1);
    });
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, Banner +
                             "Line: 291, Function: UpdateMallocGPUStats, Error: UpdateMallocGPUStats Error!\n"
                             "Continuing processing using CPU only...\n"
                             "no line\n");
}

TEST(ErrorLog, NothingIsWrittenBeforeTheFirstMessage)
{
    ChildOutput child = RunInChild([] {});
    EXPECT_EQ(child.err, "");
    EXPECT_EQ(child.out, "");
}

// A line keeps 1022 characters and its line break, 1023 in all, so the next message still starts
// on a line of its own.
TEST(ErrorLog, LongLinesAreCutAndStillEndTheLine)
{
    ChildOutput child = RunInChild([] {
        std::string text(5000, 'x');
        LogError(text.c_str(), nullptr, -1);
        LogError("next", nullptr, -1);
    });
    ASSERT_EQ(child.err.compare(0, Banner.size(), Banner), 0);
    const std::string lines = child.err.substr(Banner.size());
    EXPECT_EQ(lines, std::string(1022, 'x') + "\nnext\n");
}

// Eight workers write 200 lines each. A worker's number and fill letter ('a' to 'h') make its line
// unique, so a torn or mixed line matches no worker.
TEST(ErrorLog, ConcurrentMessagesKeepWholeLinesAndOneBanner)
{
    constexpr int threads = 8;
    constexpr int perThread = 200;
    ChildOutput child = RunInChild([] {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([t] {
                const std::string text = "worker " + std::to_string(t) + std::string(60, 'a' + t);
                for (int i = 0; i < perThread; ++i)
                    LogError(text.c_str(), "Worker", t);
            });
        for (auto& w : workers)
            w.join();
    });
    ASSERT_EQ(child.err.compare(0, Banner.size(), Banner), 0);
    // The search begins behind the first banner, so any hit is a second one.
    EXPECT_EQ(child.err.find("----- Dovrin error log", Banner.size()), std::string::npos);
    std::vector<int> counts(threads, 0);
    std::size_t pos = Banner.size();
    while (pos < child.err.size()) {
        std::size_t end = child.err.find('\n', pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = child.err.substr(pos, end - pos);
        bool matched = false;
        for (int t = 0; t < threads; ++t) {
            if (line == "Line: " + std::to_string(t) + ", Function: Worker, Error: worker " + std::to_string(t) +
                            std::string(60, 'a' + t)) {
                ++counts[t];
                matched = true;
            }
        }
        ASSERT_TRUE(matched) << line;
        pos = end + 1;
    }
    // Exact counts show both lost and repeated messages.
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(counts[t], perThread);
    EXPECT_EQ(child.out, "");
}

} // namespace
