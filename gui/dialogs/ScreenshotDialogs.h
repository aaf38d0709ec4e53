#pragma once
// The dialogs scripts/screenshot can show by name: "preferences-<page>" for
// each page of the preferences (general, defaults, profiling, matching,
// filtration, performance, folders, output), "about", "profile-viewer", the
// batch dialog "batch" with its "batch-errors" and "batch-progress", and
// "smart-profile".

class QString;
class QWidget;

// Shows the named dialog over `window`, without blocking, deleted when
// closed; null for an unknown name.
QWidget* OpenScreenshotDialog(const QString& name, QWidget* window);
