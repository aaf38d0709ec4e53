/*
 * Turns the launch input into a StartupRequest. ScanStartupArguments gathers the paths already
 * held by the application object and the raw command line into one list, and BuildStartupRequest
 * sorts that list into switches, one profile, one preset and the remaining files.
 */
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
        // macOS may add this process serial number switch itself when it launches a program.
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

// Unknown switches are dropped, and a later profile, preset or output replaces an earlier one.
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
            request.outputFile = AbsolutePath(argument.mid(9));
        else if (argument.startsWith("-"))
            continue;
        else if (QFileInfo(argument).suffix().compare("dnp", Qt::CaseInsensitive) == 0)
            request.profileFile = AbsolutePath(argument);
        else if (QFileInfo(argument).suffix().compare("dfp", Qt::CaseInsensitive) == 0)
            request.presetFile = AbsolutePath(argument);
        else
            request.files.append(AbsolutePath(argument));
    }
    // A profile, preset or switch without other files leaves this false.
    request.present = !request.files.isEmpty();
    return request;
}
