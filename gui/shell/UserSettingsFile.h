#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class QSettings;
class QTemporaryDir;

// The user's settings file, opened so that nothing in it can stop the
// program or get lost. The file is read once and checked before the
// settings store ever sees it (the store would wait forever on a FIFO and
// read a stray quote together with every later key):
// - a regular file that reads cleanly becomes the store;
// - a damaged one is first kept as "<file>.bak" (a new name when a different
//   copy is there already), then written back without its damaged lines, so
//   that only the values on those lines go back to their defaults;
// - one that cannot be read (a FIFO, a folder, a device, no permission, too
//   large), or a damaged one whose copy could not be kept, is left alone:
//   the program runs on a store of this session only, starting from the
//   defaults (or from the readable lines), which is never saved over it.
// Values that the options then refuse on loading are reported here too, and
// the file is kept as it was before they are replaced. The user is told in
// one message once the event loop runs.
class UserSettingsFile : public QObject {
public:
    enum State {
        Sound,       // read and without damage, or not there yet
        Damaged,     // read, with lines the store cannot read as written
        Unreadable   // not a regular file that can be read
    };

    // The file of the store that the desktop application uses for the
    // current user (the native format's user scope).
    static QString DefaultPath();

    explicit UserSettingsFile(const QString& path = DefaultPath());
    ~UserSettingsFile() override;

    // Makes the store the program uses (owned by the caller); see above.
    QSettings* open();

    // Values of the store that the options refused on loading ("Key: text"
    // each): the file as it was read is kept (once), and they are named in
    // the message.
    void noteRejectedValues(const QStringList& rejected);

    State state() const { return fileState; }
    // True when changes are not saved into the user's file this session.
    bool sessionOnly() const { return session != nullptr; }
    const QString& path() const { return filePath; }
    // The copy kept of the file as it was read; empty when none was made.
    const QString& backupPath() const { return backup; }
    // The message for the user; empty when there is nothing to tell.
    QString notice() const;
    // Shows the notice once the event loop runs (over the main window by
    // then): an error box when the file could not be used as it was, else an
    // information box; nothing when there is nothing to tell, or when this
    // object is deleted first.
    void scheduleNotice();

private:
    // Keeps the bytes read as a copy beside the file; true when a copy
    // exists afterwards (made now or before).
    bool keepBackup();
    QSettings* openSessionStore(const std::string& contents);

    QString filePath;
    State fileState = Sound;
    std::string original;        // the bytes read at open
    bool originalRead = false;
    bool backupTried = false;
    bool backupFailed = false;
    QString backup;
    QStringList rejectedValues;
    std::unique_ptr<QTemporaryDir> session;
};
