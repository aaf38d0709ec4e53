#pragma once
// Where the profile of a calibration-target shot is saved and under which
// name, shared by the desktop batch profiler and DovrinCL's calibration-target
// run. The names come from the shot's EXIF data and the folders from the
// layout of the shots' tree, both outside input: nothing here may lead a
// profile out of the folder it belongs in.

#include <string>

namespace Dovrin {

// True when `name` can stand as one file name inside a folder: not empty,
// not "." or "..", and without "/" or NUL.
bool IsSinglePathComponent(const std::string& name);

// The path with repeated "/" collapsed, "." parts dropped and each ".."
// taking back the part before it; ".." parts that reach above the start of
// a relative path are kept, those above "/" are dropped. A trailing "/" is
// dropped (but "/" stays "/"); "" stays "" and a relative path that
// vanishes becomes "".
std::string NormalisePathLexically(const std::string& path);

// The path of `folder` below `root`, both compared after
// NormalisePathLexically: "" for the root itself, "A/B" for a folder two
// levels below. False, with `relative` emptied, when `folder` is not the
// root nor inside it (a look-alike prefix such as "rootX" is not inside
// "root"). An empty root stands for the current folder: every relative
// path that does not climb out with ".." lies below it.
bool RelativeFolderBelow(const std::string& root, const std::string& folder, std::string& relative);

// Joins a folder and a name with one "/"; an empty folder gives the name.
std::string JoinFolderAndName(const std::string& folder, const std::string& name);

// The folder that receives a shot's profile: with `besideSource` the shot's
// own folder; otherwise `outputFolder` followed by the shot's folder below
// `sourceFolder`, so that the source tree is reproduced there. False when
// the shot's folder is not inside the source folder (the profile would land
// outside the output folder).
bool TargetProfileFolder(const std::string& imageFolder, const std::string& sourceFolder,
                         const std::string& outputFolder, bool besideSource, std::string& folder);

// The profile file for a shot whose profile goes to `folder`. With EXIF
// data: the proposed name + ".dnp", or, when a file of that name exists, the
// proposed name + "." + the shot's file name + ".dnp" (not tested again);
// without EXIF data the shot's file name + ".dnp". A proposed name that is
// not one path component (see IsSinglePathComponent) is refused: the shot's
// file name is used and `nameRefused`, when given, is set.
std::string TargetProfileFilePath(const std::string& folder, const std::string& imageFileName, bool hasExif,
                                  const std::string& proposedName, bool* nameRefused = nullptr);

} // namespace Dovrin
