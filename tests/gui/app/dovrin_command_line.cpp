// The desktop program's command line as Linux desktop programs have it:
// "--help" and "--version" print and end with status 0 without a display,
// an unknown switch ends with status 2 and a message; the launch check and
// the start-up request read one grammar.
#include "shell/CommandLine.h"
#include "shell/StartupRequest.h"
#include "core/text/Version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

const QString Program = QStringLiteral(DOVRIN_BINARY_DIR "/gui/bin/Dovrin");

struct ProgramRun {
    int status = -1;
    bool normalExit = false;
    QString out;
    QString err;
};

// The built program with no display of any kind.
ProgramRun RunProgram(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(Program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.normalExit = process.exitStatus() == QProcess::NormalExit;
    run.status = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

TEST(DovrinCommandLine, HelpAndVersionPrintAndEndWithoutADisplay)
{
    ASSERT_TRUE(QFile::exists(Program)) << qPrintable(Program);
    const QString version = QStringLiteral("Dovrin ") + QString::fromLatin1(Dovrin::VersionString) + '\n';
    struct Case {
        QStringList arguments;
        bool help;
    } cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"a.jpg", "-ap", "--help"}, true},
        {{"--version"}, false},
        {{"-v"}, false},
        {{"-platform", "offscreen", "--version"}, false},
    };
    for (const Case& c : cases) {
        const QString name = c.arguments.join(' ');
        const ProgramRun run = RunProgram(c.arguments);
        ASSERT_TRUE(run.normalExit) << qPrintable(name) << "\n" << qPrintable(run.err);
        EXPECT_EQ(run.status, 0) << qPrintable(name) << "\n" << qPrintable(run.err);
        if (!c.help) {
            EXPECT_EQ(run.out, version) << qPrintable(name);
            continue;
        }
        EXPECT_TRUE(run.out.startsWith("Usage: Dovrin [options] [files...]\n")) << qPrintable(run.out);
        // Every switch and kind of file the program takes, as the user types it.
        for (const char* line : {"\n  -ap, --auto-profile ", "\n  -mp, --match-profile ", "\n  -sp, --smart-profile ",
                                 "\n  -aft, --auto-fine-tune ", "\n  --output=FILE ", "\n  -h, --help ",
                                 "\n  -v, --version ", "\n  IMAGE... ", "\n  PROFILE.dnp ", "\n  PRESET.dfp "})
            EXPECT_TRUE(run.out.contains(QLatin1String(line))) << line << "\n" << qPrintable(run.out);
        for (const QString& text : run.out.split('\n'))
            EXPECT_LE(text.size(), 80) << qPrintable(text);
    }
}

TEST(DovrinCommandLine, AWrongSwitchEndsWithStatusTwoAndAMessage)
{
    ASSERT_TRUE(QFile::exists(Program)) << qPrintable(Program);
    struct Case {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{"--no-such-switch"}, "Unknown option 'no-such-switch'."},
        {{"a.jpg", "-x"}, "Unknown option 'x'."},
        {{"-ap", "--output"}, "Missing value after '--output'."},
    };
    for (const Case& c : cases) {
        const QString name = c.arguments.join(' ');
        const ProgramRun run = RunProgram(c.arguments);
        ASSERT_TRUE(run.normalExit) << qPrintable(name);
        EXPECT_EQ(run.status, 2) << qPrintable(name) << "\n" << qPrintable(run.err);
        EXPECT_TRUE(run.out.isEmpty()) << qPrintable(run.out);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("Dovrin: ") + QLatin1String(c.message))) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains("Dovrin --help")) << qPrintable(run.err);
    }
}

TEST(DovrinCommandLine, TheLaunchCheckKnowsTheWindowSystemSwitches)
{
    for (const QStringList& arguments : {QStringList{"Dovrin", "-platform", "offscreen", "a.jpg"},
                                         QStringList{"Dovrin", "-style=fusion", "-reverse", "-ap", "a.jpg"},
                                         QStringList{"Dovrin", "-display", ":3", "--", "-odd.jpg"}, QStringList{"Dovrin"}}) {
        const CommandLineVerdict verdict = JudgeCommandLine(arguments);
        EXPECT_TRUE(verdict.proceed) << qPrintable(arguments.join(' ')) << qPrintable(verdict.err);
        EXPECT_TRUE(verdict.out.isEmpty());
        EXPECT_TRUE(verdict.err.isEmpty());
    }
}

TEST(DovrinCommandLine, TheRequestReadsTheSameGrammar)
{
    const QString here = QDir::currentPath();
    // Long names, the value after a blank, "--" before a name with a dash.
    const StartupRequest request =
        BuildStartupRequest({"--auto-profile", "--auto-fine-tune", "--output", "out.tif", "--", "-odd.jpg", "b.png"});
    EXPECT_TRUE(request.autoProfile);
    EXPECT_TRUE(request.autoFineTune);
    EXPECT_FALSE(request.autoMatch);
    EXPECT_EQ(request.outputFile, here + "/out.tif");
    EXPECT_EQ(request.files, QStringList({here + "/-odd.jpg", here + "/b.png"}));
    EXPECT_TRUE(request.present);
    // Whatever the launch check lets through starts the program with it.
    const QStringList accepted = {"-mp", "x.dnp", "y.DFP", "--output=/o/z.png", "c.tif"};
    ASSERT_TRUE(JudgeCommandLine(QStringList{"Dovrin"} + accepted).proceed);
    const StartupRequest same = BuildStartupRequest(accepted);
    EXPECT_TRUE(same.autoMatch);
    EXPECT_EQ(same.profileFile, here + "/x.dnp");
    EXPECT_EQ(same.presetFile, here + "/y.DFP");
    EXPECT_EQ(same.outputFile, "/o/z.png");
    EXPECT_EQ(same.files, QStringList({here + "/c.tif"}));
}

}  // namespace
