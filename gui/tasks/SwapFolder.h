#pragma once
// The private folder of this process for swap files. Swap files used to lie
// under fixed, guessable names in the shared temporary folder, where another
// user could plant a link and a second instance of the program would delete
// the first one's files; each process now makes its own folder there
// ("<TmpDir>/Dovrin-XXXXXX", mode 0700) and removes it at exit. The file
// names inside stay the familiar ones.

#include <QString>

// The folder, created on first use under the options' temporary folder;
// empty when it cannot be created.
QString PrivateSwapFolder();

// The swap file name `<private folder>/<prefix><StartCount mod 10>-<serial>.img`.
QString SwapFileName(const char* prefix, int serial);

// Creates the file anew (an earlier file of the name is removed first),
// exclusively, without following links, readable by this user only. False
// when that is impossible.
bool CreatePrivateFile(const QString& path);

// Removes the folder and its files now (also done at exit).
void RemovePrivateSwapFolder();
