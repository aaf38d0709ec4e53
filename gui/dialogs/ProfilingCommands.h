#pragma once
// The Tools menu's profiling commands: each creates its dialog with the
// menu's owner as parent, runs it modally, destroys it and gives the
// owner's window the keyboard focus back.

class QWidget;

void RunCalibrationTargetDialog(QWidget* owner);
void RunBatchProfilerDialog(QWidget* owner);
