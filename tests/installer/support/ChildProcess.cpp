/*
 * Runs a program in a child process, sends its output to a file and collects its exit status
 * within a time limit. The constructor forks, Wait polls for the end and Kill forces it; the
 * destructor calls Kill, so no child outlives its object. A stored status means the child has been
 * collected, and Wait and Kill then leave its process number alone, since the system may have
 * given it to another process.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "support/TestFiles.h"

namespace Installer {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           const std::string& outputFile)
{
    pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return;
    }
    if (pid == 0) {
        const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
            close(out);
        }
        testsupport::ExecChild(program, arguments, environment);
    }
}

ChildProcess::~ChildProcess()
{
    Kill();
}

std::optional<int> ChildProcess::Wait(double seconds)
{
    if (status || pid <= 0)
        return status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            // A child ended by a signal has no exit code and is reported as -1.
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            return status;
        }
        // The time is checked after polling, so even a limit of zero looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ChildProcess::Kill()
{
    if (status || pid <= 0)
        return;
    kill(pid, SIGKILL);
    int raw = 0;
    // Waiting here collects the killed child, which would otherwise remain as a zombie.
    waitpid(pid, &raw, 0);
    status = -1;
}

std::pair<int, std::string> RunToEnd(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::vector<std::pair<std::string, std::string>>& environment,
                                     const std::string& outputFile)
{
    ChildProcess child(program, arguments, environment, outputFile);
    const std::optional<int> status = child.Wait(60);
    EXPECT_TRUE(status.has_value()) << program << " did not end within 60 s";
    // After a timeout this returns -1 with the output so far, and the child is killed as the
    // object goes out of scope.
    return {status.value_or(-1), ReadTestFile(outputFile)};
}

} // namespace Installer
