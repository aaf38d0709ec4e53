#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "tasks/DVTask.h"
#include "tasks/SwapFolder.h"
#include "tasks/TaskTestUtil.h"

// The first tasks of a run get the swap names DVdst<StartCount mod 10>-<serial>
// inside this process's private folder; a link planted under the old shared
// name is left alone and never written through.
TEST(OutputImageSwap, FirstTasksGetPrivateNumberedSwapFiles)
{
    TaskTestFolder folder;
    gSystemData->startCount = 13;
    const QString planted = folder.path("DVdst3-1.img");
    const QString target = folder.path("victim");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("victim");
    }
    ASSERT_TRUE(QFile::link(target, planted));

    {
        DVTask first;
        DVTask second;
        const QString dir = PrivateSwapFolder();
        ASSERT_FALSE(dir.isEmpty());
        EXPECT_TRUE(dir.startsWith(folder.path("Dovrin-")));
        EXPECT_EQ(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());
        EXPECT_EQ(first.outputImage()->swapName(), dir + QStringLiteral("/DVdst3-1.img"));
        EXPECT_EQ(second.outputImage()->swapName(), dir + QStringLiteral("/DVdst3-2.img"));
        EXPECT_EQ(first.outputImage()->spareSwapName(), dir + QStringLiteral("/DVout3-1.img"));

        FillNoisy(*first.source(), 64, 48, 8.0, 1);
        bool done = false;
        QObject::connect(&first, &DVTask::finishedFilterAll, [&](DVTask*, Bool ok) { done = ok; });
        first.StartFilterAll();
        ASSERT_TRUE(WaitUntil([&] { return done; }));
        ASSERT_TRUE(first.outputImage()->swapOut());
        const QFileInfo swapped(first.outputImage()->swapName());
        ASSERT_TRUE(swapped.exists());
        EXPECT_FALSE(swapped.isSymLink());
        EXPECT_EQ(swapped.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
    }
    // The tasks are gone with their swap files; the planted link and its
    // target are untouched.
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("victim"));
    const QString dir = PrivateSwapFolder();
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
    RemovePrivateSwapFolder();
    EXPECT_FALSE(QFileInfo::exists(dir));
}
