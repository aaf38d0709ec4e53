#pragma once

#include <QString>

#include <string>

// String and path conversions of the desktop application. Byte strings are
// UTF-8 throughout.
std::string ToStdString(const QString& text);
// The path with native separators, as bytes.
std::string PathToStdString(const QString& path);
// A byte-string path as a toolkit string with "/" separators.
QString PathFromStdString(const std::string& path);
// The name unchanged when its suffix already is `suffix` in any letter case,
// else name + "." + suffix.
QString EnsureSuffix(const QString& name, const QString& suffix);
// EnsureSuffix of the file-name part; the folder part is dropped.
QString EnsurePathSuffix(const QString& path, const QString& suffix);
// The path of an output file: folder + "/" + baseName + suffix + "." +
// extension, always directly in `folder`. The suffix comes from the
// preferences: one with a character a file name must not hold ('/' above
// all, which with ".." would lead out of the folder) is replaced by the
// default suffix, and a base name is taken by its last part.
QString OutputFilePath(const QString& folder, const QString& baseName, const QString& suffix,
                       const QString& extension);
// True when the folder or any folder below it holds a ".dnp" file. Each real
// folder is walked once, so symbolic links that lead back into the tree end.
bool FolderHasProfiles(const QString& folder);

// True when both paths name the same file-system object (device and inode,
// not the text); false when either does not exist.
bool SameFolder(const QString& a, const QString& b);

// Folder kinds of FindUserFolder.
enum class UserFolder { Home, ApplicationSupport, Documents };
// The user's home, generic data folder or documents folder (the home when
// the system names no documents folder); empty when none can be found.
QString FindUserFolder(UserFolder kind);
