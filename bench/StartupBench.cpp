// Start-up time of the windowed player: from exec to the main window shown and the
// deferred start-up done (offscreen, the demo disc in an emulated drive), against a
// minimal Qt Widgets program that shows one window, in the same run.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string gFolder;

void RunToExit(std::vector<std::string> args, benchmark::State& state)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError("cannot start the program");
        return;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError("the program failed");
}

void VantrelShown(benchmark::State& state)
{
    for (auto _ : state)
        RunToExit({VANTREL_EXE, "--image", DEMO_IMAGE}, state);
}

void MinimalShown(benchmark::State& state)
{
    for (auto _ : state)
        RunToExit({MINIMAL_EXE}, state);
}

BENCHMARK(VantrelShown)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MinimalShown)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/vantrel-startup-XXXXXX";
    gFolder = ::mkdtemp(pattern);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("VANTREL_QUIT_WHEN_SHOWN", "1", 1);
    ::setenv("VANTREL_SETTINGS_DIR", gFolder.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", gFolder.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(gFolder);
    return 0;
}
