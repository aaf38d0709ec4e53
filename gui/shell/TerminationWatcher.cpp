/*
 * Carries a signal from the handler, where very little may be called, to the event loop over a
 * non-blocking socket pair: OnSignal writes to end 0, the notifier watches end 1, and readSignal
 * calls the handler. The pair and saved signal actions are process-wide, so a second watcher stays
 * inactive beside an active one.
 */
#include "shell/TerminationWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};
struct sigaction gOldTerm;
struct sigaction gOldInt;

void OnSignal(int number)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = char(number);
    // Nothing else is safe here; a full pipe already holds a pending wake-up.
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[0], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationWatcher::TerminationWatcher(std::function<void()> onTerminate, QObject* parent)
    : QObject(parent), handler(std::move(onTerminate))
{
    if (gSignalPipe[0] != -1)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0) {
        gSignalPipe[0] = gSignalPipe[1] = -1;
        return;
    }
    notifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationWatcher::readSignal);

    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &gOldTerm);
    ::sigaction(SIGINT, &action, &gOldInt);
}

TerminationWatcher::~TerminationWatcher()
{
    // An inactive watcher must not touch the active one's pair. Signal actions are restored before
    // the ends are closed.
    if (notifier == nullptr)
        return;
    ::sigaction(SIGTERM, &gOldTerm, nullptr);
    ::sigaction(SIGINT, &gOldInt, nullptr);
    delete notifier;
    notifier = nullptr;
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
}

void TerminationWatcher::readSignal()
{
    // Drains all waiting bytes, so SIGTERM and SIGINT arriving together give one call.
    char bytes[16];
    while (::read(gSignalPipe[1], bytes, sizeof bytes) > 0) {
    }
    if (handler)
        handler();
}
