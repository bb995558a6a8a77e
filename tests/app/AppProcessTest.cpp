// The vantrel program run as a user runs it: one copy at a time unless the settings allow
// more, the answers to --help and --version, and SIGTERM or SIGINT closing it the normal way.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "CliRun.h"
#include "common/TempDir.h"

extern char** environ;

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// A running copy of the program with its own settings and lock folders.
class Program {
public:
    Program(const testing::TempDir& dir, std::vector<std::string> args = {})
    {
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "VANTREL_SETTINGS_DIR=" + dir.File("conf"),
                                        "XDG_RUNTIME_DIR=" + dir.Path().string(), "LANG=C"};
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            if (!var.starts_with("QT_QPA_PLATFORM=") && !var.starts_with("VANTREL_SETTINGS_DIR=") &&
                !var.starts_with("XDG_RUNTIME_DIR=") && !var.starts_with("LANG="))
                env.push_back(var);
        }
        args.insert(args.begin(), VANTREL_EXE);
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, VANTREL_EXE, nullptr, nullptr, argv.data(), envp.data()), 0);
    }
    ~Program()
    {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // The exit code once it ends within the time, else -1 (still running).
    int WaitExit(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    void Signal(int sig) { ::kill(pid_, sig); }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Waits until the running copy has taken the lock (it is then past the instance check).
bool WaitForLock(const testing::TempDir& dir)
{
    for (int i = 0; i < 250; ++i) {
        if (std::filesystem::exists(dir.File("MORVANE_QVPLAYER.lock")))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(VantrelProgram, ASecondCopyEndsWithCodeOneUnlessSeveralAreAllowed)
{
    testing::TempDir dir;
    Program first(dir, {"--image", DEMO_IMAGE});
    ASSERT_TRUE(WaitForLock(dir));
    std::this_thread::sleep_for(500ms);

    Program second(dir);
    EXPECT_EQ(second.WaitExit(20s), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("conf/vantrel.ini"))) << "nothing is written before the first closes";
    EXPECT_EQ(first.WaitExit(0ms), -1) << "the first copy runs on";

    first.Signal(SIGTERM);
    ASSERT_EQ(first.WaitExit(20s), 0);
    const std::string ini = testing::TempDir::Read(dir.File("conf/vantrel.ini"));
    EXPECT_NE(ini.find("MultiInstance=False"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.File("conf/Drive.ini")));

    // Allowed: both run, and each closes normally on SIGINT.
    dir.Write("conf/vantrel.ini", "[Form]\r\nMultiInstance=True\r\n");
    Program a(dir), b(dir);
    EXPECT_EQ(a.WaitExit(2s), -1);
    EXPECT_EQ(b.WaitExit(0ms), -1);
    a.Signal(SIGINT);
    b.Signal(SIGINT);
    EXPECT_EQ(a.WaitExit(20s), 0);
    EXPECT_EQ(b.WaitExit(20s), 0);
    EXPECT_NE(testing::TempDir::Read(dir.File("conf/vantrel.ini")).find("MultiInstance=True"), std::string::npos);
}

TEST(VantrelProgram, HelpAndVersionAnswerWithoutAWindow)
{
    const auto help = testing::Execute(std::string("env -u DISPLAY -u QT_QPA_PLATFORM ") + VANTREL_EXE + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: vantrel"), std::string::npos);
    const auto version = testing::Execute(std::string(VANTREL_EXE) + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("vantrel "), std::string::npos);
    EXPECT_EQ(testing::Execute(std::string(VANTREL_EXE) + " --bogus").status, 2);
    EXPECT_EQ(testing::Execute(std::string(VANTREL_EXE) + " --image /no/such.cue --help").status, 0);
}

} // namespace
} // namespace vantrel
