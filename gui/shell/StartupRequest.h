#pragma once

#include <QString>
#include <QStringList>

// The files and per-file choices that start-up hands to the queue to create
// the first tasks.
struct StartupRequest {
    bool present = false;
    QStringList files;
    QString outputFile;
    QString profileFile;
    QString presetFile;
    bool autoFineTune = false;
    bool autoProfile = false;
    bool autoMatch = false;
    bool smartProfile = false;
};

// The files handed over at launch: the application's opened files, then
// every command-line argument after the program name except the desktop's
// process-serial-number arguments ("-psn_..." in any letter case).
QStringList ScanStartupArguments(int argc, char** argv);

// Fills the request from the collected arguments, read with the parser of
// DescribeCommandLine: "-ap", "-mp", "-sp" and "-aft" set Auto Profile,
// Auto Match, Smart Profile and auto fine-tuning (as in DovrinCL),
// "--output=FILE" the output file, a ".dnp" the profile file, a ".dfp" the
// preset file; every other file is an image ("--" ends the switches).
// Unknown switches, which the check at launch has refused already, are
// ignored. Relative paths are made absolute against the current folder.
StartupRequest BuildStartupRequest(const QStringList& arguments);
