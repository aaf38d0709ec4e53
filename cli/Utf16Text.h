#pragma once

#include <string>

namespace Dovrin {

// UTF-8 and UTF-16 conversions of the settings reader, whose stored texts
// are UTF-16 code units like those of the desktop application's settings
// store. An invalid UTF-8 sequence becomes U+FFFD (ok is then false); a
// lone surrogate becomes U+FFFD in UTF-8.
std::u16string Utf8ToUtf16(const std::string& text, bool* ok = nullptr);
std::string Utf16ToUtf8(const std::u16string& text);

} // namespace Dovrin
