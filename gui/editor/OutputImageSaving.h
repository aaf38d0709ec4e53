#pragma once
// The interactive save of a task's output image, shared by the output page
// and the queue: the save dialog with its checks, "ask, then save", and the
// question before an unsaved output is lost.

#include <QString>

#include "widgets/Bool.h"

class DVTask;
class QWidget;

// Asks for the output file of the task and checks its type against the
// output's bit depth. True with `fileName` and `quality` (JPEG quality for
// JPEG, PNG compression level for PNG, 0 for TIFF) set when the caller may
// save; `preserveExif`, when given, receives the PreserveEXIF option.
bool AskOutputImageFileName(QWidget* parent, DVTask* task, const QString& caption, QString& fileName, int& quality,
                            bool* preserveExif = nullptr);

// Asks with AskOutputImageFileName and saves the task's output image; a
// failed save is reported to the user. True when the output was written.
// Without a parent the dialog belongs to the active window.
bool SaveOutputImageAs(DVTask* task, QWidget* parent = nullptr);

// Before an unsaved output image is lost: Save, Discard or Cancel. Clears
// `allow` on Cancel and on a Save that did not save.
void AskToSaveOutputImage(DVTask* task, Bool& allow, QWidget* parent = nullptr);
