/*
 * Runs one batch in the mode the options choose: it prints the settings, builds profiles or
 * filters images, then prints the totals and derives the exit code from the runner's counters.
 */
#include "BatchRunner.h"
#include "ConsoleOutput.h"
#include "FilterRun.h"
#include "SettingsSummary.h"
#include "TargetProfileRun.h"
#include "TextSubstitution.h"

namespace Dovrin {

std::string CountsLine(const BatchRunner& runner)
{
    const char* const format = runner.options.targetMode ? "Profiles built: %1, errors: %2, warnings: %3\n"
                                                         : "Filtered: %1, errors: %2, warnings: %3\n";
    return SubstituteArgs(format, runner.processed, runner.errors, runner.warnings);
}

int RunBatch(BatchRunner& runner)
{
    PrintSettingsSummary(runner.options);
    if (runner.options.targetMode)
        BuildTargetProfiles(runner);
    else
        FilterImages(runner);
    PrintOut(runner.options, "\n");
    // The counters are read here, after the run, because the run updates them in the runner.
    PrintOut(runner.options, CountsLine(runner));
    return ExitCodeFor(runner.errors, runner.warnings);
}

} // namespace Dovrin
