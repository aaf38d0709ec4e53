#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What both programs accept in the desktop application's settings file, kept
// in one place: Dovrin checks every value it loads (a value that breaks its
// rule gives the default), its Preferences dialog refuses the same values,
// and DovrinCL refuses them in its own reading of the file. Also how the file
// itself is read without ever blocking on something that is not a file, and
// how a file that the settings store could only misread is told apart.
namespace Dovrin {

// Settings files larger than this are refused rather than read: the file
// holds a few kilobytes.
constexpr std::int64_t MaxSettingsFileSize = 16 * 1024 * 1024;

enum class SettingsFileRead {
    Read,       // `contents` holds the whole file
    Missing,    // nothing at the path (or a folder on the way is missing)
    Unreadable  // not a regular file (a FIFO, a folder, a device), no read
                // permission, too large, or a read failed
};

// Opens the path once, without waiting on a FIFO or a device, checks the
// opened descriptor for a regular file of at most MaxSettingsFileSize bytes
// and reads it whole. A symbolic link to a regular file is read.
SettingsFileRead ReadSettingsFile(const std::string& path, std::string& contents);

// The settings store writes one key per line, escapes every quote and
// backslash inside a value and quotes a value only as a whole, so every line
// it writes closes its quotes and never ends in a line-continuing backslash.
// A line that does not, a section header without its ']' and a line that is
// neither a key, a section nor a comment are damage: the store would read
// such a line together with the following ones (one stray quote swallows
// every later key) or drop it. Returns the number of damaged lines; with
// `repaired` given, it receives the text with each damaged line left out (an
// unclosed section header closed), so that every other key keeps its value.
int CheckSettingsText(std::string_view text, std::string* repaired = nullptr);

// ---- values ----------------------------------------------------------------

// The characters a file-name suffix must not hold, as the Preferences dialog
// lists them to the user. A suffix with '/' would put outputs into other
// folders.
constexpr const char* SuffixForbiddenCharacters = "<>:\"*/\\|?";
// True when the text holds a forbidden character or a control character
// (a line break in a suffix is damage, never a choice).
bool SuffixHasForbiddenCharacters(std::string_view suffix);
// A suffix that may be stored: no forbidden character, and empty only while
// outputs may replace existing files.
bool SuffixIsUsable(std::string_view suffix, bool overwritingAllowed);
// The suffix outputs get when the stored one cannot be used.
constexpr const char* DefaultSuffix = "_filtered";

// A folder or file path of the settings: no control characters (a value that
// swallowed the following lines holds line breaks); a folder must be given.
bool PathTextIsUsable(std::string_view path, bool mayBeEmpty);

// Codes of the stored choices.
bool IsMatchingPriority(int value);      // 0 Ignore .. 3 Match
bool IsSmartProfileKind(int value);      // 0 automatic, 1 prefer Auto Profile, 2 prefer Auto Match
bool IsDefaultProfileMethod(int value);  // 0 none, 1 Auto Profile, 2 Auto Match, 3 file, 5 Smart Profile
bool IsDefaultPresetMethod(int value);   // 0 built-in settings, 1 preset file
bool IsOutputFolderType(int value);      // 0 beside the input, 1 the given folder
bool IsNavigatorPosition(int value);     // 0 top left, 1 bottom left
bool IsThreadPriority(int value);        // 0 and 1 Idle, 2 Below, 3 Normal
bool IsThreadCount(int value);           // at least 1; more than the processors is bounded when applied
bool IsOutputBitDepth(int value);        // 0 8 bits, 1 16 bits, 2 as the input, 3 32 bits
bool IsOutputFormat(int value);          // 2 JPEG, 3 TIFF, 4 PNG
bool IsJpegQuality(int value);           // 50 .. 100
bool IsPngCompression(int value);        // 0 .. 9

} // namespace Dovrin
