/*
 * Prints an error or warning and counts it in the runner; the exit code then follows from the
 * counts, with errors outranking warnings: 1 error and 3 warnings give 2.
 */
#include "BatchRunner.h"

#include "ConsoleOutput.h"

namespace Dovrin {

void ReportError(BatchRunner& runner, const std::string& text)
{
    PrintOut(runner.options, "  ERROR: " + IndentMessage(text));
    PrintOut(runner.options, "\n!!! Failed !!!\n\n");
    ++runner.errors;
}

void ReportWarning(BatchRunner& runner, const std::string& text)
{
    PrintOut(runner.options, "  WARNING: " + IndentMessage(text));
    PrintOut(runner.options, "\n");
    ++runner.warnings;
}

int ExitCodeFor(int errors, int warnings)
{
    if (errors > 0)
        return ExitErrors;
    if (warnings > 0)
        return ExitWarnings;
    return ExitOk;
}

} // namespace Dovrin
