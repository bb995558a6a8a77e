// Running a command line as a user does: through the shell, stdout and stderr together,
// for the tests of the command-line tools.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "common/TempDir.h"

namespace vantrel::testing {

struct Outcome {
    int status = -1; // the exit status; -1 when the command could not run or did not exit
    std::string out;
};

inline Outcome Execute(const std::string& command)
{
    Outcome run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.out.append(chunk, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A command line started in the background, its stdout and stderr into a file, for a test
// that signals it while it runs. The destructor kills and reaps it if it still runs.
class Background {
public:
    Background(const std::string& command, const std::string& outFile)
    {
        const std::string line = "exec " + command + " >'" + outFile + "' 2>&1";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Background()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // Waits for the end; the exit status, or -1 when a signal ended it.
    int Wait()
    {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

// A test that makes discs with mkdisc, each in its own folder of a temporary one, and runs
// the command line on them (MKDISC and VANTREL_CLI name the programs).
#if defined(MKDISC) && defined(VANTREL_CLI)
class CliDiscTest : public ::testing::Test {
protected:
    // The disc made from the description in the folder `name`; the image's path.
    std::string MakeDisc(const std::string& description, const std::string& name)
    {
        const Outcome made = Execute(std::string(MKDISC) + " -e '" + description + "' " + dir.File(name));
        EXPECT_EQ(made.status, 0) << made.out;
        return made.out.substr(0, made.out.find('\n'));
    }
    Outcome Cli(const std::string& arguments) { return Execute(std::string(VANTREL_CLI) + " " + arguments); }

    TempDir dir;
};
#endif

} // namespace vantrel::testing
