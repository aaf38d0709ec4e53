// The request channel inside the queue controller: a request from an outside
// sender becomes a queue task with its options, refused requests add and
// write nothing, and the poll waits while an addition or bulk operation is
// open.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>

#include "ChannelTestUtil.h"
#include "queue/QueueTestUtil.h"

namespace {

// The runtime directory has to exist before the queue does: the sender is bound to its block path,
// and the queue manager is usable once QueueFixture::SetUp() has run. Both are held by pointer so
// that SetUp() and TearDown() can fix that order. A test sends a request, polls by hand or waits
// for the timer, then looks at the rows, the errors shown and the header bytes.
struct ChannelQueue : QueueFixture {
    std::unique_ptr<ScopedRuntimeDir> runtime;
    std::unique_ptr<ChannelSender> sender;

    void SetUp() override
    {
        runtime.reset(new ScopedRuntimeDir);
        sender.reset(new ChannelSender(runtime->blockPath()));
        QueueFixture::SetUp();
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests may use the
        // channel without checking it again. Ownership matters because a queue that does not own
        // the channel leaves requests to the one that does.
        ASSERT_NE(manager->requestChannel(), nullptr);
        ASSERT_TRUE(manager->requestChannel()->isOwner()) << manager->requestChannel()->problem().toStdString();
    }

    void TearDown() override
    {
        // Reverse order of SetUp(): the queue lets go of the channel while its directory is still
        // there.
        QueueFixture::TearDown();
        sender.reset();
        runtime.reset();
    }

    // The slot is found by name at run time, so the string has to match its spelling exactly. The
    // direct connection runs it before poll() returns, which lets a test check rows and header
    // bytes on the next line.
    void poll() { QMetaObject::invokeMethod(manager.get(), "onInterpocessTimerTimeout", Qt::DirectConnection); }

    // A failed assertion here ends this helper and marks the test failed, but the calling test
    // runs on.
    void send(const ChannelRequest& request) { ASSERT_EQ(sender->send(request), SendResult::Sent); }

    QStringList folderEntries() const
    {
        // QDir::System is needed to list a FIFO on Unix. Sorting by name makes two listings
        // comparable with ==.
        return QDir(images.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    }
};

bool Decodes(const QString& path)
{
    // A zero code is not enough on its own; the image must also have a width.
    Dovrin::ImageIO image;
    const QByteArray bytes = QFile::encodeName(path);
    return image.Load(bytes.constData(), false, true).code == 0 && image.width > 0;
}

// The full path of one request, from the channel to a saved file. This is the one test here that
// does not suspend the queue, so the task is processed without further help.
TEST_F(ChannelQueue, AnOutsideRequestWithAutoProfileAndAnOutputIsQueuedFilteredAndSaved)
{
    TestOptions().defaultAutoSave = true;
    TestOptions().defaultProfileMethod = 0;
    useHost();
    host.mode = 0;
    ChannelRequest request;
    request.inputPath = images.path() + QStringLiteral("/sent.png");
    ASSERT_TRUE(WriteNoisyPng(request.inputPath, 256, 192, 12.0, 21));
    request.outputFileName = images.path() + QStringLiteral("/result.tif");
    request.autoProfile = true;
    send(request);
    // The timer notices the request by itself.
    ASSERT_TRUE(WaitUntil([this] { return rows() == 1; }, 5000));
    // Header byte 1 is 1 while a request waits and 0 once the queue has taken it.
    EXPECT_EQ(sender->headerByte(1), 0);
    EXPECT_EQ(host.mode, 1);  // single-image mode switches to the task list
    EXPECT_EQ(gOpenSaveDirs->imageOpenDir, images.path());
    QueueTask* t = task(0);
    EXPECT_EQ(t->sourcePath(), request.inputPath);
    EXPECT_EQ(t->outputImage()->fileName(), request.outputFileName);
    // On a timeout the message prints the state reached and the save and profiling results, which
    // tells a stuck job from a failed save.
    ASSERT_TRUE(WaitUntil([t] { return t->State() == DoneAndSaved; }))
        << QueueTask::StateName(t->State()).toStdString() << " profiling " << t->profilingResult() << " saveFailed "
        << t->outputImage()->saveFailed() << " current " << (manager->currentTask() != nullptr);
    EXPECT_EQ(t->outputImage()->savedName(), request.outputFileName);
    // Result 1 is the one the task list words as "auto profile failed". Result 3, "ready (small
    // area)", would still pass here.
    EXPECT_NE(t->profilingResult(), 1);
    EXPECT_NE(t->profilingResult(), 2);
    EXPECT_EQ(t->profileOrigin(), DVTask::OriginAutoProfile);
    // Reads the file back from disk, so the test does not rest on the task's own state alone.
    EXPECT_TRUE(Decodes(request.outputFileName));
    EXPECT_TRUE(responder->errorsShown.isEmpty());
}

TEST_F(ChannelQueue, ProfileChoicesOfTheRequestReachTheTask)
{
    // With the queue suspended no job uses up the pending flags before they are checked.
    manager->suspendAll(false);
    const QString profilePath = images.path() + QStringLiteral("/p.dnp");
    ASSERT_TRUE(WriteTestProfile(profilePath));

    // A profile file wins over Smart Profile.
    ChannelRequest fromFile;
    fromFile.inputPath = image(QStringLiteral("a.png"));
    fromFile.profileFile = profilePath;
    fromFile.smartProfile = true;
    send(fromFile);
    poll();
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(task(0)->profileName(), profilePath);
    EXPECT_FALSE(task(0)->pendingSmartProfile);
    EXPECT_FALSE(task(0)->pendingAutoProfile);
    EXPECT_FALSE(task(0)->pendingAutoFineTune);

    // A preset file and Zedi Rere-Vaza with the profile file.
    const QString presetPath = images.path() + QStringLiteral("/s.dfp");
    // The preset is written from the task just added, so the next request has a real file to load.
    // Zero means success.
    ASSERT_EQ(task(0)->SavePreset(presetPath), 0);
    ChannelRequest tuned;
    tuned.inputPath = image(QStringLiteral("t.png"));
    tuned.profileFile = profilePath;
    tuned.presetFile = presetPath;
    tuned.zediRereVaza = true;
    send(tuned);
    poll();
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(task(1)->presetName(), presetPath);
    EXPECT_TRUE(task(1)->pendingAutoFineTune);
    // Brings the count back from 2 to 1, so the next request lands in row 1 again and the later
    // ones in rows 2 and 3.
    manager->removeTasks({1});

    // No choice at all: the options' defaults (Auto Profile here).
    ChannelRequest plain;
    plain.inputPath = image(QStringLiteral("b.png"));
    send(plain);
    poll();
    ASSERT_EQ(rows(), 2);
    EXPECT_TRUE(task(1)->pendingAutoProfile);

    // Smart Profile alone.
    ChannelRequest smart;
    smart.inputPath = image(QStringLiteral("c.png"));
    smart.smartProfile = true;
    send(smart);
    poll();
    ASSERT_EQ(rows(), 3);
    EXPECT_TRUE(task(2)->pendingSmartProfile);
    EXPECT_FALSE(task(2)->pendingAutoProfile);
    EXPECT_TRUE(responder->errorsShown.isEmpty());

    // Auto Match wins over Auto Profile: with no profiles in reach the match
    // fails and the task keeps its image without an Auto Profile.
    ChannelRequest match;
    match.inputPath = image(QStringLiteral("d.png"));
    match.autoMatch = true;
    match.autoProfile = true;
    send(match);
    poll();
    ASSERT_EQ(rows(), 4);
    EXPECT_FALSE(task(3)->pendingAutoProfile);
    // The list was empty just before this request, so the one entry belongs to it. It is a warning
    // because the task stays in the list; the refusals in the next test are not warnings.
    ASSERT_EQ(responder->errorsShown.size(), 1);
    EXPECT_TRUE(responder->errorsShown[0].warning);
    EXPECT_EQ(responder->errorsShown[0].file, match.inputPath);
}

TEST_F(ChannelQueue, RefusedRequestsAddNothingWriteNothingAndReportWhy)
{
    manager->suspendAll(false);
    const QString fifo = images.path() + QStringLiteral("/pipe.png");
    // Opening a FIFO for reading blocks until a writer appears. The refusal therefore has to come
    // before any plain open, or the poll would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString good = image(QStringLiteral("good.png"));
    // Rules out the overwrite option as the reason for a refusal.
    TestOptions().allowOverwritingFiles = true;

    ChannelRequest fromFifo;
    fromFifo.inputPath = fifo;
    ChannelRequest toScript;
    toScript.inputPath = good;
    toScript.outputFileName = images.path() + QStringLiteral("/x.sh");
    // Taken after the pipe and the good image were made, so a later difference can come only from
    // the requests.
    const QStringList before = folderEntries();
    // Polling after each send fixes the order of the errors: the pipe is entry 0, the script entry
    // 1 and the junk below entry 2.
    for (const ChannelRequest& r : {fromFifo, toScript}) {
        send(r);
        poll();
    }
    // Every field overruns its 1024 units: an empty input.
    std::vector<uint8_t> junk(ChannelRequest::Size, 0x55);
    ASSERT_EQ(sender->sendBytes(junk), SendResult::Sent);
    poll();

    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(folderEntries(), before);
    ASSERT_EQ(responder->errorsShown.size(), 3);
    for (const QueueTaskInitError& e : responder->errorsShown) {
        EXPECT_FALSE(e.warning);
        EXPECT_FALSE(e.message.isEmpty());
    }
    EXPECT_EQ(responder->errorsShown[0].file, fifo);
    EXPECT_TRUE(responder->errorsShown[1].message.contains(QStringLiteral("x.sh")));
    EXPECT_TRUE(responder->errorsShown[2].file.isEmpty());
    // A refused request is cleared from the channel too, so it is not reported again at the next
    // poll.
    EXPECT_EQ(sender->headerByte(1), 0);
}

TEST_F(ChannelQueue, NoPollWhileABulkOperationAModalBoxOrAnAdditionIsOpen)
{
    manager->suspendAll(false);
    // One request is sent here and stays in the channel through three blocked polls; the last poll
    // of the test must still find it unchanged.
    ChannelRequest request;
    request.inputPath = image(QStringLiteral("wait.png"));
    send(request);

    manager->model()->beginBulkOperation();
    poll();
    EXPECT_EQ(sender->headerByte(1), 1);  // still pending
    manager->model()->endBulkOperation();

    // Nor while a modal box is open.
    {
        // show() returns at once, unlike exec(), so the test can poll while the box is up. The
        // inner scope destroys the box before the next step.
        QDialog box;
        box.setModal(true);
        box.show();
        ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
        poll();
        EXPECT_EQ(sender->headerByte(1), 1);
    }

    // An addition that processes events (its error dialog here) while the
    // timer would fire: the request waits for the end of the addition.
    int pendingDuringAddition = -1;
    QObject::connect(manager->model(), &QueueModel::afterEndBulkOperation, manager.get(), [&](QueueTask*) {
        // Keeps the first reading. A later emission, for instance from the final poll that does
        // add a task, must not replace it.
        if (pendingDuringAddition < 0) {
            poll();
            pendingDuringAddition = sender->headerByte(1);
        }
    });
    // The file does not exist, so the addition fails and leaves no row, but the handler above has
    // run by the time the call returns.
    manager->addTasks(QStringList{images.path() + QStringLiteral("/missing.png")});
    EXPECT_EQ(pendingDuringAddition, 1);
    EXPECT_EQ(rows(), 0);

    poll();
    EXPECT_EQ(sender->headerByte(1), 0);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(task(0)->sourcePath(), request.inputPath);
}

TEST_F(ChannelQueue, ASecondQueueTakesOverWhenTheFirstEnds)
{
    manager->suspendAll(false);
    auto second = std::make_unique<QueueManager>();
    ASSERT_TRUE(second->requestChannel()->isActive());
    // Two queues can be active on one channel, but the first keeps the ownership.
    EXPECT_FALSE(second->requestChannel()->isOwner());
    ChannelRequest request;
    request.inputPath = image(QStringLiteral("over.png"));
    send(request);

    gQueueManager = nullptr;
    manager.reset();
    // Header byte 0 drops to 0 when the owner goes, while the waiting request stays in the block
    // for the next queue.
    EXPECT_EQ(sender->headerByte(0), 0);
    second->suspendAll(false);
    // poll() cannot be used, as it calls the manager that was just destroyed. This single call
    // both takes the channel over and handles the waiting request.
    QMetaObject::invokeMethod(second.get(), "onInterpocessTimerTimeout", Qt::DirectConnection);
    EXPECT_TRUE(second->requestChannel()->isOwner());
    EXPECT_EQ(sender->headerByte(0), 1);
    ASSERT_EQ(second->model()->rowCount(), 1);
    EXPECT_EQ(second->model()->taskAt(0)->sourcePath(), request.inputPath);
    // Ended by hand while the runtime directory still exists, so a missing block file shows that
    // the last owner removed it.
    second.reset();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(runtime->blockPath())));
}

}  // namespace
