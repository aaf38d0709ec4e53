#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

#include <string>

class QSettings;
class QWidget;

// Typed access to a settings store. Reads never fail: they give their default
// (an integer key holding something that is no number reads as 0). Writes
// report a store that cannot be written as false instead of throwing.
// Booleans are kept as the integers 0 and 1, folders in native-separator form.

int ReadSettingInt(QSettings* store, const QString& key, int defaultValue, bool* found = nullptr);
bool ReadSettingBool(QSettings* store, const QString& key, bool defaultValue, bool* found = nullptr);
QString ReadSettingString(QSettings* store, const QString& key, const QString& defaultValue);
QString ReadSettingPath(QSettings* store, const QString& key, const QString& defaultFolder);
// 0 when the key does not exist; -1 when its value is no byte array;
// otherwise the number of bytes copied (at most `capacity`).
int ReadSettingBlob(QSettings* store, const QString& key, void* buffer, int capacity);

// Reads of the values the program checks. A stored value that is not of the
// kind (an integer or truth value that is no number, a list or byte array
// in place of a text) or that breaks its rule gives the default and is
// noted on the store with its key (RejectedSettings), so that start-up can
// tell the user which preferences went back to their defaults.
int ReadCheckedInt(QSettings* store, const QString& key, int defaultValue, bool (*valid)(int));
bool ReadCheckedBool(QSettings* store, const QString& key, bool defaultValue);
QString ReadCheckedString(QSettings* store, const QString& key, const QString& defaultValue,
                          const std::function<bool(const QString&)>& valid);
// A folder or file path: no control characters; empty only when `mayBeEmpty`.
QString ReadCheckedPath(QSettings* store, const QString& key, const QString& defaultPath, bool mayBeEmpty);
// The keys rejected by the checked reads of this store so far, each with the
// stored text ("Key: text", the text shortened), in the order met; a key is
// listed once.
QStringList RejectedSettings(QSettings* store);
void ClearRejectedSettings(QSettings* store);
// Notes a rejected value by hand (a value that breaks a rule involving
// another key).
void NoteRejectedSetting(QSettings* store, const QString& key);

bool WriteSettingInt(QSettings* store, const QString& key, int value);
bool WriteSettingBool(QSettings* store, const QString& key, bool value);
bool WriteSettingString(QSettings* store, const QString& key, const QString& value);
bool WriteSettingPath(QSettings* store, const QString& key, const QString& folder);
bool WriteSettingBlob(QSettings* store, const QString& key, const void* bytes, int length);

// Window places as little-endian 16-bit values: position (4 bytes: x, y of the
// frame), size (6: maximized flag, reserved, client width, height) and
// geometry (10: maximized flag, reserved, x, y, width, height).
void SaveWindowPos(QSettings* store, const QString& key, QWidget* window);
void SaveWindowSize(QSettings* store, const QString& key, QWidget* window);
void SaveWindowGeometry(QSettings* store, const QString& key, QWidget* window);
// A window whose stored place is missing, damaged or off every screen is
// centred on the primary screen at its current size.
void RestoreWindowPos(QSettings* store, const QString& key, QWidget* window, bool centre);
void RestoreWindowSize(QSettings* store, const QString& key, QWidget* window);
void RestoreWindowGeometry(QSettings* store, const QString& key, QWidget* window, bool centre);

// The frame position that centres the window in the primary screen's
// available area, from its current frame size.
QPoint CentredWindowPosition(QWidget* window);

// Opens a local file with the desktop's default application for its type.
// False when the desktop could not hand it to any application.
bool OpenLocalFile(const std::string& path);
