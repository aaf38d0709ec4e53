#pragma once
// A throw-away user for the shell tests: HOME, the XDG folders and both
// settings scopes point into a temporary folder, so nothing of the real
// user is read or written.

#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

class ShellTestEnv {
public:
    ShellTestEnv()
    {
        root = dir.path();
        home = root + "/home";
        QDir().mkpath(home + "/Documents");
        setenv("HOME", qPrintable(home), 1);
        setenv("XDG_CONFIG_HOME", qPrintable(home + "/.config"), 1);
        setenv("XDG_DATA_HOME", qPrintable(home + "/.local/share"), 1);
        setenv("XDG_CACHE_HOME", qPrintable(home + "/.cache"), 1);
        unsetenv("XDG_CONFIG_DIRS");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home + "/.config");
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, root + "/etc-xdg");
    }

    // The files the two stores keep.
    QString userFile() const { return home + "/.config/org.dovrin/Dovrin SL.conf"; }
    QString systemFile() const { return root + "/etc-xdg/org.dovrin/Dovrin SL.conf"; }

    QTemporaryDir dir;
    QString root;
    QString home;
};
