#include "shell/StartupRequest.h"

#include "shell/AppGlobals.h"
#include "shell/CommandLine.h"
#include "shell/DVApplication.h"

#include <QCommandLineParser>
#include <QFileInfo>

QStringList ScanStartupArguments(int argc, char** argv)
{
    QStringList files;
    if (gApplication)
        files = gApplication->openedFiles();
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith("-psn_", Qt::CaseInsensitive))
            continue;
        files.append(argument);
    }
    return files;
}

namespace {

// Paths given on the command line are relative to the folder it was typed
// in; the program keeps and shows them absolute.
QString AbsolutePath(const QString& path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

}  // namespace

StartupRequest BuildStartupRequest(const QStringList& arguments)
{
    // The same parser as the check at launch, so that both read one grammar.
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    parser.parse(QStringList{QStringLiteral("Dovrin")} + arguments);
    StartupRequest request;
    request.autoProfile = parser.isSet(QStringLiteral("ap"));
    request.autoMatch = parser.isSet(QStringLiteral("mp"));
    request.smartProfile = parser.isSet(QStringLiteral("sp"));
    request.autoFineTune = parser.isSet(QStringLiteral("aft"));
    request.outputFile = AbsolutePath(parser.value(QStringLiteral("output")));
    for (const QString& argument : parser.positionalArguments()) {
        const QString suffix = QFileInfo(argument).suffix();
        if (suffix.compare(QStringLiteral("dnp"), Qt::CaseInsensitive) == 0)
            request.profileFile = AbsolutePath(argument);
        else if (suffix.compare(QStringLiteral("dfp"), Qt::CaseInsensitive) == 0)
            request.presetFile = AbsolutePath(argument);
        else
            request.files.append(AbsolutePath(argument));
    }
    request.present = !request.files.isEmpty();
    return request;
}
