/*
 * Reads and writes typed values in a QSettings store and builds window placement on top of them.
 * Readers fall back to a default or a status code when the store is null or the key is missing,
 * and writers return false when the store is null or not writable. Window geometry goes through
 * the blob functions as a few bytes in a fixed layout, which the matching save and restore
 * functions must agree on. A restored window that ends up on no screen is centred instead.
 */
#include "app/SettingsStore.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QUrl>
#include <QWidget>

#include <cstring>
#include <string>

namespace {

bool StoreWritable(QSettings* store)
{
    return store && store->isWritable();
}

// A store reports a failure to persist once it has tried (it writes when it
// syncs: from the event loop, on sync() and when destroyed); a file or
// folder that cannot be written shows as not writable at once.
bool Persisted(QSettings* store)
{
    return store->status() == QSettings::NoError;
}

// Stores the low 16 bits, low byte first, whatever the machine's byte order: -8 becomes F8 FF.
// Values outside -32768 to 32767 wrap.
void PutInt16(unsigned char* at, int value)
{
    const auto v = static_cast<quint16>(static_cast<qint16>(value));
    at[0] = static_cast<unsigned char>(v & 0xFF);
    at[1] = static_cast<unsigned char>(v >> 8);
}

// The cast to a signed 16-bit type brings the sign back: F8 FF is 0xFFF8 and reads as -8. Screens
// left of or above the primary one need such negative positions.
int GetInt16(const unsigned char* at)
{
    return static_cast<qint16>(static_cast<quint16>(at[0] | (at[1] << 8)));
}

// Any overlap with a screen's usable area counts, even a small corner. It tests the window's
// present frame, so callers move or resize first and check afterwards.
bool OnSomeScreen(QWidget* window)
{
    const QRect frame = window->frameGeometry();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(frame))
            return true;
    }
    return false;
}

} // namespace

// A missing key gives the default, but a stored value that is not a number gives 0. In both cases
// found is false.
int ReadSettingInt(QSettings* store, const QString& key, int defaultValue, bool* found)
{
    if (found)
        *found = false;
    if (!store || !store->contains(key))
        return defaultValue;
    bool ok = false;
    const int value = store->value(key).toInt(&ok);
    if (found)
        *found = ok;
    return ok ? value : 0;
}

bool ReadSettingBool(QSettings* store, const QString& key, bool defaultValue, bool* found)
{
    bool f = false;
    const int value = ReadSettingInt(store, key, defaultValue ? 1 : 0, &f);
    // Just 0 and 1 count as stored booleans: a 5 gives the default with found false. A missing key
    // passes here as well, since the default was handed down as 0 or 1, and found stays false.
    if (value == 0 || value == 1) {
        if (found)
            *found = f;
        return value == 1;
    }
    if (found)
        *found = false;
    return defaultValue;
}

QString ReadSettingString(QSettings* store, const QString& key, const QString& defaultValue)
{
    if (!store || !store->contains(key))
        return defaultValue;
    const QVariant value = store->value(key);
    if (!value.canConvert<QString>())
        return defaultValue;
    return value.toString();
}

QString ReadSettingPath(QSettings* store, const QString& key, const QString& defaultFolder)
{
    // Paths are stored with native separators and used with forward slashes. The default is
    // converted too, so both cases take the same way back.
    return QDir::fromNativeSeparators(ReadSettingString(store, key, QDir::toNativeSeparators(defaultFolder)));
}

// Returns the number of bytes copied, 0 for a missing key and -1 for a value of another type. A
// longer blob is cut to the capacity, so a caller comparing the count with its buffer size rejects
// short blobs but not long ones.
int ReadSettingBlob(QSettings* store, const QString& key, void* buffer, int capacity)
{
    if (!store || !store->contains(key))
        return 0;
    const QVariant value = store->value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return -1;
    const QByteArray bytes = value.toByteArray();
    const int count = std::min<qsizetype>(std::max(capacity, 0), bytes.size());
    if (count > 0)
        std::memcpy(buffer, bytes.constData(), static_cast<size_t>(count));
    return count;
}

bool WriteSettingInt(QSettings* store, const QString& key, int value)
{
    if (!StoreWritable(store))
        return false;
    store->setValue(key, value);
    // True means no error is recorded so far; the value may reach the disk later.
    return Persisted(store);
}

bool WriteSettingBool(QSettings* store, const QString& key, bool value)
{
    return WriteSettingInt(store, key, value ? 1 : 0);
}

bool WriteSettingString(QSettings* store, const QString& key, const QString& value)
{
    if (!StoreWritable(store))
        return false;
    store->setValue(key, value);
    return Persisted(store);
}

bool WriteSettingPath(QSettings* store, const QString& key, const QString& folder)
{
    return WriteSettingString(store, key, QDir::toNativeSeparators(folder));
}

bool WriteSettingBlob(QSettings* store, const QString& key, const void* bytes, int length)
{
    if (!StoreWritable(store) || length < 0)
        return false;
    store->setValue(key, QByteArray(static_cast<const char*>(bytes), length));
    return Persisted(store);
}

// A 960 by 680 frame on a 1920 by 1040 area at the origin goes to (480, 180). The fixed rectangle
// stands in when there is no primary screen.
QPoint CentredWindowPosition(QWidget* window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize frame = window->frameGeometry().size();
    return QPoint(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

void SaveWindowPos(QSettings* store, const QString& key, QWidget* window)
{
    unsigned char blob[4];
    // The frame's corner is saved because move() also places the frame; the client corner would
    // shift the window at each restore.
    const QPoint pos = window->frameGeometry().topLeft();
    PutInt16(blob, pos.x());
    PutInt16(blob + 2, pos.y());
    WriteSettingBlob(store, key, blob, 4);
}

// Layout: byte 0 the maximised flag, byte 1 zero, then width and height as 16-bit values. Sizes
// exclude the frame, as resize() expects.
void SaveWindowSize(QSettings* store, const QString& key, QWidget* window)
{
    unsigned char blob[6];
    blob[0] = window->windowState() == Qt::WindowMaximized ? 1 : 0;
    blob[1] = 0;
    PutInt16(blob + 2, window->width());
    PutInt16(blob + 4, window->height());
    WriteSettingBlob(store, key, blob, 6);
}

// The position sits between the flag bytes and the size, 10 bytes in all, so this blob cannot
// share a key with the other two layouts.
void SaveWindowGeometry(QSettings* store, const QString& key, QWidget* window)
{
    unsigned char blob[10];
    blob[0] = window->windowState() == Qt::WindowMaximized ? 1 : 0;
    blob[1] = 0;
    const QPoint pos = window->frameGeometry().topLeft();
    PutInt16(blob + 2, pos.x());
    PutInt16(blob + 4, pos.y());
    PutInt16(blob + 6, window->width());
    PutInt16(blob + 8, window->height());
    WriteSettingBlob(store, key, blob, 10);
}

void RestoreWindowPos(QSettings* store, const QString& key, QWidget* window, bool centre)
{
    if (!centre) {
        unsigned char blob[4];
        if (ReadSettingBlob(store, key, blob, 4) == 4) {
            // The move comes before the check because OnSomeScreen looks at the window itself; a
            // position on a screen since removed falls through to centring.
            window->move(GetInt16(blob), GetInt16(blob + 2));
            if (OnSomeScreen(window))
                return;
        }
    }
    window->move(CentredWindowPosition(window));
}

void RestoreWindowSize(QSettings* store, const QString& key, QWidget* window)
{
    unsigned char blob[6];
    if (ReadSettingBlob(store, key, blob, 6) != 6)
        return;
    if (blob[0]) {
        // Adding the flag keeps the window's other states, and the stored size is not applied.
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    const QSize remembered = window->size();
    window->resize(GetInt16(blob + 2), GetInt16(blob + 4));
    if (OnSomeScreen(window))
        return;
    // The old size goes back first, since centring computes from the current frame.
    window->resize(remembered);
    window->move(CentredWindowPosition(window));
}

// With centre set the store is not read, and the window keeps its size in the middle of the
// primary screen. The same happens when the blob is missing or short, or its place is off every
// screen.
void RestoreWindowGeometry(QSettings* store, const QString& key, QWidget* window, bool centre)
{
    const QSize remembered = window->size();
    if (!centre) {
        unsigned char blob[10];
        if (ReadSettingBlob(store, key, blob, 10) == 10) {
            if (blob[0]) {
                window->setWindowState(window->windowState() | Qt::WindowMaximized);
                return;
            }
            window->move(GetInt16(blob + 2), GetInt16(blob + 4));
            window->resize(GetInt16(blob + 6), GetInt16(blob + 8));
            if (OnSomeScreen(window))
                return;
        }
    }
    window->resize(remembered);
    window->move(CentredWindowPosition(window));
}

void OpenLocalFile(const std::string& path)
{
    // The path is taken as UTF-8. The outcome of opening is not reported to the caller.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(path.c_str())));
}
