// DovrinCL: filters images, or builds device noise profiles from shots of a
// calibration target, from the command line.

#include <cstdio>
#include <string>
#include <vector>

#include "BatchRunner.h"
#include "CommandLineOptions.h"
#include "CommandLineParser.h"
#include "ConsoleOutput.h"
#include "EngineStart.h"
#include "RegistryReader.h"
#include "UsageTexts.h"

using namespace Dovrin;

int main(int argc, char** argv)
{
    std::fwrite(BannerText().data(), 1, BannerText().size(), stdout);
    std::fflush(stdout);

    CommandLineOptions options;
    std::vector<std::string> errors;
    ParseCommandLine(argc, argv, options, errors);

    if (options.logRequested && LogUsable())
        WriteToLog(BannerText());

    if (options.helpRequested) {
        PrintOut(options, LongHelpText);
        return ExitOk;
    }
    if (argc <= 1) {
        PrintOut(options, ShortUsageText);
        return ExitOk;
    }
    if (!errors.empty()) {
        PrintOut(options, "Use -h or --help to get help on usage.\n\n");
        for (const std::string& error : errors)
            PrintOut(options, "ERROR:   " + error + "\n");
        return ExitErrors;
    }

    RegistryReader reader;
    StartEngine(reader);
    // The GPU layer stops however the run ends.
    struct EngineStop {
        ~EngineStop() { StopEngine(); }
    } engineStop;
    BatchRunner runner(options);
    const int exitCode = RunBatch(runner);
    CloseLogFile();
    return exitCode;
}
