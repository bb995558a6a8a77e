#include "app/VantrelApp.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "session/DriveSession.h"
#include "platform/UdevDiscMonitor.h"
#include "app/AppPaths.h"
#include "app/AppStyle.h"
#include "app/AppWindows.h"
#include "app/MprisAdaptor.h"
#include "app/PlayListForm.h"
#include "app/QvpMainFrm.h"
#include "app/StartupArgs.h"
#include "platform/FontConfigWarmUp.h"
#include "platform/SingleInstance.h"

namespace vantrel {

namespace {

constexpr const char* kUsage =
    "usage: vantrel [--image FILE [--drive-option TEXT]] [D:\\TrackNN.cda]\n"
    "Vantrel CD Player: plays audio CDs and disc images.\n"
    "  --image FILE          put a disc image (.cue, .ccd) into an emulated drive\n"
    "  --drive-option TEXT   the emulated drive's options (key=value,...)\n"
    "  D:\\Track05.cda        load drive D: and play its track 5\n"
    "  --help, --version     print this or the version and exit\n"
    "Settings: beside the program when its folder is writable, else $XDG_CONFIG_HOME/vantrel\n"
    "(VANTREL_SETTINGS_DIR names another folder).\n";

// SIGTERM and SIGINT become a byte on a socket that the event loop reads: the handler
// itself does nothing else, as a signal handler must.
int gSignalSocket[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalSocket[1], &byte, 1);
}

// Owns the socket pair and the handlers for as long as the event loop runs.
class SignalsToClose {
public:
    explicit SignalsToClose(QWidget& mainWindow)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSocket) != 0)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(gSignalSocket[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &mainWindow, [&mainWindow] {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(gSignalSocket[0], &byte, 1);
            mainWindow.close();
        });
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &oldTerm_);
        ::sigaction(SIGINT, &action, &oldInt_);
    }
    ~SignalsToClose()
    {
        if (!notifier_)
            return;
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        ::sigaction(SIGINT, &oldInt_, nullptr);
        notifier_.reset();
        ::close(gSignalSocket[0]);
        ::close(gSignalSocket[1]);
        gSignalSocket[0] = gSignalSocket[1] = -1;
    }
    SignalsToClose(const SignalsToClose&) = delete;
    SignalsToClose& operator=(const SignalsToClose&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction oldTerm_ {}, oldInt_ {};
};

// Joins a thread that uses the application before the application is destroyed: made
// after it, so destroyed before it, on every way out.
class JoinBeforeQuitting {
public:
    explicit JoinBeforeQuitting(std::jthread& thread) : thread_(thread) {}
    ~JoinBeforeQuitting() { Join(); }
    JoinBeforeQuitting(const JoinBeforeQuitting&) = delete;
    JoinBeforeQuitting& operator=(const JoinBeforeQuitting&) = delete;
    void Join() const
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::jthread& thread_;
};

} // namespace

int RunVantrel(int argc, char** argv)
{
    std::vector<std::string> list(argv + 1, argv + argc);
    const TStartupArgs args = ParseStartupArgs(list);
    if (args.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.version) {
        std::puts("vantrel " VANTREL_VERSION);
        return 0;
    }
    if (!args.error.empty()) {
        std::fprintf(stderr, "vantrel: %s\n%s", args.error.c_str(), kUsage);
        return 2;
    }

    const TAppPaths paths = ResolveAppPaths();
    const TEarlySettings early = ReadEarlySettings(paths.mainIni);
    // Another copy holds the lock: without "MultiInstance" this one ends before any window.
    platform::SingleInstance instance("MORVANE_QVPLAYER");
    if (!instance.Acquired() && !early.multiInstance)
        return 1;

    // One thread beside the main one opens the drives (and the image's emulated drive)
    // while the application starts and loads fontconfig's configuration. Once the
    // application exists and the drives are open, it loads the application's font list
    // (shared by every thread) before the first text needs it, and reaches the session bus
    // (whose connection answers any thread) for the desktop media control, while the
    // windows are built. It is joined before the application is destroyed, and on an exit
    // before any window it touches nothing of Qt at all.
    DriveSession session;
    std::string error;
    std::promise<bool> opening;
    std::future<bool> opened = opening.get_future();
    std::promise<bool> goOn;
    std::jthread starting([&, useQt = goOn.get_future()]() mutable {
        opening.set_value(session.Open(args.image, args.driveOption, error));
        platform::LoadFontConfig();
        if (!useQt.get())
            return;
        QFontDatabase::families();
        QDBusConnection::sessionBus();
    });
    QApplication app(argc, argv);
    const JoinBeforeQuitting joinStarting(starting);
    const bool drivesOpen = opened.get();
    goOn.set_value(drivesOpen);
    if (!drivesOpen) {
        std::fprintf(stderr, "vantrel: %s\n", error.c_str());
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Vantrel CD Player"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("vantrel"));
    QApplication::setStyle(new TAppStyle); // the application owns its style

    // The windows outlive the main window: its player refers to a track list row until
    // the player is gone.
    TAppWindows windows;
    TQvpMainFrm mainForm(paths, session, args);
    windows.Create(mainForm.Player());
    mainForm.SetWindows(&windows);
    for (ILangWindow* window : windows.InLanguageOrder())
        window->ApplyLanguage(mainForm.Texts());

    // Discs put into or taken out of real drives reach the player as disc changes.
    std::vector<std::pair<std::string, std::string>> nodes;
    for (const LetterDrive& d : session.System().Spti().Drives())
        if (!d.node.empty())
            nodes.emplace_back(d.node, d.letter);
    std::unique_ptr<platform::UdevDiscMonitor> discMonitor;
    if (!nodes.empty())
        discMonitor = std::make_unique<platform::UdevDiscMonitor>([nodes](const std::string& node) {
            for (const auto& [n, letter] : nodes)
                if (n == node)
                    return letter;
            return std::string();
        });
    // Media keys and desktop players' controls, on the session bus when there is one.
    joinStarting.Join();
    const std::unique_ptr<TMprisService> mpris =
        TMprisService::Create(mainForm.Context(), *windows.PlayListForm, instance.Acquired());

    SignalsToClose closeOnSignal(mainForm);
    mainForm.ShowAtStart(early.atRun);
    // VANTREL_QUIT_WHEN_SHOWN: leave at once after the start-up, writing nothing (the
    // start-up benchmark times exec to a shown main window this way).
    const bool quitWhenShown = std::getenv("VANTREL_QUIT_WHEN_SHOWN") != nullptr;
    QTimer::singleShot(0, &mainForm, [&mainForm, quitWhenShown] {
        mainForm.DeferredStartup();
        if (quitWhenShown)
            QCoreApplication::exit(0);
    });
    return QApplication::exec();
}

} // namespace vantrel
