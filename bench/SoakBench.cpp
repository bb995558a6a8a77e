// A long play through the windowed player: a generated disc of twelve 5-minute tracks,
// played by the emulated drive's analog play at 120 times its normal clock, in list order
// with repeat, until at least 65 minutes of disc time have played. Prints the resident
// memory growth from the end of the first minute of disc time to the end, as
// "soak growth N kB" on its last line (the goal is below 1024 kB).
#include <QApplication>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "session/DriveSession.h"
#include "app/AppPaths.h"
#include "app/AppWindows.h"
#include "app/PlayListForm.h"
#include "app/QvpMainFrm.h"
#include "vdrive/DiscMaker.h"

namespace {

namespace fs = std::filesystem;
using namespace vantrel;

constexpr int kTracks = 12;
constexpr double kTrackMinutes = 5.0;
constexpr double kPlayMinutes = 65.0;

long ResidentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char pattern[] = "/tmp/vantrel-soak-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    QApplication app(argc, argv);

    std::string plan = "disc title=\"Soak\"\n";
    for (int i = 0; i < kTracks; ++i)
        plan += "track length=05:00:00\n";
    vdrive::DiscPlan discPlan;
    std::string error, image;
    fs::create_directories(folder + "/disc");
    if (!vdrive::ParseDiscPlan(plan, discPlan, error) || !vdrive::MakeDisc(discPlan, folder + "/disc", image, error)) {
        std::fprintf(stderr, "soak: cannot make the disc: %s\n", error.c_str());
        return 1;
    }
    DriveSession session;
    if (!session.Open(image, "clock=120", error)) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return 1;
    }
    TAppPaths paths;
    paths.exeDir = paths.shareDir = paths.settingsDir = folder;
    paths.mainIni = folder + "/vantrel.ini";
    paths.driveIni = folder + "/Drive.ini";
    Write(paths.mainIni, "[Playback]\r\nMode=1\r\nRepeat=True\r\n");
    Write(paths.driveIni, "[" + session.ImageLetter() + "]\r\nPlayMode=2\r\n");

    TStartupArgs args;
    args.image = image;
    TQvpMainFrm main(paths, session, args);
    TAppWindows windows;
    windows.Create(main.Player());
    main.SetWindows(&windows);
    main.show();
    main.DeferredStartup();

    int started = 0;
    QObject::connect(&main.Context(), &TAppContext::TrackStarted, &main, [&] { ++started; });
    main.Action("PlayPlay")->trigger();

    // At 120 times the clock a minute of disc time passes in half a second.
    long firstMinuteKb = -1;
    std::chrono::steady_clock::time_point firstStart{};
    const auto wallLimit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    double minutes = 0; // disc time of the finished tracks
    while (minutes < kPlayMinutes && std::chrono::steady_clock::now() < wallLimit) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (started >= 1 && firstStart == std::chrono::steady_clock::time_point{})
            firstStart = std::chrono::steady_clock::now();
        if (firstMinuteKb < 0 && started >= 1 && std::chrono::steady_clock::now() - firstStart >= std::chrono::milliseconds(500))
            firstMinuteKb = ResidentKb();
        minutes = started > 0 ? (started - 1) * kTrackMinutes : 0;
        if (started > 0 && main.CurrentRow() < 0) {
            std::fprintf(stderr, "soak: the play stopped after %d tracks\n", started);
            return 1;
        }
    }
    const long endKb = ResidentKb();
    main.close();
    std::printf("soak played %.0f minutes of disc time in %d tracks\n", minutes, started - 1);
    if (minutes < kPlayMinutes || firstMinuteKb < 0) {
        std::fprintf(stderr, "soak: did not reach %.0f minutes of disc time\n", kPlayMinutes);
        return 1;
    }
    std::printf("soak growth %ld kB\n", endKb - firstMinuteKb);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
