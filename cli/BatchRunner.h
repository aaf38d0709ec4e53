#pragma once

#include <string>

#include "CommandLineOptions.h"

namespace Dovrin {

// One run over the images of a completed command line, with its counters.
struct BatchRunner {
    explicit BatchRunner(const CommandLineOptions& options) : options(options) {}

    const CommandLineOptions& options;
    int processed = 0; // images filtered or profiles built
    int errors = 0;    // errors reported while processing
    int warnings = 0;  // warnings reported while processing
};

// Per-image reports: "  ERROR: " or "  WARNING: " and the indented message;
// an error is followed by "\n!!! Failed !!!\n\n", a warning by "\n". Each
// counts in the runner.
void ReportError(BatchRunner& runner, const std::string& text);
void ReportWarning(BatchRunner& runner, const std::string& text);

// Exit codes: 2 when errors were counted (or the command line was refused),
// 1 for warnings only, 0 when nothing was counted.
constexpr int ExitOk = 0;
constexpr int ExitWarnings = 1;
constexpr int ExitErrors = 2;
int ExitCodeFor(int errors, int warnings);

// The run of a completed command line: the settings summary, the images of
// the selected mode (filtering, or building profiles with -apt), an empty
// line and the counts line. Returns the exit code of the counts.
int RunBatch(BatchRunner& runner);

// The counts line that ends a run of the mode.
std::string CountsLine(const BatchRunner& runner);

} // namespace Dovrin
