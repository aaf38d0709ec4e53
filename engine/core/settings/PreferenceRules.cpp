#include "core/settings/PreferenceRules.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Dovrin {

SettingsFileRead ReadSettingsFile(const std::string& path, std::string& contents)
{
    contents.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer that never comes. The check is made on the opened descriptor,
    // so nothing can be swapped in between the check and the read.
    int fd = -1;
    do {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? SettingsFileRead::Missing : SettingsFileRead::Unreadable;

    SettingsFileRead result = SettingsFileRead::Unreadable;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        info.st_size <= MaxSettingsFileSize) {
        // Read to the end rather than to the size seen: the file may change
        // while it is read; it may not grow beyond the bound.
        char buffer[65536];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (got == 0) {
                result = SettingsFileRead::Read;
                break;
            }
            if (static_cast<std::int64_t>(contents.size()) + got > MaxSettingsFileSize)
                break;
            contents.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    if (result != SettingsFileRead::Read)
        contents.clear();
    return result;
}

namespace {

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One physical line, checked the way the settings store reads it: a
// backslash escapes the next character, quotes toggle, an unquoted ';'
// after the start ends the line's content (the rest is a comment).
// `closedSection` receives the line with its section header closed when
// that is the only damage.
bool LineIsSound(std::string_view line, std::string& closedSection)
{
    closedSection.clear();
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    if (start == line.size() || line[start] == ';')
        return true;  // empty or a comment

    bool inQuotes = false;
    bool hasEquals = false;
    std::size_t end = line.size();
    for (std::size_t i = start; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 == line.size())
                return false;  // the line would continue on the next one
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && c == '=') {
            hasEquals = true;
        } else if (!inQuotes && c == ';') {
            end = i;
            break;
        }
    }
    if (inQuotes)
        return false;
    const std::string_view content = line.substr(start, end - start);
    if (content[0] == '[') {
        if (content.find(']') != std::string_view::npos)
            return true;
        std::string_view name = content.substr(1);
        while (!name.empty() && IsBlank(name.back()))
            name.remove_suffix(1);
        closedSection = "[" + std::string(name) + "]";
        return false;
    }
    return hasEquals;
}

} // namespace

int CheckSettingsText(std::string_view text, std::string* repaired)
{
    if (repaired)
        repaired->clear();
    std::size_t pos = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        pos = 3;
    int damaged = 0;
    std::string closedSection;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && !IsLineEnd(text[end]))
            ++end;
        const std::string_view line = text.substr(pos, end - pos);
        // A byte-order mark anywhere but at the file's start is read as part
        // of a key; were the lines before it left out, it would stand at the
        // start of the repaired text and be read as a mark, changing what the
        // line means. Such a line is damage.
        const bool strayMark = line.substr(0, 3) == "\xEF\xBB\xBF";
        if (strayMark)
            closedSection.clear();
        if (!strayMark && LineIsSound(line, closedSection)) {
            if (repaired) {
                repaired->append(line);
                repaired->push_back('\n');
            }
        } else {
            ++damaged;
            if (repaired && !closedSection.empty()) {
                repaired->append(closedSection);
                repaired->push_back('\n');
            }
        }
        // "\r\n" is one line end.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        pos = end + 1;
    }
    return damaged;
}

bool SuffixHasForbiddenCharacters(std::string_view suffix)
{
    for (const char c : suffix) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
        for (const char* f = SuffixForbiddenCharacters; *f != '\0'; ++f)
            if (c == *f)
                return true;
    }
    return false;
}

bool SuffixIsUsable(std::string_view suffix, bool overwritingAllowed)
{
    if (suffix.empty())
        return overwritingAllowed;
    return !SuffixHasForbiddenCharacters(suffix);
}

bool PathTextIsUsable(std::string_view path, bool mayBeEmpty)
{
    if (path.empty())
        return mayBeEmpty;
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

bool IsMatchingPriority(int value) { return value >= 0 && value <= 3; }
bool IsSmartProfileKind(int value) { return value >= 0 && value <= 2; }
bool IsDefaultProfileMethod(int value) { return (value >= 0 && value <= 3) || value == 5; }
bool IsDefaultPresetMethod(int value) { return value == 0 || value == 1; }
bool IsOutputFolderType(int value) { return value == 0 || value == 1; }
bool IsNavigatorPosition(int value) { return value == 0 || value == 1; }
bool IsThreadPriority(int value) { return value >= 0 && value <= 3; }
bool IsThreadCount(int value) { return value >= 1; }
bool IsOutputBitDepth(int value) { return value >= 0 && value <= 3; }
bool IsOutputFormat(int value) { return value >= 2 && value <= 4; }
bool IsJpegQuality(int value) { return value >= 50 && value <= 100; }
bool IsPngCompression(int value) { return value >= 0 && value <= 9; }

} // namespace Dovrin
