#pragma once
// The profiling dialogs scripts/screenshot can show by name:
// "batch-profiler" (empty), "batch-profiler-run" (after a batch over a few
// generated shots of the target), "calibration-target" and
// "calibration-table" (the full-screen target).

class QString;
class QWidget;

// Shows the named dialog over `window`, without blocking, deleted when
// closed; null for a name that is not one of these.
QWidget* OpenProfilingScreenshotDialog(const QString& name, QWidget* window);
