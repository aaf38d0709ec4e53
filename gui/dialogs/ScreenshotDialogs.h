#pragma once
// The dialogs scripts/screenshot can show by name: "preferences-<page>" for
// each page of the preferences (general, defaults, profiling, matching,
// filtration, performance, folders, output), "about" and "profile-viewer".

class QString;
class QWidget;

// Shows the named dialog over `window`, without blocking, deleted when
// closed; null for an unknown name.
QWidget* OpenScreenshotDialog(const QString& name, QWidget* window);
