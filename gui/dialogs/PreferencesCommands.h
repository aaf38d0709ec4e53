#pragma once
// What the main menu's Preferences and About commands run.

#include <functional>

class QWidget;

// Runs the preferences dialog modally over `mainWindow`; every change of
// the engine thread count or GPU settings calls `performanceParamsChanged`
// (the queue restarts its throughput measurement). Returns true when the
// dialog was accepted: the caller then announces the changed options. The
// focus goes back to the main window in every case.
bool RunPreferencesDialog(QWidget* mainWindow, const std::function<void()>& performanceParamsChanged = {});

// Runs the about box modally, with no parent, then gives the focus back to
// the main window.
void RunAboutDialog(QWidget* mainWindow);
