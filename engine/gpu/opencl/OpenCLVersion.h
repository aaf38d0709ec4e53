#pragma once

// A platform's or device's OpenCL version text, "OpenCL <major>.<minor> ...".
struct OpenCLVersion {
    bool accepted = false;
    long major = 0;
    long minor = 0;
    // major x 100 + minor when accepted, else 0.
    long Code() const { return accepted ? major * 100 + minor : 0; }
};

// Accepted when the text begins with "OpenCL " and an eighth character, the
// word from index 7 up to the first blank holds a '.', a blank follows that
// word, the last '.' of the word (p) is at index 14 or before and the blank
// is at most 7 characters after p. Major is the number at index 7, minor the
// number after p.
OpenCLVersion ParseOpenCLVersion(const char* text);
