#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Installer {

// A program started by a test, its output (stdout and stderr together)
// going to a file; killed and reaped when the object goes.
class ChildProcess {
public:
    // Starts `program` (also argv[0]) with the arguments, the environment
    // changed by `environment` (an empty value unsets) and the output in
    // `outputFile`.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment,
                 const std::string& outputFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid; }
    // Waits at most `seconds` for the exit; the exit status (-1 when it did
    // not exit normally), or nothing when it still runs.
    std::optional<int> Wait(double seconds);
    // Kills and reaps it.
    void Kill();

private:
    pid_t pid = -1;
    std::optional<int> status;
};

// Runs a program to its end (at most 60 s) and returns its exit status and
// output.
std::pair<int, std::string> RunToEnd(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::vector<std::pair<std::string, std::string>>& environment,
                                     const std::string& outputFile);

} // namespace Installer
