// The request channel's block in the hands of another process of the user:
// cut short, grown, replaced or removed while the program runs, before or
// after the channel's last poll. Nothing faults, and the shut-down still
// saves the settings and the profile matcher's cache.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/AppGlobals.h"
#include "app/DesktopSession.h"
#include "shell/DovrinOptions.h"
#include "app/FiltrationTaskEditorForm.h"
#include "app/ScreenshotRun.h"
#include "shell/ShellTestEnv.h"
#include "shell/StartupRequest.h"
#include "shell/SystemSetup.h"
#include "core/imagefiles/ImageIO.h"
#include "noise/match/MatchingPriority.h"
#include "noise/match/ProfileMatcher.h"
#include "queue/ChannelTestUtil.h"
#include "queue/QueueTestUtil.h"

namespace {

struct Damage {
    const char* name;
    std::function<bool(const std::string&)> apply;
};

// A file of `size` bytes, mode 0600, put in place of the block by a rename.
bool ReplaceBy(const std::string& path, off_t size)
{
    const std::string fresh = path + ".new";
    const int fd = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    const bool sized = ftruncate(fd, size) == 0;
    close(fd);
    return sized && rename(fresh.c_str(), path.c_str()) == 0;
}

std::vector<Damage> Damages()
{
    const off_t block = off_t(RequestChannel::BlockSize);
    return {
        {"cut to nothing", [](const std::string& p) { return truncate(p.c_str(), 0) == 0; }},
        {"cut short", [](const std::string& p) { return truncate(p.c_str(), 100) == 0; }},
        {"one byte short", [block](const std::string& p) { return truncate(p.c_str(), block - 1) == 0; }},
        {"grown", [](const std::string& p) { return truncate(p.c_str(), 65536) == 0; }},
        {"replaced by a good block", [block](const std::string& p) { return ReplaceBy(p, block); }},
        {"replaced by an empty file", [](const std::string& p) { return ReplaceBy(p, 0); }},
        {"removed", [](const std::string& p) { return unlink(p.c_str()) == 0; }},
    };
}

void Poll(RequestChannel& channel)
{
    RequestChannel::Request bytes{};
    channel.poll(bytes);
}

TEST(DamagedBlock, TheChannelOnItsOwnNeverFaultsWhateverBecomesOfTheBlock)
{
    for (const Damage& damage : Damages()) {
        for (const bool pollAfter : {false, true}) {
            SCOPED_TRACE(std::string(damage.name) + (pollAfter ? ", then a poll" : ", no poll after"));
            ScopedRuntimeDir runtime;
            {
                RequestChannel owner;
                RequestChannel other;
                ASSERT_TRUE(owner.isOwner()) << owner.problem().toStdString();
                ASSERT_TRUE(other.isActive());
                ASSERT_TRUE(damage.apply(runtime.blockPath()));
                if (pollAfter) {
                    Poll(owner);
                    Poll(other);
                }
                // Both end here: the owner clears its byte only in an intact
                // block of its own.
            }
            struct stat st {};
            if (stat(runtime.blockPath().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_size == off_t(RequestChannel::BlockSize)) {
                // Whatever block is left is usable by the next instance.
                RequestChannel next;
                EXPECT_TRUE(next.isActive()) << next.problem().toStdString();
                EXPECT_TRUE(next.isOwner());
            }
        }
    }
}

TEST(DamagedBlock, AReplacedBlockIsAttachedAndServedByTheNextPoll)
{
    ScopedRuntimeDir runtime;
    RequestChannel owner;
    ASSERT_TRUE(owner.isOwner());
    ASSERT_TRUE(ReplaceBy(runtime.blockPath(), off_t(RequestChannel::BlockSize)));
    RequestChannel::Request bytes{};
    EXPECT_FALSE(owner.poll(bytes));
    ASSERT_TRUE(owner.isActive()) << owner.problem().toStdString();
    EXPECT_TRUE(owner.isOwner());
    ChannelSender sender(runtime.blockPath());
    ChannelRequest request;
    request.inputPath = QStringLiteral("/photos/in.jpg");
    ASSERT_EQ(sender.send(request), SendResult::Sent);
    ASSERT_TRUE(owner.poll(bytes));
    EXPECT_EQ(ChannelRequest::FromBytes(bytes.data(), bytes.size()).inputPath, request.inputPath);
}

// The program's own start and end around the damage, as main() runs them:
// the settings and the matcher's cache are saved whatever the block became.
TEST(DamagedBlock, TheProgramQuitsNormallyAndSavesItsSettingsAndCache)
{
    ShellTestEnv env;
    ASSERT_TRUE(env.dir.isValid());
    RecordingModalResponder responder;
    ScopedModalResponder scoped(&responder);
    const QString cacheFile = env.home + QStringLiteral("/.local/share/Dovrin SL/Cache/dnpcache");
    int starts = 0;
    for (const Damage& damage : Damages()) {
        for (const bool pollAfter : {false, true}) {
            SCOPED_TRACE(std::string(damage.name) + (pollAfter ? ", then a poll" : ", no poll after"));
            ScopedRuntimeDir runtime;
            QFile::remove(cacheFile);
            // Profiles in a folder of their own, so that every run's match
            // changes the cache.
            const QString profiles = env.root + QStringLiteral("/profiles%1").arg(starts);
            ASSERT_TRUE(QDir().mkpath(profiles));
            ASSERT_TRUE(WriteTestProfile(profiles + QStringLiteral("/a.dnp")));

            gOptions = new DovrinOptions;
            InitSystemData();
            ++starts;
            FiltrationTaskEditorForm* window = OpenDesktop(StartupRequest());
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(gQueueManager->requestChannel()->isOwner());

            // What shut-down must keep: a changed option and a filled cache.
            gOptions->jpegQuality = 60 + starts;
            Dovrin::ImageIO image;
            std::string chosen;
            SharedProfileMatcher().FindMatchingProfile(MatchingPriorities(), image, true,
                                                       QFile::encodeName(profiles).toStdString(), chosen);
            ASSERT_TRUE(SharedProfileMatcher().CacheChanged());

            ASSERT_TRUE(damage.apply(runtime.blockPath()));
            if (pollAfter)
                QMetaObject::invokeMethod(gQueueManager, "onInterpocessTimerTimeout", Qt::DirectConnection);

            CloseDesktop(window);
            DoneSystemData();
            delete gOptions;
            gOptions = nullptr;

            QSettings settings(env.userFile(), QSettings::NativeFormat);
            EXPECT_EQ(settings.value(QStringLiteral("StartCount")).toInt(), starts);
            EXPECT_EQ(settings.value(QStringLiteral("DefJpegQuality")).toInt(), 60 + starts);
            QFile cache(cacheFile);
            ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
            EXPECT_GT(cache.size(), 0);
        }
    }
}

// The program itself: its block is cut to nothing, grown or replaced while
// it shows its window; it ends normally and leaves its settings behind.
TEST(DamagedBlock, TheProgramWithItsBlockDamagedWhileItRunsEndsNormally)
{
    ASSERT_TRUE(QFile::exists(screenshot_run::Program)) << qPrintable(screenshot_run::Program);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<Damage> damages = Damages();
    for (const Damage& damage : {damages[0], damages[3], damages[4]}) {
        SCOPED_TRACE(damage.name);
        const QString home = dir.path() + QStringLiteral("/") + QString::fromLatin1(damage.name).replace(' ', '-');
        bool damaged = false;
        QString output;
        const int status = screenshot_run::RunOffscreen(
            home, {}, &output, QStringLiteral("2"), [&](const QString& runtime) {
                // The block exists once the queue controller does.
                const std::string block =
                    QFile::encodeName(runtime + QStringLiteral("/DOVRIN.SHARED_MEMORY")).toStdString();
                QElapsedTimer waited;
                waited.start();
                struct stat st {};
                while (waited.elapsed() < 60000 &&
                       (stat(block.c_str(), &st) != 0 || st.st_size != off_t(RequestChannel::BlockSize)))
                    QThread::msleep(20);
                damaged = damage.apply(block);
            });
        EXPECT_TRUE(damaged);
        EXPECT_EQ(status, 0) << qPrintable(output);
        QSettings settings(home + QStringLiteral("/.config/org.dovrin/Dovrin SL.conf"), QSettings::IniFormat);
        EXPECT_EQ(settings.value(QStringLiteral("StartCount")).toInt(), 1);
        EXPECT_TRUE(settings.contains(QStringLiteral("JobWin")));
    }
}

}  // namespace
