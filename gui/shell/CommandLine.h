#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// The desktop program's command line, in the way of Linux desktop programs:
// "--help" (also "-h") prints the usage and "--version" (also "-v") the
// version, and an unknown switch is an error; what remains (the switches
// and files that BuildStartupRequest reads) starts the program.

// The switches the program takes ("-h"/"--help" and "-v"/"--version"
// among them), for the check at launch and for BuildStartupRequest alike.
// A single dash introduces a word ("-ap"), not a cluster of letters.
void DescribeCommandLine(QCommandLineParser& parser);

// What the launch check decided: go on, or end with `status` after
// printing `out` (to standard output) and `err` (to standard error).
struct CommandLineVerdict {
    bool proceed = true;
    int status = 0;
    QString out;
    QString err;
};

// Judges the command line (the program name first). The window system's own
// switches ("-platform NAME", "-style NAME", "-display NAME", ...) pass as
// known. Needs no application object.
CommandLineVerdict JudgeCommandLine(const QStringList& arguments);

// The check at launch, before any application object or display exists:
// prints what the verdict says; returns -1 when the program goes on,
// otherwise the exit status (0 after help or version, 2 on an error).
int CheckCommandLine(int argc, char** argv);
