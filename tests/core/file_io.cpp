// Whole reads and writes on a descriptor: pieces are gathered until the
// count is met, and the end of the data or a dead reader is a failure.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/FileIO.h"

using Dovrin::ReadFully;
using Dovrin::WriteFully;

namespace {

TEST(FileIO, GathersAPipeFilledInPiecesByAnotherProcess)
{
    // 1 MiB is far more than a pipe holds, so the writer blocks part-way and
    // the reader gets it in many short reads.
    std::vector<uint8_t> sent(1 << 20);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = uint8_t(i * 131 + (i >> 12));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ends[0]);
        _exit(WriteFully(ends[1], sent.data(), int64_t(sent.size())) ? 0 : 1);
    }
    close(ends[1]);
    std::vector<uint8_t> got(sent.size() + 10, 0);
    int64_t done = -1;
    EXPECT_TRUE(ReadFully(ends[0], got.data(), int64_t(sent.size()), &done));
    EXPECT_EQ(done, int64_t(sent.size()));
    got.resize(sent.size());
    EXPECT_EQ(got, sent);

    // The writer is gone: the next read meets the end of the data.
    uint8_t more[4] = {7, 7, 7, 7};
    EXPECT_FALSE(ReadFully(ends[0], more, 4, &done));
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(ReadFully(ends[0], more, 0));
    close(ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FileIO, ShortDataAndADeadReaderFail)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(WriteFully(ends[1], five, 5));
    close(ends[1]);
    uint8_t got[10] = {};
    int64_t done = -1;
    EXPECT_FALSE(ReadFully(ends[0], got, 10, &done));
    EXPECT_EQ(done, 5);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 5), std::vector<uint8_t>(five, five + 5));
    close(ends[0]);

    // Writing to a pipe nobody reads fails instead of losing the bytes
    // silently (the signal is ignored so the error is seen).
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(WriteFully(ends[1], five, 5));
    std::signal(SIGPIPE, previous);
    close(ends[1]);
    EXPECT_FALSE(WriteFully(-1, five, 5));
}

} // namespace
