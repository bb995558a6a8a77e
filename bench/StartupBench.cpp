// Start-up time of the windowed player: from exec to the main window shown and the
// deferred start-up done (offscreen, the demo disc in an emulated drive), against a
// minimal Qt Widgets program that shows one window, in the same run. The two programs are
// started in turns, so that a drift in the machine's speed during the run (a virtual
// machine's, over seconds) falls on both alike; each benchmark reports its program's mean.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRounds = 20;

std::string gFolder;
std::vector<std::optional<double>> gOurs, gMinimal; // seconds; empty for a failed run

// Seconds from the start of the program to its exit, or nothing when it could not start
// or did not end well.
std::optional<double> TimeToExit(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> Ours()
{
    return {VANTREL_EXE, "--image", DEMO_IMAGE};
}

std::vector<std::string> Minimal()
{
    return {MINIMAL_EXE};
}

void TimeInTurns()
{
    // One start of each, untimed, so that neither is first to read its files.
    TimeToExit(Ours());
    TimeToExit(Minimal());
    for (int round = 0; round < kRounds; ++round) {
        gOurs.push_back(TimeToExit(Ours()));
        gMinimal.push_back(TimeToExit(Minimal()));
    }
}

void Report(benchmark::State& state, const std::vector<std::optional<double>>& times)
{
    std::size_t next = 0;
    for (auto _ : state) {
        const std::optional<double> seconds = times.at(next++);
        if (!seconds) {
            state.SkipWithError("the program failed");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

void VantrelShown(benchmark::State& state)
{
    Report(state, gOurs);
}

void MinimalShown(benchmark::State& state)
{
    Report(state, gMinimal);
}

BENCHMARK(VantrelShown)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MinimalShown)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    TimeInTurns();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(gFolder);
    return 0;
}
