#pragma once

#include <cstddef>
#include <string>

// A bounded report text: appends stop at the capacity (a text that does not
// fit whole is cut there). The GPU check log is one; the back-ends' start-up
// checks and device checks append their findings to it.
class GPULogText {
public:
    static constexpr std::size_t DefaultCapacity = 65536;

    explicit GPULogText(std::size_t capacity = DefaultCapacity) : capacity(capacity) {}

    void Append(const char* text);
    void Append(const std::string& text) { Append(text.c_str()); }
    void Clear();
    // A copy, since the text may grow on another thread's call.
    std::string Text() const;
    std::size_t Capacity() const { return capacity; }

private:
    std::size_t capacity;
    std::string text;
};
