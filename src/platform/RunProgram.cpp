/*
 * Starts args[0] with posix_spawnp, which searches PATH, with the child's stdout and stderr opened
 * on /dev/null. It then waits for the child to end and returns its exit code.
 */
#include "platform/RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace vantrel::platform {

namespace {

// Owns the spawn file actions for the one call.
class SpawnActions {
public:
    SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions()
    {
        if (ok_)
            ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    bool Ok() const { return ok_; }
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

} // namespace

int RunProgram(const std::vector<std::string>& args)
{
    if (args.empty())
        return -1;
    SpawnActions actions;
    if (!actions.Ok())
        return -1;
    for (int fd : {1, 2})
        ::posix_spawn_file_actions_addopen(actions.Get(), fd, "/dev/null", O_WRONLY, 0);
    // argv points into args' own strings, which outlive the spawn; the closing null ends the list
    // as exec requires.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], actions.Get(), nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // waitpid is retried after a signal interrupts it; any other failure gives -1, as does a child
    // ended by a signal.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vantrel::platform
