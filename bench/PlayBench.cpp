// Playing at normal speed through one output kind: CPU time spent per second of audio while
// the player component plays a generated 10-second track, and the time from the start of
// play until its first sound is heard. The server is started for the run: ALSA's pulse
// device and the PulseAudio output play to a private PulseAudio daemon's null sink, whose
// monitor is recorded; the JACK output plays to a private JACK server on the dummy
// backend, where a second client records its ports. The output is chosen at build time
// (PLAY_OUTPUT 0 ALSA, 1 PulseAudio, 2 JACK), one program per kind.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "session/Ripper.h"
#include "common/JackServer.h"
#include "common/PulseServer.h"
#include "vdrive/DiscMaker.h"

namespace {

using namespace std::chrono;
using namespace vantrel;

constexpr int kOutputKind = PLAY_OUTPUT;
constexpr double kTrackSeconds = 10.0;

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The listener of one play: it starts before the play and tells afterwards how long after
// its own start the first sound came.
class Listener {
public:
    virtual ~Listener() = default;
    virtual void BeforePlay() = 0;
    // Milliseconds from the listener's start to the first sound; negative when none came.
    virtual double FirstSoundMs() = 0;
};

class SinkListener : public Listener {
public:
    explicit SinkListener(testing::PulseServer& server) : server_(server) {}
    void BeforePlay() override { recording_ = std::make_unique<testing::PulseServer::Recording>(server_.File("heard.raw")); }
    double FirstSoundMs() override
    {
        recording_->Stop();
        return FirstOf(recording_->Frames());
    }
    static double FirstOf(const std::vector<std::uint32_t>& frames)
    {
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (frames[i] != 0)
                return static_cast<double>(i) / 44100.0 * 1000.0;
        return -1;
    }

private:
    testing::PulseServer& server_;
    std::unique_ptr<testing::PulseServer::Recording> recording_;
};

class PortListener : public Listener {
public:
    void BeforePlay() override
    {
        recorder_ = std::make_unique<testing::JackRecorder>(2, static_cast<std::size_t>(44100 * (kTrackSeconds + 5)));
        connect_ = std::thread([this] { recorder_->ConnectPortsWhenThere("vantrel", 2, 5s); });
    }
    double FirstSoundMs() override
    {
        connect_.join();
        return SinkListener::FirstOf(recorder_->Frames(1, 2));
    }

private:
    std::unique_ptr<testing::JackRecorder> recorder_;
    std::thread connect_;
};

void PlayOneSecond(benchmark::State& state)
{
    std::unique_ptr<testing::PulseServer> pulse;
    std::unique_ptr<testing::JackServer> jack;
    std::unique_ptr<Listener> listener;
    if (kOutputKind == 2) {
        jack = std::make_unique<testing::JackServer>();
        if (!jack->Ready()) {
            state.SkipWithError("no JACK server could be started");
            return;
        }
        listener = std::make_unique<PortListener>();
    } else {
        pulse = std::make_unique<testing::PulseServer>();
        if (!pulse->Ready()) {
            state.SkipWithError("no PulseAudio daemon could be started");
            return;
        }
        listener = std::make_unique<SinkListener>(*pulse);
    }
    vdrive::DiscPlan plan;
    std::string error, image;
    testing::TempDir dir;
    vdrive::ParseDiscPlan("disc\ntrack length=00:10:00\n", plan, error);
    vdrive::MakeDisc(plan, dir.Path().string(), image, error);
    DriveSession session;
    session.Open(image, "", error);
    const TKsCdRom* drive = session.FindDrive(session.ImageLetter(), error);
    RipOptions options;
    options.outputKind = kOutputKind;
    // ALSA: its pulse device; PulseAudio: the default sink (the null sink); JACK: its driver.
    for (const auto& d : SoundDevices(kOutputKind))
        if (kOutputKind == 0 ? d.pcm == "pulse" : kOutputKind == 1 ? d.index == 0 : d.name == "JACK")
            options.soundDevice = d.index;
    double cpuPerSecond = 0, firstSoundMs = 0;
    for (auto _ : state) {
        listener->BeforePlay();
        const auto listeningSince = steady_clock::now();
        std::vector<RipTrackResult> results;
        const auto playFrom = steady_clock::now();
        const double cpuBefore = CpuSeconds();
        RipTracks(session, *drive, options, results, error);
        const double cpuUsed = CpuSeconds() - cpuBefore;
        const double soundAt = listener->FirstSoundMs();
        if (results.empty() || !results[0].ok) {
            state.SkipWithError(("the play failed: " + (results.empty() ? error : results[0].error)).c_str());
            return;
        }
        if (soundAt < 0) {
            state.SkipWithError("no sound was heard");
            return;
        }
        cpuPerSecond = cpuUsed / kTrackSeconds;
        firstSoundMs = soundAt - duration<double, std::milli>(playFrom - listeningSince).count();
        state.SetIterationTime(cpuPerSecond);
    }
    state.counters["cpu_ms_per_audio_s"] = cpuPerSecond * 1000.0;
    state.counters["first_sound_ms"] = firstSoundMs;
}

// One second of audio: the time the player may spend on it at normal speed.
void RealTimeSecond(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(1.0);
}

BENCHMARK(PlayOneSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RealTimeSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
