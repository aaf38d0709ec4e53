// Whole reads and writes on a descriptor: pieces are gathered until the
// count is met, and the end of the data or a dead reader is a failure.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files/FileIO.h"
#include "core/support/ImageFileFixtures.h"

using Dovrin::ReadFully;
using Dovrin::WriteFully;
using Dovrin::ReadOpen;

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

// A regular file opens for blocking reads, closed on exec; copies of its
// descriptor start at the beginning and keep clear of 0..2. Anything else
// at the path is refused at once, a missing name as missing.
TEST(FileIO, OpensOnlyRegularFilesAndHandsOutCopiesFromTheStart)
{
    ScratchFolder folder;
    const std::string path = folder.Path("data.bin");
    ASSERT_TRUE(WriteBytes(path, {10, 20, 30, 40}));
    const Dovrin::ReadableFile file = Dovrin::OpenRegularFileForReading(path.c_str());
    ASSERT_EQ(file.outcome, ReadOpen::Opened);
    ASSERT_GE(file.fd, 0);
    EXPECT_EQ(fcntl(file.fd, F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDONLY);
    EXPECT_NE(fcntl(file.fd, F_GETFD) & FD_CLOEXEC, 0);
    uint8_t first[2] = {};
    ASSERT_TRUE(ReadFully(file.fd, first, 2));
    const int copy = Dovrin::DuplicateFromStart(file.fd);
    ASSERT_GE(copy, 3);
    EXPECT_NE(fcntl(copy, F_GETFD) & FD_CLOEXEC, 0);
    uint8_t again[4] = {};
    EXPECT_TRUE(ReadFully(copy, again, 4));
    EXPECT_EQ(again[0], 10);
    EXPECT_EQ(again[3], 40);
    close(copy);
    FILE* stream = Dovrin::ReadStreamOn(file.fd);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fgetc(stream), 10);
    std::fclose(stream);
    // The stream's close left the original open.
    EXPECT_EQ(lseek(file.fd, 0, SEEK_SET), 0);
    close(file.fd);

    const std::string fifo = folder.Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& other : {fifo, folder.Path(""), std::string("/dev/null")}) {
        const Dovrin::ReadableFile refused = Dovrin::OpenRegularFileForReading(other.c_str());
        EXPECT_EQ(refused.outcome, ReadOpen::Unreadable) << other;
        EXPECT_EQ(refused.fd, -1) << other;
    }
    for (const char* absent : {"", "/nonexistent/dir/x.jpg"})
        EXPECT_EQ(Dovrin::OpenRegularFileForReading(absent).outcome, ReadOpen::Missing) << absent;
    EXPECT_EQ(Dovrin::OpenRegularFileForReading(nullptr).outcome, ReadOpen::Missing);
    EXPECT_EQ(Dovrin::DuplicateFromStart(-1), -1);
    EXPECT_EQ(Dovrin::ReadStreamOn(-1), nullptr);
}

} // namespace
