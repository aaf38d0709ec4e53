// The typed settings functions, the window blobs and the last-used folders.
#include "shell/DVOpenSaveDirs.h"
#include "shell/SettingsStore.h"
#include "shell/ShellTestEnv.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets its own INI file under the environment's root. The store is declared after env,
// so it is destroyed first, and QSettings writes its pending changes while env still exists.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.dir.isValid());
        store = std::make_unique<QSettings>(env.root + "/store.conf", QSettings::IniFormat);
    }

    ShellTestEnv env;
    std::unique_ptr<QSettings> store;
};

// A value that cannot be used sets found to false, but the result depends on the type: the bool 2,
// being neither 0 nor 1, falls back to the caller's default, while a text that is no number reads
// as int 0.
TEST_F(SettingsStoreTest, TypedReadsGiveDefaultsForValuesOfTheWrongKind)
{
    store->setValue("Bool2", 2);
    store->setValue("Bool1", 1);
    store->setValue("Bool0", 0);
    store->setValue("IntText", "twelve");
    store->setValue("Int", 42);

    bool found = true;
    EXPECT_TRUE(ReadSettingBool(store.get(), "Bool2", true, &found));
    EXPECT_FALSE(found);
    EXPECT_FALSE(ReadSettingBool(store.get(), "Bool2", false, &found));
    EXPECT_FALSE(found);
    EXPECT_TRUE(ReadSettingBool(store.get(), "Bool1", false, &found));
    EXPECT_TRUE(found);
    EXPECT_FALSE(ReadSettingBool(store.get(), "Bool0", true, &found));
    EXPECT_TRUE(found);

    found = true;
    // "twelve" gives 0 and not the default 7; the missing key below does give 7.
    EXPECT_EQ(ReadSettingInt(store.get(), "IntText", 7, &found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(ReadSettingInt(store.get(), "Int", 7, &found), 42);
    EXPECT_TRUE(found);
    EXPECT_EQ(ReadSettingInt(store.get(), "Missing", 7, &found), 7);
    EXPECT_FALSE(found);
    EXPECT_EQ(ReadSettingString(store.get(), "Missing", "dflt"), "dflt");
}

TEST_F(SettingsStoreTest, WritesRoundTripThroughTheFile)
{
    EXPECT_TRUE(WriteSettingInt(store.get(), "I", -5));
    EXPECT_TRUE(WriteSettingBool(store.get(), "B", true));
    EXPECT_TRUE(WriteSettingString(store.get(), "S", "a, \"b\" é"));
    EXPECT_TRUE(WriteSettingPath(store.get(), "P", "/x y/z"));
    const unsigned char bytes[5] = {0, 1, 2, 0xFF, 0x80};
    EXPECT_TRUE(WriteSettingBlob(store.get(), "Blob", bytes, 5));
    // Destroying the QSettings writes its pending changes, so the reads below go through a new
    // object on the same file.
    store.reset();

    QSettings again(env.root + "/store.conf", QSettings::IniFormat);
    EXPECT_EQ(ReadSettingInt(&again, "I", 0), -5);
    // The bool is kept as the number 1, not as the word true.
    EXPECT_EQ(again.value("B").toString(), "1");
    EXPECT_EQ(ReadSettingString(&again, "S", ""), "a, \"b\" é");
    EXPECT_EQ(ReadSettingPath(&again, "P", ""), "/x y/z");
    unsigned char back[8] = {};
    EXPECT_EQ(ReadSettingBlob(&again, "Blob", back, 8), 5);
    EXPECT_EQ(back[3], 0xFF);
    // A buffer smaller than the blob gets as much as fits: 3 of the 5 bytes, and 3 is returned. A
    // missing key gives 0, and a value that is no blob, such as the int -5, gives -1.
    EXPECT_EQ(ReadSettingBlob(&again, "Blob", back, 3), 3);
    EXPECT_EQ(ReadSettingBlob(&again, "Missing", back, 8), 0);
    EXPECT_EQ(ReadSettingBlob(&again, "I", back, 8), -1);
}

TEST_F(SettingsStoreTest, WindowGeometryBlobHoldsTenLittleEndianBytes)
{
    QWidget window;
    window.setGeometry(120, 90, 400, 300);
    SaveWindowGeometry(store.get(), "Win", &window);
    const QByteArray blob = store->value("Win").toByteArray();
    ASSERT_EQ(blob.size(), 10);
    // Joins two bytes, low one first: 400 is stored as 0x90, 0x01. The quint8 casts stop sign
    // extension of a single byte, and the qint16 cast brings back negative coordinates.
    auto at = [&blob](int i) { return int(qint16(quint8(blob[i]) | (quint8(blob[i + 1]) << 8))); };
    EXPECT_EQ(blob[0], 0);
    EXPECT_EQ(at(2), window.frameGeometry().x());
    EXPECT_EQ(at(4), window.frameGeometry().y());
    EXPECT_EQ(at(6), 400);
    EXPECT_EQ(at(8), 300);

    SaveWindowPos(store.get(), "Pos", &window);
    // Just x and y, two bytes each. The size blob below puts two bytes, the first being the
    // maximized flag, before width and height.
    EXPECT_EQ(store->value("Pos").toByteArray().size(), 4);
    SaveWindowSize(store.get(), "Size", &window);
    EXPECT_EQ(store->value("Size").toByteArray().size(), 6);

    QWidget restored;
    restored.resize(200, 100);
    RestoreWindowGeometry(store.get(), "Win", &restored, false);
    EXPECT_EQ(restored.size(), QSize(400, 300));
    EXPECT_EQ(restored.frameGeometry().topLeft(), window.frameGeometry().topLeft());
}

TEST_F(SettingsStoreTest, DamagedOrOffScreenPlacesAreCentredAtTheCurrentSize)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.resize(200, 100);
    const QPoint centred = CentredWindowPosition(&window);
    // A frame 200 wide in an area 800 wide starting at 0 would go to (800 - 200) / 2 = 300.
    EXPECT_EQ(centred.x(), area.x() + (area.width() - window.frameGeometry().width()) / 2);

    const unsigned char shortBlob[3] = {10, 0, 10};
    WriteSettingBlob(store.get(), "Pos", shortBlob, 3);
    // Moved away first, so that ending at the centre must be the work of the restore.
    window.move(3, 3);
    RestoreWindowPos(store.get(), "Pos", &window, false);
    EXPECT_EQ(window.frameGeometry().topLeft(), centred);

    // A monitor that is gone: far right of every screen.
    unsigned char geometry[10] = {0, 0};
    auto put = [&geometry](int i, int v) {
        geometry[i] = quint8(v & 0xFF);
        geometry[i + 1] = quint8((v >> 8) & 0xFF);
    };
    // 30000 is 0x7530, stored as 0x30, 0x75.
    put(2, 30000);
    put(4, 100);
    put(6, 640);
    put(8, 480);
    WriteSettingBlob(store.get(), "Win", geometry, 10);
    window.move(3, 3);
    RestoreWindowGeometry(store.get(), "Win", &window, false);
    EXPECT_EQ(window.size(), QSize(200, 100));
    EXPECT_EQ(window.frameGeometry().topLeft(), centred);

    // The same blob with the centre flag is not even read.
    window.move(3, 3);
    // With x at 10 the blob no longer points far to the right, so the centring has to come from
    // the flag.
    put(2, 10);
    WriteSettingBlob(store.get(), "Win", geometry, 10);
    RestoreWindowGeometry(store.get(), "Win", &window, true);
    EXPECT_EQ(window.frameGeometry().topLeft(), centred);
}

TEST_F(SettingsStoreTest, MaximizedBlobsRestoreMaximized)
{
    const unsigned char geometry[10] = {1, 0, 10, 0, 10, 0, 50, 0, 50, 0};
    WriteSettingBlob(store.get(), "Win", geometry, 10);
    QWidget window;
    window.resize(300, 200);
    RestoreWindowGeometry(store.get(), "Win", &window, false);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);

    const unsigned char size[6] = {1, 0, 50, 0, 50, 0};
    WriteSettingBlob(store.get(), "Size", size, 6);
    QWidget other;
    other.resize(300, 200);
    RestoreWindowSize(store.get(), "Size", &other);
    EXPECT_TRUE(other.windowState() & Qt::WindowMaximized);

    // A size blob of the wrong length leaves the window alone.
    WriteSettingBlob(store.get(), "Size", size, 5);
    QWidget third;
    third.resize(300, 200);
    RestoreWindowSize(store.get(), "Size", &third);
    // Byte 0 still says maximized, but five bytes are not the six expected, so the flag is not
    // acted on.
    EXPECT_FALSE(third.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(third.size(), QSize(300, 200));
}

TEST_F(SettingsStoreTest, LastUsedFoldersPairUpAndCheckedDeletedFoldersAreEmpty)
{
    DVOpenSaveDirs dirs;
    dirs.load(store.get());
    // Setting one folder of a pair sets the other, here from save to open and below from open to
    // save.
    dirs.setProfileSaveDir("/profiles/here");
    EXPECT_EQ(dirs.profileOpenDir, "/profiles/here");
    dirs.setImageOpenDir("/images");
    EXPECT_EQ(dirs.imageSaveDir, "/images");
    dirs.setPresetOpenDir("/presets");
    EXPECT_EQ(dirs.presetSaveDir, "/presets");
    dirs.save(store.get());
    DVOpenSaveDirs loaded;
    loaded.load(store.get());
    EXPECT_EQ(loaded.profileOpenDir, "/profiles/here");
    EXPECT_EQ(loaded.imageSaveDir, "/images");

    const QString folder = env.root + "/gone";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(DVOpenSaveDirs::EffDir(folder, true), folder);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // With the check on, a folder that no longer exists gives an empty string; with it off, the
    // path comes back untouched.
    EXPECT_EQ(DVOpenSaveDirs::EffDir(folder, true), QString());
    EXPECT_EQ(DVOpenSaveDirs::EffDir(folder, false), folder);
}

} // namespace
