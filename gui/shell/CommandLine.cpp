/*
 * Decides at launch whether the program goes on or ends at its command line. CheckCommandLine
 * turns argv into a string list for JudgeCommandLine, which sets up a parser through
 * DescribeCommandLine, parses, and returns a verdict whose texts CheckCommandLine then prints. The
 * Switches table feeds both the parser and UsageText, so a row added there reaches both. The
 * window system's switches are known to the parser but stay out of the usage text.
 */
#include "shell/CommandLine.h"

#include "core/text/Version.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

// QCoreApplication::translate needs no application object: without an installed translator it
// gives the source text back, which is what the check at launch prints.
QString Tr(const char* text) { return QCoreApplication::translate("CommandLine", text); }

// One switch of the program: its short word (one dash), its long word (two
// dashes), the name of its value when it takes one, and what it does.
struct Switch {
    // Null when the switch has a long word only, as "output" does.
    const char* shortWord;
    const char* longWord;
    // Null marks a plain flag. A name makes the parser demand a value and shows up in the usage
    // text, as in "--output=FILE".
    const char* valueName;
    const char* help;
};

// The program's switches, for the parser and the usage text alike.
const Switch Switches[] = {
    {"ap", "auto-profile", nullptr, QT_TRANSLATE_NOOP("CommandLine", "profile each image by Auto Profile")},
    {"mp", "match-profile", nullptr, QT_TRANSLATE_NOOP("CommandLine", "profile each image by Auto Match")},
    {"sp", "smart-profile", nullptr, QT_TRANSLATE_NOOP("CommandLine", "profile each image by Smart Profile")},
    {"aft", "auto-fine-tune", nullptr,
     QT_TRANSLATE_NOOP("CommandLine", "then fine-tune the profile (Zedi Rere-Vaza)")},
    {nullptr, "output", "FILE", QT_TRANSLATE_NOOP("CommandLine", "save the output image as FILE")},
    {"h", "help", nullptr, QT_TRANSLATE_NOOP("CommandLine", "print this text and end")},
    {"v", "version", nullptr, QT_TRANSLATE_NOOP("CommandLine", "print the version and end")},
};

// The window system's switches, which the application object takes out of
// the command line when it starts: known here, so that the check before it
// does not call them unknown.
void AddWindowSystemOptions(QCommandLineParser& parser)
{
    // These consume a value: in "-style fusion" the second word belongs to the switch and is not
    // taken for a file to open.
    const char* const withValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                     "qwindowicon", "qwindowtitle", "session", "display", "geometry", "title",
                                     "icon", "name", "visual", "style", "stylesheet", "qmljsdebugger"};
    const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const char* name : withValue)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char* name : flags)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
}

// The file name part of the first argument, so "/usr/bin/dovrin" gives "dovrin"; an empty list or
// an empty name falls back to a fixed word.
QString ProgramName(const QStringList& arguments)
{
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("Dovrin") : name;
}

// One line of the usage text: the names in a column of their own.
QString UsageLine(const QString& names, const QString& help)
{
    // leftJustified pads but does not cut. "-aft, --auto-fine-tune" has 22 characters and gets two
    // blanks, while names longer than 24 push their help text to the right, still parted by the
    // one space.
    return QStringLiteral("  ") + names.leftJustified(24) + QLatin1Char(' ') + help + QLatin1Char('\n');
}

QString UsageText(const QString& program)
{
    QString text = Tr("Usage: %1 [options] [files...]\n"
                      "Reduces the noise of photographs. Each image given opens as a task.\n")
                       .arg(program);
    text += QLatin1Char('\n') + Tr("Files:") + QLatin1Char('\n');
    text += UsageLine(Tr("IMAGE..."), Tr("images to open (JPEG, TIFF, PNG), one task each"));
    text += UsageLine(Tr("PROFILE.dnp"), Tr("the noise profile for them"));
    text += UsageLine(Tr("PRESET.dfp"), Tr("the filter preset for them"));
    text += QLatin1Char('\n') + Tr("Options:") + QLatin1Char('\n');
    for (const Switch& s : Switches) {
        QString names = s.shortWord != nullptr
                            ? QStringLiteral("-%1, --%2").arg(QLatin1String(s.shortWord), QLatin1String(s.longWord))
                            : QStringLiteral("--%1").arg(QLatin1String(s.longWord));
        if (s.valueName != nullptr)
            names += QLatin1Char('=') + QLatin1String(s.valueName);
        text += UsageLine(names, Tr(s.help));
    }
    text += QLatin1Char('\n') + Tr("A file name that begins with \"-\" goes after \"--\".") + QLatin1Char('\n');
    return text;
}

}  // namespace

void DescribeCommandLine(QCommandLineParser& parser)
{
    // Must be set before parsing: in the parser's default mode "-aft" would be read as the three
    // switches a, f and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const Switch& s : Switches) {
        QStringList names;
        if (s.shortWord != nullptr)
            names << QLatin1String(s.shortWord);
        names << QLatin1String(s.longWord);
        if (s.valueName != nullptr)
            parser.addOption(QCommandLineOption(names, Tr(s.help), QLatin1String(s.valueName)));
        else
            parser.addOption(QCommandLineOption(names, Tr(s.help)));
    }
    // Added last because addOption refuses a name that is already taken, so in a clash the
    // program's own switch wins.
    AddWindowSystemOptions(parser);
}

// The order of the tests sets the precedence: an error beats "--version", which beats "--help". So
// "--help --bogus" ends with status 2, and "-h -v" prints the version with status 0.
CommandLineVerdict JudgeCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    CommandLineVerdict verdict;
    const QString program = ProgramName(arguments);
    // parse() reports failure to the caller, whereas process() would print and end the program by
    // itself.
    if (!parser.parse(arguments)) {
        verdict.proceed = false;
        verdict.status = 2;
        verdict.err = program + QStringLiteral(": ") + parser.errorText() + QLatin1Char('\n') +
                      Tr("Run '%1 --help' for the files and switches it takes.").arg(program) + QLatin1Char('\n');
    } else if (parser.isSet(QStringLiteral("version"))) {
        verdict.proceed = false;
        verdict.out = QStringLiteral("Dovrin ") + QString::fromLatin1(Dovrin::VersionString) + QLatin1Char('\n');
    } else if (parser.isSet(QStringLiteral("help"))) {
        verdict.proceed = false;
        verdict.out = UsageText(program);
    }
    return verdict;
}

int CheckCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // The desktop's process-serial-number argument is not the user's.
        if (i > 0 && argument.startsWith(QStringLiteral("-psn_"), Qt::CaseInsensitive))
            continue;
        arguments << argument;
    }
    const CommandLineVerdict verdict = JudgeCommandLine(arguments);
    if (!verdict.out.isEmpty()) {
        std::fputs(verdict.out.toLocal8Bit().constData(), stdout);
        // Flushed here so that the text is out before the caller acts on the status.
        std::fflush(stdout);
    }
    if (!verdict.err.isEmpty())
        std::fputs(verdict.err.toLocal8Bit().constData(), stderr);
    // -1 cannot be mistaken for an exit status, since JudgeCommandLine sets 0 or 2.
    return verdict.proceed ? -1 : verdict.status;
}
