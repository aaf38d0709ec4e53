#pragma once

#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QStringList>

// The built-in resource blocks, numbered in registration order:
//   1 ":/new/prefix1/" page, toolbar, viewer and style-sheet images
//   2 ":/new/prefix1/" the profile page and Auto Profile images
//   3 ":/new/prefix1/" the window icons (16 to 256 pixels)
//   4 ":/translations/" dv_en.qm
//   5 ":/ProductImages/" the logos of the about box
//   6 ":/new/prefix1/" the queue's images
// All six are registered before main and stay until the process ends;
// DoneSystemData releases blocks 1, 3, 4 and 5 early. Registering a block that
// is registered changes nothing.
void RegisterResourceBlocks();
void UnregisterResourceBlock(int block);

// Colours of the queue views.
extern const QColor AccentColor;
extern const QColor StatusLightRedColor;
extern const QColor StatusRedColor;
extern const QColor StatusYellowColor;

// File dialogs are separate windows, never sheets.
extern const QFileDialog::Options FolderDialogFlags;
extern const QFileDialog::Options FileDialogFlags;

// The image browser's listing: files and all sub-folders, no "." or "..",
// and no name filters.
extern const QDir::Filters ImageBrowserFilter;
extern const QStringList ImageBrowserNameFilters;
