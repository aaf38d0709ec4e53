/*
 * Checks that the thumbnail builder works on one file at a time: a new start cancels the running
 * decode, waits for its failure to be reported and only then begins. A latch holds the worker
 * thread inside its run so the overlap happens on every run.
 */
#include <QSignalSpy>
#include <thread>

#include "queue/QueueTestUtil.h"
#include "tasks/FileThumbBuilder.h"

TEST(FileThumbs, ANewStartCancelsTheDecodeInProgressFirst)
{
    QTemporaryDir dir;
    const QString a = dir.path() + QStringLiteral("/a.jpg");
    const QString b = dir.path() + QStringLiteral("/b.png");
    ASSERT_TRUE(WriteNoisyPng(a, 200, 100));
    ASSERT_TRUE(WriteNoisyPng(b, 100, 200));
    FileThumbBuilder builder(nullptr, 64, 48);
    QList<QPair<QString, bool>> results;
    QObject::connect(&builder, &FileThumbBuilder::thumbCalculated,
                     [&](const QString& path, bool ok) { results << qMakePair(path, ok); });
    QSignalSpy ready(&builder, &FileThumbBuilder::readyToCalculateThumb);

    TestLatch::Arm("FileThumbThread::run");
    builder.start(a);
    ASSERT_TRUE(TestLatch::WaitHeld("FileThumbThread::run"));
    EXPECT_EQ(builder.currentFileName(), a);
    // Starting the next file stops this one; its failure is reported before
    // the next thread starts.
    std::thread releaser([] {
        // start(b) blocks until the held worker ends, so the latch must be released from another
        // thread. The pause gives start(b) time to request the cancel first.
        QThread::msleep(50);
        TestLatch::Release("FileThumbThread::run");
    });
    builder.start(b);
    releaser.join();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0], qMakePair(a, false));
    EXPECT_EQ(builder.currentFileName(), b);
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[1], qMakePair(b, true));
    // The 100 by 200 image is fitted into 64 by 48 with its proportions kept: 48 / 200 = 0.24, and
    // 100 * 0.24 = 24.
    EXPECT_EQ(builder.resultImage()->width, 24);
    EXPECT_EQ(builder.resultImage()->height, 48);
    ASSERT_TRUE(WaitUntil([&] { return ready.count() >= 1; }));

    // A file that cannot be decoded gives false.
    builder.start(dir.path() + QStringLiteral("/missing.png"));
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 3; }));
    EXPECT_FALSE(results[2].second);
}
