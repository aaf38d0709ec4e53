#pragma once

#include <functional>
#include <string>

// Runs `f` and returns the message of the TiffError it throws, or "no error"
// when it returns normally; any other exception passes through.
std::string errorText(const std::function<void()>& f);
