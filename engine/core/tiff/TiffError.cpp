/*
 * Implements the library's exception, whose formatted texts are measured first and then printed
 * into a string of that size.
 */
#include "core/tiff/TiffError.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

TiffError::TiffError(int32_t code, std::string message) : code(code), messageText(std::move(message)) {}

TiffError::~TiffError() = default;

TiffError TiffError::format(int32_t code, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // Measuring uses up an argument list, so it gets a copy.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // The extra byte takes vsnprintf's terminator and is cut off afterwards.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), fmt, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return TiffError(code, std::move(text));
}

const char* TiffError::what() const noexcept
{
    return message().c_str();
}

const std::string& TiffError::message() const noexcept
{
    return messageText;
}
