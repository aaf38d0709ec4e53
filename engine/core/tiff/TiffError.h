#pragma once

#include <cstdint>
#include <exception>
#include <string>

// The numeric codes a TiffError carries; callers branch on them, the texts
// are for people.
struct TiffErrorCode {
    enum : int32_t {
        General = 1,
        NoDataBuffer = 1001,
        BadStripByteCount = 1004,
        DirectoryError = 3002,
        TagNotFound = 3003,
        OpenError = 4001,
        ReadError = 4002,
        WriteError = 4003,
        SeekError = 4004,
        HeaderError = 5001,
    };
};

// The one exception of the TIFF library. Everything the library refuses,
// from a bad open mode to a hostile offset, arrives as one of these.
class TiffError : public std::exception {
public:
    TiffError(int32_t code, std::string message);
    ~TiffError() override;

    // Builds an error whose text is a printf-style format filled in.
    static TiffError format(int32_t code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    const char* what() const noexcept override;
    const std::string& message() const noexcept;

    int32_t code;

private:
    std::string messageText;
};
