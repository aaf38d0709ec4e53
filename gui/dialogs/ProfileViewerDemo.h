#pragma once

class QDialog;
class QWidget;

// The profile viewer for scripts/screenshot: the profile of the window's
// edited task when it holds data, else one built from a made-up noisy
// picture (owned by the dialog).
QDialog* OpenProfileViewerForScreenshot(QWidget* window);
