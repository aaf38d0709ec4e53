/*
 * Gives the command-line tests a temporary folder, a check for files and a way to run a program
 * and collect its output. A run forks a child whose standard output and error go into two pipes.
 * The parent drains both, then waits for the child and takes its exit code.
 */
#include "CliTestSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace clitest {

TempFolder::TempFolder()
    : testsupport::TempFolder("dovrin-cli")
{
}

TempFolder::~TempFolder()
{
    // Restore permissions that a test may have taken away; the base removes.
    chmod(Path().c_str(), 0700);
}

// Folders count as well, and a link counts when its target exists.
bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder,
                     const std::vector<std::pair<std::string, std::string>>& environment)
{
    RunResult result;
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    if (child == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0)
            _exit(126);
        testsupport::ExecChild(program, arguments, environment);
    }
    // The parent must give up its write ends: a pipe reports its end only when no writer is left,
    // and the loop below waits for that.
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        // Both pipes are watched together, because a child blocked on one full pipe would never
        // finish the other.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                (k == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[k].fd);
                // poll skips negative descriptors, so a closed pipe is not reported again.
                fds[k].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which no normal exit yields.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace clitest
