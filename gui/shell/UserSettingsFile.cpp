#include "shell/UserSettingsFile.h"

#include "core/files/SafeOutputFile.h"
#include "core/settings/ApplicationNames.h"
#include "core/settings/PreferenceRules.h"

#include "widgets/MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Copies named "<file>.bak", then "<file>.bak.2" and on: a copy kept at an
// earlier start is never written over.
constexpr int MaxBackupNames = 99;

QString BackupName(const QString& path, int n)
{
    return n == 1 ? path + QStringLiteral(".bak") : path + QStringLiteral(".bak.%1").arg(n);
}

QString Tr(const char* text)
{
    return QCoreApplication::translate("UserSettingsFile", text);
}

bool SaveWhole(const std::string& path, const std::string& bytes, bool replaceExisting, bool* existed = nullptr)
{
    Dovrin::SafeOutputFile out(path.c_str(), replaceExisting);
    const bool saved = out.Create() && out.Write(bytes.data(), static_cast<int64_t>(bytes.size())) && out.Commit();
    if (existed)
        *existed = !saved && out.TargetExisted();
    return saved;
}

} // namespace

QString UserSettingsFile::DefaultPath()
{
    // Where the native format keeps the user scope on Linux.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QString::fromUtf8(Dovrin::OrganisationName) + QLatin1Char('/') + QString::fromUtf8(Dovrin::ApplicationName)
        + QStringLiteral(".conf");
}

UserSettingsFile::UserSettingsFile(const QString& path)
    : filePath(path)
{
}

UserSettingsFile::~UserSettingsFile() = default;

QSettings* UserSettingsFile::open()
{
    const std::string name = QFile::encodeName(filePath).toStdString();
    switch (Dovrin::ReadSettingsFile(name, original)) {
    case Dovrin::SettingsFileRead::Missing:
        fileState = Sound;
        break;
    case Dovrin::SettingsFileRead::Unreadable:
        fileState = Unreadable;
        return openSessionStore(std::string());
    case Dovrin::SettingsFileRead::Read: {
        originalRead = true;
        std::string repaired;
        if (Dovrin::CheckSettingsText(original, &repaired) == 0) {
            fileState = Sound;
            break;
        }
        fileState = Damaged;
        // The file is replaced only once its copy is safe.
        if (!keepBackup() || !SaveWhole(name, repaired, true))
            return openSessionStore(repaired);
        break;
    }
    }

    auto* store = new QSettings(filePath, QSettings::NativeFormat);
    store->setFallbacksEnabled(false);
    if (store->status() == QSettings::FormatError && fileState == Sound) {
        // Damage that the check above did not know: the store has read what
        // it could; the file as it was is kept before it is written.
        fileState = Damaged;
        if (!keepBackup()) {
            delete store;
            return openSessionStore(original);
        }
    } else if (store->status() == QSettings::AccessError && originalRead) {
        // Changed into something unreadable since it was read.
        delete store;
        fileState = Unreadable;
        return openSessionStore(original);
    }
    return store;
}

QSettings* UserSettingsFile::openSessionStore(const std::string& contents)
{
    session = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/dovrin-settings-XXXXXX"));
    const QString sessionFile = session->isValid() ? session->filePath(QStringLiteral("session.conf")) : QString();
    if (!sessionFile.isEmpty() && !contents.empty())
        SaveWhole(QFile::encodeName(sessionFile).toStdString(), contents, true);
    // Without a temporary folder the store has no file at all: reads give
    // the defaults and nothing is written anywhere.
    auto* store = new QSettings(sessionFile, QSettings::NativeFormat);
    store->setFallbacksEnabled(false);
    return store;
}

bool UserSettingsFile::keepBackup()
{
    if (backupTried)
        return !backupFailed;
    backupTried = true;
    backupFailed = true;
    if (!originalRead)
        return false;
    for (int n = 1; n <= MaxBackupNames; ++n) {
        const QString candidate = BackupName(filePath, n);
        const std::string name = QFile::encodeName(candidate).toStdString();
        std::string existing;
        const Dovrin::SettingsFileRead there = Dovrin::ReadSettingsFile(name, existing);
        if (there == Dovrin::SettingsFileRead::Read && existing == original) {
            backup = candidate;  // this very copy was kept before
            backupFailed = false;
            return true;
        }
        if (there != Dovrin::SettingsFileRead::Missing)
            continue;
        bool existed = false;
        if (SaveWhole(name, original, false, &existed)) {
            // As private as the file it copies.
            QFile::setPermissions(candidate, QFile::permissions(filePath));
            backup = candidate;
            backupFailed = false;
            return true;
        }
        if (!existed)
            return false;  // the folder cannot take it: no other name will do
    }
    return false;
}

void UserSettingsFile::noteRejectedValues(const QStringList& rejected)
{
    for (const QString& entry : rejected)
        if (!rejectedValues.contains(entry))
            rejectedValues << entry;
    // The rejected values are replaced by their defaults when the options
    // are saved; the file as it was stays in the copy.
    if (!rejectedValues.isEmpty() && fileState == Sound && !sessionOnly())
        keepBackup();
}

QString UserSettingsFile::notice() const
{
    const QString shownPath = QStringLiteral("\n ") + QDir::toNativeSeparators(filePath);
    QStringList parts;
    if (fileState == Unreadable) {
        parts << Tr("Could not read the application preferences") + QLatin1Char(':') + shownPath
            + Tr("\n\nThe file is not a regular file that Dovrin can read. Dovrin starts with the default "
                 "preferences and leaves the file as it is; preferences changed now are not saved.");
    } else if (fileState == Damaged) {
        QString text = Tr("The application preferences file is damaged:") + shownPath;
        if (!backup.isEmpty())
            text += Tr("\n\nDovrin kept a copy of it as:\n ") + QDir::toNativeSeparators(backup)
                + Tr("\n\nThe lines that could not be read were left out; the preferences they held are back at "
                     "their default values.");
        else
            text += Tr("\n\nDovrin could not keep a copy of it, so it leaves the file as it is; preferences "
                       "changed now are not saved. The preferences on the lines that could not be read are "
                       "back at their default values.");
        parts << text;
    }
    if (!rejectedValues.isEmpty()) {
        QString text = Tr("These application preferences held values that Dovrin cannot use and are back at "
                          "their default values:");
        // A file of garbage would otherwise give a box taller than the screen.
        constexpr int MaxListed = 12;
        for (int i = 0; i < rejectedValues.size() && i < MaxListed; ++i)
            text += QStringLiteral("\n ") + rejectedValues[i];
        if (rejectedValues.size() > MaxListed)
            text += QStringLiteral("\n ") + Tr("and %1 more").arg(rejectedValues.size() - MaxListed);
        if (fileState == Sound && !backup.isEmpty())
            text += Tr("\n\nDovrin kept a copy of the preferences file as it was:\n ")
                + QDir::toNativeSeparators(backup);
        parts << text;
    }
    return parts.join(QStringLiteral("\n\n"));
}

void UserSettingsFile::scheduleNotice()
{
    const QString text = notice();
    if (text.isEmpty())
        return;
    // Values alone are information; a file that could not be used is an error.
    const bool fileProblem = fileState != Sound;
    QTimer::singleShot(0, this, [text, fileProblem] {
        if (fileProblem)
            ShowError(text);
        else
            ShowInformation(text);
    });
}
