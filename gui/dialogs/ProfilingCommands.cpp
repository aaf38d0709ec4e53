/*
 * Runs either profiling dialog through one shared template.
 */
#include "dialogs/ProfilingCommands.h"

#include "dialogs/BatchProfilerDialog.h"
#include "dialogs/CalibrationTargetDialog.h"
#include "widgets/GuiHelpers.h"

namespace {

template <typename Dialog>
void RunModal(QWidget* owner)
{
    auto* dialog = new Dialog(owner);
    dialog->exec();
    // Without this the parent would keep the dialog of every run until it was destroyed itself. It
    // comes before the focus is restored.
    delete dialog;
    RestoreWindowFocus(owner);
}

} // namespace

void RunCalibrationTargetDialog(QWidget* owner) { RunModal<CalibrationTargetDialog>(owner); }

void RunBatchProfilerDialog(QWidget* owner) { RunModal<BatchProfilerDialog>(owner); }
