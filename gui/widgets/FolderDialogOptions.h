#pragma once

#include <QFileDialog>

// Folder choosers show folders only and always open as separate windows,
// the toolkit's own dialog so that they look and behave the same on every
// desktop.
inline constexpr QFileDialog::Options FolderDialogOptions =
    QFileDialog::Options(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
