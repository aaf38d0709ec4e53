#pragma once

// The text after the last '.' anywhere in `path` (folder names included),
// or the terminating NUL when there is none. Never null for a non-null path.
const char* FileNameExtension(const char* path);
char* FileNameExtension(char* path);
