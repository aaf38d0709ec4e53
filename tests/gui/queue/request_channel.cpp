// The request channel on its own: ownership, taking requests, take-over
// after an owner's end or death, hostile objects and the request fields.

#include <QDir>
#include <QFile>
#include <csignal>
#include <functional>
#include <memory>

#include <sys/wait.h>

#include "ChannelTestUtil.h"

namespace {

struct Channel : ::testing::Test {
    // Must come before sender, which is built from its block path. It also points the runtime
    // folder at a private place, where a RequestChannel made without arguments finds its block.
    ScopedRuntimeDir runtime;
    ChannelSender sender{runtime.blockPath()};

    ChannelRequest sample() const
    {
        ChannelRequest r;
        r.inputPath = QStringLiteral("/photos/in.jpg");
        r.outputFileName = QStringLiteral("/photos/out.tif");
        r.autoProfile = true;
        return r;
    }

    static ChannelRequest parsed(const RequestChannel::Request& bytes)
    {
        return ChannelRequest::FromBytes(bytes.data(), bytes.size());
    }

    // Uses lstat, so a symbolic link at the block's path would be reported as a link and not as
    // its target.
    struct stat statBlock() const
    {
        struct stat st {};
        EXPECT_EQ(lstat(runtime.blockPath().c_str(), &st), 0);
        return st;
    }
};

TEST_F(Channel, FirstInstanceOwnsAPrivateBlockAndTheSecondAttaches)
{
    RequestChannel first;
    ASSERT_TRUE(first.isActive()) << first.problem().toStdString();
    EXPECT_TRUE(first.isOwner());
    EXPECT_TRUE(first.createdBlock());
    EXPECT_FALSE(first.location().sharedMemory);
    EXPECT_EQ(first.location().name, runtime.blockPath());
    const struct stat st = statBlock();
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask keeps the permission and special bits and drops the file type, so the mode must be
    // 0600 exactly.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, off_t(RequestChannel::BlockSize));
    EXPECT_EQ(st.st_uid, geteuid());
    // Header byte 0 tells senders that an owner exists, and byte 1 that a request is waiting.
    EXPECT_EQ(sender.headerByte(0), 1);
    EXPECT_EQ(sender.headerByte(1), 0);

    RequestChannel second;
    ASSERT_TRUE(second.isActive()) << second.problem().toStdString();
    EXPECT_FALSE(second.isOwner());
    EXPECT_FALSE(second.createdBlock());
    RequestChannel::Request bytes{};
    // Polling is also how an instance takes over, so a poll beside a live owner must leave the
    // ownership where it is.
    EXPECT_FALSE(second.poll(bytes));
    EXPECT_FALSE(second.isOwner());
    EXPECT_TRUE(first.isOwner());
}

TEST_F(Channel, ARequestIsTakenOnceByTheOwnerOnly)
{
    RequestChannel owner;
    RequestChannel other;
    ASSERT_TRUE(owner.isOwner());
    ASSERT_EQ(sender.send(sample()), SendResult::Sent);
    // One request at a time: the sender waits for the pending byte.
    EXPECT_EQ(sender.send(sample()), SendResult::Busy);

    RequestChannel::Request bytes{};
    // The non-owner polls first, while the request is still waiting. Had it taken the request or
    // cleared the pending byte, the owner's poll below would find nothing.
    EXPECT_FALSE(other.poll(bytes));
    EXPECT_EQ(sender.headerByte(1), 1);
    ASSERT_TRUE(owner.poll(bytes));
    // Clearing the byte frees the block for the next sender, and it is why the second poll by the
    // owner returns false.
    EXPECT_EQ(sender.headerByte(1), 0);
    const ChannelRequest got = parsed(bytes);
    EXPECT_EQ(got.inputPath, QStringLiteral("/photos/in.jpg"));
    EXPECT_EQ(got.outputFileName, QStringLiteral("/photos/out.tif"));
    EXPECT_TRUE(got.autoProfile);
    EXPECT_FALSE(owner.poll(bytes));
    EXPECT_FALSE(other.poll(bytes));
}

TEST_F(Channel, OwnerEndClearsTheOwnerByteAndTheNextPollTakesOverWithThePendingRequest)
{
    auto owner = std::make_unique<RequestChannel>();
    RequestChannel second;
    ASSERT_TRUE(owner->isOwner());
    ASSERT_EQ(sender.send(sample()), SendResult::Sent);
    owner.reset();
    EXPECT_EQ(sender.headerByte(0), 0);
    // No owner runs: a sender is told so.
    EXPECT_EQ(sender.send(sample()), SendResult::NoOwner);

    RequestChannel::Request bytes{};
    // One poll does both steps: it takes the ownership and then delivers the request left for the
    // previous owner.
    ASSERT_TRUE(second.poll(bytes));
    EXPECT_TRUE(second.isOwner());
    EXPECT_EQ(sender.headerByte(0), 1);
    EXPECT_EQ(parsed(bytes).inputPath, QStringLiteral("/photos/in.jpg"));

    // A third instance started now is a non-owner.
    RequestChannel third;
    EXPECT_TRUE(third.isActive());
    EXPECT_FALSE(third.isOwner());
}

// An owner killed without running its destructor leaves the owner byte set;
// its ownership lock dies with it, and another instance takes over.
TEST_F(Channel, AKilledOwnerIsTakenOverWithinOnePoll)
{
    // The child reports through this pipe once its channel exists. Without it the survivor could
    // be built first and become the owner itself.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // Allocated and never deleted, so no destructor can clear the owner byte before the kill.
        auto* owner = new RequestChannel;
        const char state = owner->isOwner() ? 'o' : 'n';
        if (write(ready[1], &state, 1) != 1)
            _exit(2);
        // Keeps the child alive, and with it the lock. The loop is needed because pause returns
        // after a handled signal.
        for (;;)
            pause();
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of blocking for good.
    close(ready[1]);
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    close(ready[0]);
    EXPECT_EQ(state, 'o');

    RequestChannel survivor;
    ASSERT_TRUE(survivor.isActive()) << survivor.problem().toStdString();
    EXPECT_FALSE(survivor.isOwner());
    RequestChannel::Request bytes{};
    // The owner is still alive, so this poll must not take over.
    EXPECT_FALSE(survivor.poll(bytes));
    EXPECT_FALSE(survivor.isOwner());
    ASSERT_EQ(sender.send(sample()), SendResult::Sent);

    kill(child, SIGKILL);
    int status = 0;
    // The signal is delivered asynchronously. Waiting for the child makes sure that it has ended
    // and its lock is released before the survivor polls.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(sender.headerByte(0), 1);  // left set by the dead owner
    ASSERT_TRUE(survivor.poll(bytes));
    EXPECT_TRUE(survivor.isOwner());
    EXPECT_EQ(parsed(bytes).outputFileName, QStringLiteral("/photos/out.tif"));
}

// Removal doesn't depend on ownership: the second instance never polls after the first has gone,
// so it leaves without having taken over, and still removes the block.
TEST_F(Channel, TheLastInstanceToLeaveRemovesTheBlock)
{
    auto first = std::make_unique<RequestChannel>();
    auto second = std::make_unique<RequestChannel>();
    first.reset();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(runtime.blockPath())));
    second.reset();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(runtime.blockPath())));
    RequestChannel again;
    EXPECT_TRUE(again.createdBlock());
    EXPECT_TRUE(again.isOwner());
}

TEST_F(Channel, ABlockRemovedByHandIsMadeAgainByTheNextPoll)
{
    RequestChannel first;
    RequestChannel second;
    ASSERT_TRUE(first.isOwner());
    // Only the name goes; both channels keep their mapping of the old file. A sender opens by path
    // and so finds no block, and the two instances must notice this for themselves.
    ASSERT_EQ(unlink(runtime.blockPath().c_str()), 0);
    EXPECT_EQ(sender.send(sample()), SendResult::NoBlock);
    RequestChannel::Request bytes{};
    // The non-owner polls first, so it may be the one that makes the new block.
    EXPECT_FALSE(second.poll(bytes));
    EXPECT_FALSE(first.poll(bytes));
    ASSERT_TRUE(first.isActive() && second.isActive());
    // Either may win, but exactly one must: two owners, or none, would make this fail.
    EXPECT_NE(first.isOwner(), second.isOwner());
    ASSERT_EQ(sender.send(sample()), SendResult::Sent);
    RequestChannel& owner = first.isOwner() ? first : second;
    EXPECT_TRUE(owner.poll(bytes));
    EXPECT_EQ(parsed(bytes).inputPath, QStringLiteral("/photos/in.jpg"));
}

TEST_F(Channel, AStaleBlockOfThisUserIsReusedAndOwnedAtOnce)
{
    // As after a crash of the only instance: the block stays, owner byte set.
    const int fd = open(runtime.blockPath().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // Growing an empty file fills it with zeros, so the header written next is the only content.
    ASSERT_EQ(ftruncate(fd, off_t(RequestChannel::BlockSize)), 0);
    const uint8_t header[2] = {1, 0};
    ASSERT_EQ(pwrite(fd, header, 2, 0), 2);
    close(fd);
    RequestChannel channel;
    ASSERT_TRUE(channel.isActive()) << channel.problem().toStdString();
    EXPECT_FALSE(channel.createdBlock());
    // The owner byte was already 1, yet the channel owns the block at once: the lock decides, and
    // no live process holds it.
    EXPECT_TRUE(channel.isOwner());
}

// Objects that are not a block of this user leave the channel inert: no
// mapping, no poll, nothing written to them and nothing removed.
TEST_F(Channel, AForeignOrMalformedObjectLeavesTheChannelInert)
{
    // The plant function puts one unsuitable object at the given path and returns whether that
    // worked.
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> plant;
    };
    auto file = [](mode_t mode, off_t size) {
        // Mode and size are captured by value because the returned function outlives the call that
        // made it.
        return [mode, size](const std::string& path) {
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            if (fd < 0)
                return false;
            // The mode is set with fchmod because the umask cuts the one given to open: with a
            // umask of 022, 0660 would become 0640 and the group-writable case would test
            // something else.
            const bool ok = ftruncate(fd, size) == 0 && fchmod(fd, mode) == 0;
            close(fd);
            return ok;
        };
    };
    // The plain files differ from a good block in one respect each, either permissions or size, so
    // a refusal can be traced to that one check.
    std::vector<Case> cases = {
        {"group-writable", file(0660, off_t(RequestChannel::BlockSize))},
        {"other-readable", file(0604, off_t(RequestChannel::BlockSize))},
        {"one byte short", file(0600, off_t(RequestChannel::BlockSize) - 1)},
        {"too long", file(0600, 65536)},
        {"empty", file(0600, 0)},
        {"fifo", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
        {"folder", [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }},
        {"symlink to a good block",
         [file](const std::string& path) {
             // The target is a correct block in every way, so the link itself is the only ground
             // for refusal.
             const std::string target = path + ".target";
             return file(0600, off_t(RequestChannel::BlockSize))(target) && symlink(target.c_str(), path.c_str()) == 0;
         }},
    };
    // Giving a file to another user takes root's rights, so the case is added only when the test
    // has them.
    if (geteuid() == 0)
        cases.push_back({"another user's", [file](const std::string& path) {
                             return file(0600, off_t(RequestChannel::BlockSize))(path) &&
                                    chown(path.c_str(), 65534, 65534) == 0;
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so one planted object can't get in the way of the next.
        ScopedRuntimeDir own;
        const std::string path = own.blockPath();
        ASSERT_TRUE(c.plant(path));
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        {
            // The inner scope ends the channel before the second lstat, so the comparison covers
            // its destructor as well as its start and poll.
            RequestChannel channel;
            EXPECT_FALSE(channel.isActive());
            EXPECT_FALSE(channel.isOwner());
            EXPECT_FALSE(channel.problem().isEmpty());
            RequestChannel::Request bytes{};
            EXPECT_FALSE(channel.poll(bytes));
        }
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        // An unchanged inode shows that the object wasn't deleted and made again under the same
        // name.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

TEST_F(Channel, ABlockCutShortAfterAttachingStopsTheChannelWithoutAFault)
{
    RequestChannel channel;
    ASSERT_TRUE(channel.isOwner());
    // Touching a mapped page that lies wholly past the end of its file raises SIGBUS. The poll
    // must therefore notice the new length before it reads a request, and give up the block
    // instead of ending the process.
    ASSERT_EQ(truncate(runtime.blockPath().c_str(), 100), 0);
    RequestChannel::Request bytes{};
    EXPECT_FALSE(channel.poll(bytes));
    EXPECT_FALSE(channel.isActive());
    EXPECT_FALSE(channel.problem().isEmpty());
}

TEST_F(Channel, WithoutARuntimeFolderTheBlockIsAPerUserSharedMemoryObject)
{
    unsetenv("XDG_RUNTIME_DIR");
    const RequestChannel::Location fallback = RequestChannel::DefaultLocation();
    EXPECT_TRUE(fallback.sharedMemory);
    // The effective user id in the name keeps the blocks of different users apart, as shared
    // memory names are common to the whole system.
    EXPECT_EQ(fallback.name, "/DOVRIN.SHARED_MEMORY." + std::to_string(geteuid()));
    // Nor a relative, missing or shared runtime folder.
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_TRUE(RequestChannel::DefaultLocation().sharedMemory);
    const QString missing = runtime.path() + QStringLiteral("/missing");
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(missing).constData(), 1);
    EXPECT_TRUE(RequestChannel::DefaultLocation().sharedMemory);
    const QString shared = runtime.path() + QStringLiteral("/shared");
    ASSERT_EQ(mkdir(QFile::encodeName(shared).constData(), 0777), 0);
    // The umask also cuts mkdir's mode, so chmod is needed to make the folder really open to
    // everyone.
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 0777), 0);
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(shared).constData(), 1);
    EXPECT_TRUE(RequestChannel::DefaultLocation().sharedMemory);
    // Back to the private folder: the location is worked out afresh from the environment at each
    // call.
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
    EXPECT_FALSE(RequestChannel::DefaultLocation().sharedMemory);

    // The same behaviour under a private name, not the user's real one.
    RequestChannel::Location location;
    location.sharedMemory = true;
    // The process id keeps test runs at the same time from sharing a block.
    location.name = "/DOVRIN.SHARED_MEMORY.test." + std::to_string(getpid());
    {
        RequestChannel first(location);
        ASSERT_TRUE(first.isActive()) << first.problem().toStdString();
        EXPECT_TRUE(first.isOwner());
        RequestChannel second(location);
        EXPECT_TRUE(second.isActive());
        EXPECT_FALSE(second.isOwner());
        // Opened a second time by name, to look at the object from outside the two channels.
        const int fd = shm_open(location.name.c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_size, off_t(RequestChannel::BlockSize));
        const uint8_t pending = 1;
        // Sets the pending byte by hand, as the fixture's sender is tied to the file block. The
        // request's own bytes stay untouched, and the poll reports it on the strength of this
        // byte.
        ASSERT_EQ(pwrite(fd, &pending, 1, 1), 1);
        close(fd);
        RequestChannel::Request bytes{};
        EXPECT_TRUE(first.poll(bytes));
    }
    // Gone with the last instance.
    EXPECT_LT(shm_open(location.name.c_str(), O_RDWR, 0), 0);
}

// ---- the request's fields --------------------------------------------------

TEST(ChannelFields, PathsUpTo1024UnitsReadWholeLongerOnesReadEmpty)
{
    std::vector<uint8_t> bytes(ChannelRequest::Size, 0);
    ChannelRequest r;
    // A field has room for 1025 units, the last of them for the terminator. The slash and 1023
    // letters just fit, while the output name, one unit longer, must read as empty and not as a
    // shortened path.
    r.inputPath = QStringLiteral("/") + QString(1023, QLatin1Char('a'));                   // 1024 units
    r.outputFileName = QStringLiteral("/") + QString(1024, QLatin1Char('b'));              // 1025 units
    // The last character lies outside the basic plane and takes two UTF-16 units, which must
    // survive the round trip together.
    r.profileFile = QStringLiteral("/x/\u00e9\u6f22") + QString::fromUcs4(U"\U0001F600");  // non-Latin, a pair
    r.toBytes(bytes.data());
    // Garbage after a terminator is never read.
    bytes[ChannelRequest::PresetOffset + 2] = 0;
    // Starts at byte 4, the third unit. The preset was empty, so its first unit is zero and ends
    // the text before this filling is reached.
    for (size_t i = 4; i < ChannelRequest::FieldBytes; ++i)
        bytes[ChannelRequest::PresetOffset + i] = 0x41;
    const ChannelRequest got = ChannelRequest::FromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(got.inputPath.size(), 1024);
    EXPECT_EQ(got.inputPath, r.inputPath);
    EXPECT_TRUE(got.outputFileName.isEmpty());
    EXPECT_EQ(got.profileFile, r.profileFile);
    EXPECT_TRUE(got.presetFile.isEmpty());

    // Units are read in the machine's order; a leading byte order mark is
    // a character like any other, not a hint to swap.
    ChannelRequest marked;
    // 0xFFFE is the byte order mark with its bytes swapped. A decoder that took it as a hint would
    // drop it and swap the rest of the path.
    marked.inputPath = QString(QChar(0xFFFE)) + QStringLiteral("/a.png");
    marked.outputFileName = QString(QChar(0xFEFF)) + QStringLiteral("/b.png");
    marked.toBytes(bytes.data());
    const ChannelRequest back = ChannelRequest::FromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(back.inputPath, marked.inputPath);
    EXPECT_EQ(back.outputFileName, marked.outputFileName);

    // A field of 1025 non-zero units: read as empty, nothing past it read.
    std::vector<uint8_t> full(ChannelRequest::Size, 0x7f);
    const ChannelRequest junk = ChannelRequest::FromBytes(full.data(), full.size());
    EXPECT_TRUE(junk.inputPath.isEmpty());
    EXPECT_TRUE(junk.outputFileName.isEmpty());
    EXPECT_TRUE(junk.profileFile.isEmpty());
    EXPECT_TRUE(junk.presetFile.isEmpty());
    EXPECT_TRUE(junk.autoProfile && junk.autoMatch && junk.smartProfile && junk.zediRereVaza);
    // A short buffer is an empty request.
    EXPECT_TRUE(ChannelRequest::FromBytes(full.data(), 100).inputPath.isEmpty());
}

TEST(ChannelFields, FlagsAndFilesChooseTheTaskSettings)
{
    // The order shown is auto match (2), auto profile (1), a named profile file (3), smart profile
    // (5), then 255 when nothing is chosen. A file beats the smart profile here, the reverse of a
    // startup request, where smart profile wins.
    struct Case {
        bool autoProfile, autoMatch, smartProfile;
        const char* profile;
        int method;
    };
    const Case cases[] = {
        {true, true, false, "", 2},       {true, false, false, "/p.dnp", 1}, {false, false, true, "/p.dnp", 3},
        {false, false, true, "", 5},      {false, false, false, "", 255},    {false, true, true, "/p.dnp", 2},
    };
    for (const Case& c : cases) {
        ChannelRequest r;
        r.autoProfile = c.autoProfile;
        r.autoMatch = c.autoMatch;
        r.smartProfile = c.smartProfile;
        r.profileFile = QString::fromLatin1(c.profile);
        const InitTaskParams p = r.initTaskParams();
        EXPECT_EQ(p.profileMethod, c.method) << c.autoProfile << c.autoMatch << c.smartProfile << c.profile;
        // The file name is passed on even when the method chosen doesn't use it, as with auto
        // profile in the second case.
        EXPECT_EQ(p.profileFile, r.profileFile);
        EXPECT_EQ(p.presetMethod, 255);
        EXPECT_FALSE(p.withAutoFineTune);
    }
    ChannelRequest r;
    r.presetFile = QStringLiteral("/s.dfp");
    r.zediRereVaza = true;
    r.outputFileName = QStringLiteral("/o.png");
    const InitTaskParams p = r.initTaskParams();
    // A preset file alone switches the preset method from 255 to 1; no flag is involved.
    EXPECT_EQ(p.presetMethod, 1);
    EXPECT_EQ(p.presetFile, r.presetFile);
    EXPECT_TRUE(p.withAutoFineTune);
    EXPECT_EQ(p.outputFileName, r.outputFileName);
    EXPECT_EQ(p.outputFormat, 0);
}

TEST(ChannelFields, OnlyAbsoluteRegularFilesOfTheRightKindAreAccepted)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // One byte of content is enough, because a request is judged by its paths and the kind of
    // file, not by whether the image can be read.
    auto touch = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x", 1) == 1;
    };
    ASSERT_TRUE(touch(d + "/in.png"));
    ASSERT_TRUE(touch(d + "/IN.TIF"));
    ASSERT_TRUE(touch(d + "/p.dnp"));
    ASSERT_TRUE(touch(d + "/s.dfp"));
    ASSERT_TRUE(touch(d + "/exists.jpg"));
    ASSERT_TRUE(touch(d + "/notes.txt"));
    // The fifo, the folder and the dangling link below have accepted image endings, so only their
    // kind can get them refused.
    ASSERT_EQ(mkfifo(QFile::encodeName(d + "/fifo.png").constData(), 0600), 0);
    ASSERT_TRUE(QDir(d).mkdir("folder.png"));
    // An existence test that follows links calls this path free, and writing to it would create
    // the link's target. It has to be refused as an output all the same.
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(d + "/dangling.jpg").constData()), 0);

    struct Case {
        QString input, output, profile, preset;
        bool overwrite;
        bool accepted;
    };
    // Endings are compared without regard to case, as IN.TIF and out.JPG show. The output cases
    // with a fifo, a folder, a dangling link or a wrong ending allow overwriting, so that the ban
    // on replacing a file can't be what refuses them; exists.jpg appears with both settings and is
    // accepted only with overwriting.
    const Case cases[] = {
        {d + "/in.png", "", "", "", false, true},
        {d + "/IN.TIF", d + "/out.JPG", d + "/p.dnp", d + "/s.dfp", false, true},
        {d + "/in.png", d + "/exists.jpg", "", "", true, true},
        {"", "", "", "", false, false},
        {"in.png", "", "", "", false, false},
        {d + "/notes.txt", "", "", "", false, false},
        {d + "/missing.png", "", "", "", false, false},
        {d + "/fifo.png", "", "", "", false, false},
        {d + "/folder.png", "", "", "", false, false},
        {d + "/in.png", d + "/x.sh", "", "", true, false},
        {d + "/in.png", "out.png", "", "", false, false},
        {d + "/in.png", d + "/", "", "", false, false},
        {d + "/in.png", d + "/no/such/folder/out.png", "", "", false, false},
        {d + "/in.png", d + "/exists.jpg", "", "", false, false},
        {d + "/in.png", d + "/folder.png", "", "", true, false},
        {d + "/in.png", d + "/fifo.png", "", "", true, false},
        {d + "/in.png", d + "/dangling.jpg", "", "", true, false},
        {d + "/in.png", "", d + "/notes.txt", "", false, false},
        {d + "/in.png", "", "p.dnp", "", false, false},
        {d + "/in.png", "", d + "/missing.dnp", "", false, false},
        {d + "/in.png", "", "", d + "/p.dnp", false, false},
        {d + "/in.png", "", "", d + "/missing.dfp", false, false},
    };
    for (const Case& c : cases) {
        ChannelRequest r;
        r.inputPath = c.input;
        r.outputFileName = c.output;
        r.profileFile = c.profile;
        r.presetFile = c.preset;
        // An empty text means accepted; otherwise it is the reason, which is printed when a case
        // goes the wrong way.
        const QString why = r.refusal(c.overwrite);
        EXPECT_EQ(why.isEmpty(), c.accepted) << c.input.toStdString() << " | " << c.output.toStdString() << " | "
                                             << c.profile.toStdString() << " | " << c.preset.toStdString() << ": "
                                             << why.toStdString();
    }
}

}  // namespace
