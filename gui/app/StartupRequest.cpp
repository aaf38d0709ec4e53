#include "app/StartupRequest.h"

#include "app/AppGlobals.h"
#include "app/DVApplication.h"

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

StartupRequest BuildStartupRequest(const QStringList& arguments)
{
    StartupRequest request;
    for (const QString& argument : arguments) {
        if (argument == "-ap" || argument == "--auto-profile")
            request.autoProfile = true;
        else if (argument == "-mp" || argument == "--match-profile")
            request.autoMatch = true;
        else if (argument == "-sp" || argument == "--smart-profile")
            request.smartProfile = true;
        else if (argument == "-aft" || argument == "--auto-fine-tune")
            request.autoFineTune = true;
        else if (argument.startsWith("--output="))
            request.outputFile = argument.mid(9);
        else if (argument.startsWith("-"))
            continue;
        else if (QFileInfo(argument).suffix().compare("dnp", Qt::CaseInsensitive) == 0)
            request.profileFile = argument;
        else if (QFileInfo(argument).suffix().compare("dfp", Qt::CaseInsensitive) == 0)
            request.presetFile = argument;
        else
            request.files.append(argument);
    }
    request.present = !request.files.isEmpty();
    return request;
}
