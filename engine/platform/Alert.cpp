/*
 * Routes alerts through one process-wide hook that may be swapped while other threads show alerts.
 * The pointer is atomic and never null, because a null request is replaced by the stderr printer,
 * so ShowAlert can call it unchecked.
 */
#include "platform/Alert.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {
std::atomic<AlertHook> currentHook{&PrintAlertToStderr};
} // namespace

AlertHook SetAlertHook(AlertHook hook)
{
    return currentHook.exchange(hook != nullptr ? hook : &PrintAlertToStderr);
}

bool PrintAlertToStderr(const char* title, const char* text)
{
    std::string message;
    message += title != nullptr ? title : "";
    message += '\n';
    message += text != nullptr ? text : "";
    message += '\n';
    // One write per alert so that alerts of several threads do not mix.
    const char* data = message.data();
    std::size_t left = message.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        // An interrupted write is retried and a partial one continues from where it stopped; any
        // other failure drops the rest of the text.
        if (written <= 0)
            break;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return false;
}

bool ShowAlert(const char* title, const char* text)
{
    return currentHook.load()(title, text);
}

} // namespace platform
