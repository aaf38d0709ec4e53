/*
 * Reads and writes typed values in a QSettings store and keeps window placement there. The
 * ReadChecked functions test a value, fall back to the default and note the refused text in a list
 * attached to the store object; the ReadSetting functions note nothing. Window placement passes
 * through the blob functions as small records of 16-bit numbers, so the save and restore sides
 * must agree on length and layout. A null store reads as if the key were absent and refuses
 * writes, whereas a window must not be null.
 */
#include "shell/SettingsStore.h"

#include "core/settings/PreferenceRules.h"

#include <QCoreApplication>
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

// Writes the low byte first whatever the machine's byte order: 300 is 0x012C and becomes 2C 01.
// The value must lie within -32768 to 32767, since higher bits are dropped.
void PutInt16(unsigned char* at, int value)
{
    const auto v = static_cast<quint16>(static_cast<qint16>(value));
    at[0] = static_cast<unsigned char>(v & 0xFF);
    at[1] = static_cast<unsigned char>(v >> 8);
}

// The cast through qint16 brings the sign back: the bytes F8 FF make 0xFFF8, which reads as -8.
// Window positions can be negative, for example on a screen left of the primary one.
int GetInt16(const unsigned char* at)
{
    return static_cast<qint16>(static_cast<quint16>(at[0] | (at[1] << 8)));
}

// Any overlap is enough, even a single pixel. The available geometry leaves out space reserved for
// panels and docks, where the system reports it.
bool OnSomeScreen(QWidget* window)
{
    const QRect frame = window->frameGeometry();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(frame))
            return true;
    }
    return false;
}

const char* const RejectedProperty = "dovrinRejectedSettings";

// The stored text of a rejected value as the user can read it in a message:
// control characters escaped, shortened to 60 characters.
QString ShownValue(const QVariant& value)
{
    QString text;
    if (value.typeId() == QMetaType::QString)
        text = value.toString();
    else if (value.typeId() == QMetaType::QStringList)
        text = value.toStringList().join(QStringLiteral(", "));
    else
        return QCoreApplication::translate("SettingsStore", "(not a text)");
    QString shown;
    for (const QChar c : text) {
        if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    constexpr int limit = 60;
    // The limit counts characters after escaping and before the quotes: a tab counts as the four
    // of "\x09", and a longer text keeps its first 57 followed by three dots.
    if (shown.size() > limit)
        shown = shown.left(limit - 3) + QStringLiteral("...");
    return QStringLiteral("\"") + shown + QStringLiteral("\"");
}

// A value of the store read as text: only a plain text counts (a list or a
// byte array in its place is no text).
bool StoredText(QSettings* store, const QString& key, QString& text)
{
    const QVariant value = store->value(key);
    if (value.typeId() != QMetaType::QString)
        return false;
    text = value.toString();
    return true;
}

} // namespace

void NoteRejectedSetting(QSettings* store, const QString& key)
{
    if (!store)
        return;
    // The list is a dynamic property of the store object, so it is not saved with the settings and
    // ends with the object.
    QStringList noted = store->property(RejectedProperty).toStringList();
    const QString prefix = key + QStringLiteral(": ");
    // The first note for a key stays, so repeated reads do not pile up. The ": " in the prefix
    // keeps the key "Size" from matching an entry for "SizeMax".
    for (const QString& entry : noted)
        if (entry.startsWith(prefix))
            return;
    noted << prefix + ShownValue(store->value(key));
    store->setProperty(RejectedProperty, noted);
}

QStringList RejectedSettings(QSettings* store)
{
    return store ? store->property(RejectedProperty).toStringList() : QStringList();
}

// Setting an invalid QVariant removes the dynamic property, after which the same keys can be noted
// anew.
void ClearRejectedSettings(QSettings* store)
{
    if (store)
        store->setProperty(RejectedProperty, QVariant());
}

int ReadCheckedInt(QSettings* store, const QString& key, int defaultValue, bool (*valid)(int))
{
    if (!store || !store->contains(key))
        return defaultValue;
    bool ok = false;
    int value = 0;
    const QVariant stored = store->value(key);
    // Types not listed, such as a list or a byte array, leave ok false and are rejected instead of
    // converted. So is a text that overflows an int, such as "4000000000".
    switch (stored.typeId()) {
    case QMetaType::QString:
        value = stored.toString().trimmed().toInt(&ok);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // A value set in this session and not yet read back from the file.
        value = stored.toInt(&ok);
        break;
    default:
        break;
    }
    if (ok && (valid == nullptr || valid(value)))
        return value;
    NoteRejectedSetting(store, key);
    return defaultValue;
}

bool ReadCheckedBool(QSettings* store, const QString& key, bool defaultValue)
{
    // The default travels as 1 or 0 and comes back through the same comparison. A stored text
    // "true" is rejected, as it is no number.
    const int value = ReadCheckedInt(store, key, defaultValue ? 1 : 0, [](int v) { return v == 0 || v == 1; });
    return value == 1;
}

QString ReadCheckedString(QSettings* store, const QString& key, const QString& defaultValue,
                          const std::function<bool(const QString&)>& valid)
{
    if (!store || !store->contains(key))
        return defaultValue;
    QString text;
    // A wrong type and a refusal by the test end alike: noted, then replaced by the default. An
    // empty function accepts any text.
    if (StoredText(store, key, text) && (!valid || valid(text)))
        return text;
    NoteRejectedSetting(store, key);
    return defaultValue;
}

QString ReadCheckedPath(QSettings* store, const QString& key, const QString& defaultPath, bool mayBeEmpty)
{
    // The default goes in with native separators because the result is converted back in either
    // case. It is returned without being put to the test itself.
    const QString native = ReadCheckedString(store, key, QDir::toNativeSeparators(defaultPath), [mayBeEmpty](const QString& t) {
        return Dovrin::PathTextIsUsable(t.toStdString(), mayBeEmpty);
    });
    return QDir::fromNativeSeparators(native);
}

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
    // Another number, such as 2, skips this branch and is reported as not found, with the default
    // as result.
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
    return QDir::fromNativeSeparators(ReadSettingString(store, key, QDir::toNativeSeparators(defaultFolder)));
}

// Returns the number of bytes copied, 0 for an absent key and -1 for a value that is no byte
// array. Callers that need a whole record must compare the result with its length.
int ReadSettingBlob(QSettings* store, const QString& key, void* buffer, int capacity)
{
    if (!store || !store->contains(key))
        return 0;
    const QVariant value = store->value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return -1;
    const QByteArray bytes = value.toByteArray();
    // A longer value is cut to the capacity, and a negative capacity counts as zero, so the buffer
    // is not written past its end.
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
    return Persisted(store);
}

bool WriteSettingBool(QSettings* store, const QString& key, bool value)
{
    // Stored as a number because ReadCheckedBool accepts 0 and 1; a bool would reach an INI file
    // as "true" and be refused when read back.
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
    // A negative length must not reach QByteArray, which would take it as a request to measure up
    // to the first zero byte.
    if (!StoreWritable(store) || length < 0)
        return false;
    // QByteArray copies the bytes, so callers can pass a buffer on their stack.
    store->setValue(key, QByteArray(static_cast<const char*>(bytes), length));
    return Persisted(store);
}

QPoint CentredWindowPosition(QWidget* window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize frame = window->frameGeometry().size();
    // Adding the area's origin respects a top panel: an area of 1920x1040 at (0, 25) and a frame
    // of 800x600 give (560, 245).
    return QPoint(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

void SaveWindowPos(QSettings* store, const QString& key, QWidget* window)
{
    unsigned char blob[4];
    // The frame's corner is saved because move() places the frame; the inner corner would shift
    // the window by its title bar at each save and restore.
    const QPoint pos = window->frameGeometry().topLeft();
    PutInt16(blob, pos.x());
    PutInt16(blob + 2, pos.y());
    WriteSettingBlob(store, key, blob, 4);
}

void SaveWindowSize(QSettings* store, const QString& key, QWidget* window)
{
    unsigned char blob[6];
    // Record of 6 bytes: the maximized flag, a zero, then width and height. These are the size
    // without the frame, as resize() expects.
    blob[0] = window->windowState() == Qt::WindowMaximized ? 1 : 0;
    blob[1] = 0;
    PutInt16(blob + 2, window->width());
    PutInt16(blob + 4, window->height());
    WriteSettingBlob(store, key, blob, 6);
}

void SaveWindowGeometry(QSettings* store, const QString& key, QWidget* window)
{
    // Record of 10 bytes: the flag and zero as in SaveWindowSize, x and y at 2 and 4, width and
    // height at 6 and 8.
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
            window->move(GetInt16(blob), GetInt16(blob + 2));
            // The test looks at the window's actual frame, so it must follow the move. A position
            // on a screen since unplugged falls through to centring.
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
    // For a maximized window the stored numbers are left unused, and the window keeps its present
    // size as the normal one.
    if (blob[0]) {
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    // Taken before resize() so that a size that leaves the window off every screen can be undone.
    const QSize remembered = window->size();
    window->resize(GetInt16(blob + 2), GetInt16(blob + 4));
    if (OnSomeScreen(window))
        return;
    window->resize(remembered);
    window->move(CentredWindowPosition(window));
}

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
            // Both position and size must be applied before the test, which judges the resulting
            // frame.
            window->move(GetInt16(blob + 2), GetInt16(blob + 4));
            window->resize(GetInt16(blob + 6), GetInt16(blob + 8));
            if (OnSomeScreen(window))
                return;
        }
    }
    // Reached when centring is asked for, the record is missing or short, or the window ended up
    // off screen. The size comes back first because centring computes from it.
    window->resize(remembered);
    window->move(CentredWindowPosition(window));
}

bool OpenLocalFile(const std::string& path)
{
    // fromLocalFile treats the text as a path, so characters such as "#" or "%" in a file name are
    // not read as URL syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(path.c_str())));
}
