// The Tools menu's Calibration Target and Batch Profiler commands: each runs
// its dialog modally with the menu's owner as parent and destroys it; both
// stay in the menu once unused actions are hidden.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "shell/MainMenu.h"
#include "dialogs/BatchProfilerDialog.h"
#include "dialogs/CalibrationTargetDialog.h"
#include "widgets/ActionEx.h"

namespace {

// What the timer callback saw while the dialog ran. If no modal widget came up the defaults
// remain, and the checks on name, parent and modality fail.
struct Seen {
    QString className;
    QWidget* parent = nullptr;
    bool modal = false;
    // Turns null when the widget is destroyed, so it can be tested after the command has returned.
    QPointer<QWidget> dialog;
};

// The callback is queued before trigger(), because trigger() blocks in the dialog's event loop. It
// runs inside that loop, while seen is still alive, and reject() ends the loop so that trigger()
// can return.
Seen TriggerAndClose(QAction* action)
{
    Seen seen;
    QTimer::singleShot(0, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen.className = QString::fromLatin1(modal->metaObject()->className());
        seen.parent = modal->parentWidget();
        seen.modal = modal->isModal();
        seen.dialog = modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    action->trigger();
    return seen;
}

TEST(ProfilingMenuCommands, ToolsCommandsRunTheirDialogsOverTheOwner)
{
    QWidget owner;
    owner.resize(400, 300);
    auto* menu = new MainMenu(&owner);
    menu->fillActions();
    // Runs after fillActions(), and both commands have to survive it.
    menu->hideUnusedActions();
    owner.show();
    EXPECT_TRUE(menu->calibrationTargetAction->isVisible());
    EXPECT_TRUE(menu->batchProfilerAction->isVisible());

    const Seen target = TriggerAndClose(menu->calibrationTargetAction);
    EXPECT_EQ(target.className, "CalibrationTargetDialog");
    EXPECT_EQ(target.parent, &owner);
    EXPECT_TRUE(target.modal);
    EXPECT_TRUE(target.dialog.isNull()) << "destroyed after it ran";

    const Seen batch = TriggerAndClose(menu->batchProfilerAction);
    EXPECT_EQ(batch.className, "BatchProfilerDialog");
    EXPECT_EQ(batch.parent, &owner);
    EXPECT_TRUE(batch.modal);
    EXPECT_TRUE(batch.dialog.isNull());
    // Neither dialog may linger as a child of the owner.
    EXPECT_TRUE(owner.findChildren<QDialog*>().isEmpty());
}

} // namespace
