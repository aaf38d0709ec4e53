#pragma once

#include <string>
#include <vector>

// Folder walks for the batch queue, the command line and the profile
// matcher. Results are appended to `out` (nothing is cleared first); paths
// are formed as folder + "/" + name with one trailing '/' of the folder
// dropped. Folders that cannot be opened and entries whose status cannot be
// read are skipped silently. Symbolic links are followed, but every folder
// (device, inode) is entered at most once per call, so link cycles end and
// no file is reached twice through them. Paths have no length limit.

// Appends the image files ("*.tif", "*.tiff", "*.jpg", "*.jpeg", "*.jpe",
// "*.png", letters without case) of `folder` and, when `recursive`, of all
// folders below it, then sorts the whole vector byte-wise.
void ListImageFiles(std::vector<std::string>& out, const std::string& folder, bool recursive);
std::vector<std::string> ListImageFiles(const std::string& folder, bool recursive);

// The pattern of device noise profile files, for FindFiles.
constexpr const char* ProfileFilePattern = "*.dnp";

// Appends the regular files whose name matches the shell pattern `pattern`
// without regard to case: the folder's own files first, then its
// sub-folders level by level (breadth first), each folder in the system's
// reading order. ".", ".." and ".svn" are never entered; other hidden
// folders are.
void FindFiles(std::vector<std::string>& out, const std::string& folder, const std::string& pattern,
               bool recursive);

// Appends `folder` and every folder below it, depth first in pre-order;
// entries whose name begins with '.' are skipped.
void ListFoldersRecursive(std::vector<std::string>& out, const std::string& folder);
