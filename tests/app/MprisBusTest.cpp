// Desktop media control as a desktop uses it, on the session bus of the run (the test runs
// under dbus-run-session): playerctl lists and drives the player, a Qt D-Bus client hears
// PropertiesChanged and Seeked, loop, shuffle and volume set from outside go through the
// window's actions, the bus name follows the single-instance rule, and without a bus the
// program runs as before and says nothing. The drive plays analog, in real time.
#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QProcess>

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "CliRun.h"
#include "AppFixture.h"
#include "app/PlayListForm.h"
#include "app/LanguageTexts.h"
#include "app/MprisAdaptor.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

const QString kPlain = QString::fromUtf8(TMprisService::kServiceName);
const QString kPath = QString::fromUtf8(TMprisService::kObjectPath);
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Runs the event loop (which answers the bus) until done() holds or the time is up.
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// playerctl, answered by this process's event loop while it runs; its output trimmed.
QString Playerctl(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=vantrel")} + args);
    EXPECT_TRUE(SpinUntil([&] { return tool.state() == QProcess::NotRunning; })) << "playerctl hangs";
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// A client on its own connection: every PropertiesChanged of the player interface and every
// Seeked it hears from the service.
class BusClient : public QObject {
    Q_OBJECT
public:
    explicit BusClient(const QString& service)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mpris-test-client"))),
          service_(service)
    {
        EXPECT_TRUE(bus_.connect(service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"), this,
                                 SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList))));
        EXPECT_TRUE(bus_.connect(service, kPath, kPlayerInterface, QStringLiteral("Seeked"), this,
                                 SLOT(OnSeeked(qlonglong))));
    }
    ~BusClient() override { QDBusConnection::disconnectFromBus(QStringLiteral("mpris-test-client")); }

    // Calls a method of the player interface and waits for the answer.
    bool Call(const QString& method, const QVariantList& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service_, kPath, kPlayerInterface, method);
        call.setArguments(args);
        QDBusPendingCall pending = bus_.asyncCall(call);
        return SpinUntil([&] { return pending.isFinished(); }) && !pending.isError();
    }

    // The first announcement since the last Clear that satisfies the condition.
    const QVariantMap* Find(const std::function<bool(const QVariantMap&)>& match) const
    {
        for (const QVariantMap& change : changes)
            if (match(change))
                return &change;
        return nullptr;
    }

    std::vector<QVariantMap> changes; // each announcement's changed properties
    std::vector<qlonglong> seeks;

public slots:
    void OnPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface != kPlayerInterface)
            return;
        QVariantMap plain = changed;
        // The metadata arrives as a nested a{sv}.
        if (plain.contains(QStringLiteral("Metadata")))
            plain[QStringLiteral("Metadata")] =
                qdbus_cast<QVariantMap>(plain.value(QStringLiteral("Metadata")).value<QDBusArgument>());
        changes.push_back(plain);
    }
    void OnSeeked(qlonglong position) { seeks.push_back(position); }

private:
    QDBusConnection bus_;
    QString service_;
};

QString TrackIdIn(const QVariantMap& change)
{
    return change.value(QStringLiteral("Metadata")).toMap().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
}

class MprisBus : public AppFixture {
protected:
    // The third track is short. The sub-channel file gives the analog play the positions it
    // follows.
    std::string Plan() const override
    {
        return "disc sub=raw title=\"Night Drive\" performer=\"The Testers\"\n"
               "track length=00:40:00 title=\"First Light\" performer=\"The Testers\"\n"
               "track length=00:40:00 title=\"Second Wind\" performer=\"The Testers\"\n"
               "track length=00:05:00 title=\"Short Bridge\" performer=\"The Testers\"\n";
    }

    // Whether the row's track has started within a few seconds. A Next or Previous that
    // arrives while the drive is still starting a track is ignored, as from the window.
    bool StartedRow(int index)
    {
        return SpinUntil([&] { return Player().GetCurrentTrack() == Row(index) && !Player().IsBusy(); }, 5s);
    }

    // The windows with the disc loaded, in list order, and the service on the bus. The drive
    // plays analog (in real time), or digital into WAV files (as fast as it can).
    void StartWithService(bool intoFiles = false)
    {
        dir.Write("conf/vantrel.ini", intoFiles ? "[Playback]\r\nMode=1\r\n[DiskWriter]\r\nEnable=True\r\nRootDir=" + dir.File("wav") + "\r\n"
                                                : std::string("[Playback]\r\nMode=1\r\n"));
        dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=" + (intoFiles ? "3" : "2") + "\r\n");
        TStartupArgs args;
        args.image = "loaded";
        Start(args);
        ASSERT_EQ(windows->PlayListForm->RowCount(), 3);
        service = TMprisService::Create(main->Context(), *windows->PlayListForm, true);
        ASSERT_NE(service, nullptr) << "no session bus: the test runs under dbus-run-session";
    }

    TTrackInfo* Row(int i) const { return windows->PlayListForm->Row(i); }
    TKsCdPlayer& Player() const { return main->Player(); }
    static QString PathOf(const TTrackInfo* row)
    {
        return QString::fromStdString(TrackObjectPath(row->DriveLetter, row->TrackNumber));
    }

    std::unique_ptr<TMprisService> service; // goes before the windows it refers to
};

TEST_F(MprisBus, PlayerctlListsThePlayerAndItsCommandsMoveThePlayer)
{
    StartWithService();
    EXPECT_EQ(service->BusName(), kPlain);
    EXPECT_TRUE(Playerctl({QStringLiteral("-l")}).split(QLatin1Char('\n')).contains(QStringLiteral("vantrel")));
    EXPECT_EQ(Playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));

    Playerctl({QStringLiteral("play")});
    EXPECT_TRUE(Player().IsPlaying());
    EXPECT_EQ(Player().GetCurrentTrack(), Row(0));
    EXPECT_EQ(Playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));

    ASSERT_TRUE(StartedRow(0));
    Playerctl({QStringLiteral("next")});
    EXPECT_EQ(Player().GetCurrentTrack(), Row(1));
    ASSERT_TRUE(StartedRow(1));
    Playerctl({QStringLiteral("previous")});
    EXPECT_EQ(Player().GetCurrentTrack(), Row(0));
    EXPECT_TRUE(Player().IsPlaying());

    // Thirty seconds in at once: far sooner than play would get there.
    Playerctl({QStringLiteral("position"), QStringLiteral("30")});
    EXPECT_TRUE(SpinUntil([&] { return Player().GetTime() >= 30000; }, 3s)) << Player().GetTime();
    EXPECT_LT(Player().GetTime(), 34000);
    const double shown = Playerctl({QStringLiteral("position")}).toDouble();
    EXPECT_GE(shown, 30.0);
    EXPECT_LT(shown, 34.0);

    Playerctl({QStringLiteral("pause")});
    EXPECT_TRUE(Player().IsPaused());
    EXPECT_EQ(Playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
    Playerctl({QStringLiteral("pause")});
    EXPECT_TRUE(Player().IsPaused()) << "pause on a paused player leaves it paused";
    Playerctl({QStringLiteral("play")});
    EXPECT_FALSE(Player().IsPaused());
    EXPECT_EQ(Player().GetCurrentTrack(), Row(0)) << "play resumes the paused track";
    Playerctl({QStringLiteral("play-pause")});
    EXPECT_TRUE(Player().IsPaused());

    // The titles come from the track's row as the track list filled it.
    const QString format = QStringLiteral("{{xesam:title}}|{{xesam:trackNumber}}|{{mpris:length}}|{{mpris:trackid}}");
    EXPECT_EQ(Playerctl({QStringLiteral("metadata"), QStringLiteral("--format"), format}),
              QString::fromStdString(DecodeForDisplay(Row(0)->Title, 0)) + QStringLiteral("|1|40000000|'") + PathOf(Row(0)) +
                  QStringLiteral("'"));

    Playerctl({QStringLiteral("stop")});
    EXPECT_FALSE(Player().IsPlaying());
    EXPECT_EQ(Playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
}

TEST_F(MprisBus, AlbumArtistAndTitleOfTheRowReachTheMetadata)
{
    StartWithService();
    // As a disc database or CD-Text names the row; Shift_JIS bytes would decode the same way
    // the panel shows them.
    TTrackInfo* row = Row(2);
    row->Title = "最後の道";
    row->AlbumTitle = "Night Drive";
    row->Artist = "The Testers";
    Playerctl({QStringLiteral("play")});
    ASSERT_TRUE(StartedRow(0));
    Playerctl({QStringLiteral("next")});
    ASSERT_TRUE(StartedRow(1));
    Playerctl({QStringLiteral("next")});
    ASSERT_TRUE(StartedRow(2));
    const QString format = QStringLiteral("{{xesam:title}}|{{xesam:album}}|{{xesam:artist}}|{{xesam:trackNumber}}");
    EXPECT_EQ(Playerctl({QStringLiteral("metadata"), QStringLiteral("--format"), format}),
              QStringLiteral("最後の道|Night Drive|The Testers|3"));
}

TEST_F(MprisBus, ClientsHearOfTrackChangesSeeksAndWhatTheWindowChanges)
{
    StartWithService();
    BusClient client(service->BusName());

    main->Action("PlayPlay")->trigger();
    ASSERT_TRUE(SpinUntil([&] {
        return client.Find([&](const QVariantMap& c) {
            return c.value(QStringLiteral("PlaybackStatus")) == QStringLiteral("Playing") && TrackIdIn(c) == PathOf(Row(0));
        });
    })) << "play announces the status and the track";

    // The next track from the window's button (once the drive plays): announced with its
    // metadata.
    ASSERT_TRUE(SpinUntil([&] { return Player().GetTime() > 0; }, 3s));
    client.changes.clear();
    main->Action("PlayNext")->trigger();
    const QVariantMap* second = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        return (second = client.Find([&](const QVariantMap& c) { return TrackIdIn(c) == PathOf(Row(1)); }));
    }));
    const QVariantMap metadata = second->value(QStringLiteral("Metadata")).toMap();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(),
              QString::fromStdString(DecodeForDisplay(Row(1)->Title, 0)));
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 40'000'000);
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:trackNumber")).toInt(), 2);

    // A position for another track is ignored; for this one it seeks, and Seeked follows.
    ASSERT_TRUE(SpinUntil([&] { return Player().GetTime() > 200; }, 3s));
    ASSERT_TRUE(client.Call(QStringLiteral("SetPosition"),
                            {QVariant::fromValue(QDBusObjectPath(PathOf(Row(0)))), qlonglong{20'000'000}}));
    SpinUntil([] { return false; }, 300ms);
    EXPECT_LT(Player().GetTime(), 5000);
    EXPECT_TRUE(client.seeks.empty());
    ASSERT_TRUE(client.Call(QStringLiteral("SetPosition"),
                            {QVariant::fromValue(QDBusObjectPath(PathOf(Row(1)))), qlonglong{20'000'000}}));
    ASSERT_TRUE(SpinUntil([&] { return !client.seeks.empty(); }, 3s)) << "no Seeked";
    EXPECT_GE(client.seeks.front(), 20'000'000);
    EXPECT_LT(client.seeks.front(), 22'000'000);
    // A relative seek backwards, and play moving on by itself is no seek.
    client.seeks.clear();
    ASSERT_TRUE(client.Call(QStringLiteral("Seek"), {qlonglong{-15'000'000}}));
    ASSERT_TRUE(SpinUntil([&] { return !client.seeks.empty(); }, 3s)) << "no Seeked";
    EXPECT_LT(client.seeks.front(), 8'000'000);
    EXPECT_GE(client.seeks.front(), 5'000'000);
    SpinUntil([] { return false; }, 1500ms);
    EXPECT_EQ(client.seeks.size(), 1u);

    // What the user changes in the window is announced too.
    client.changes.clear();
    main->Action("PlayRepeat")->trigger();
    main->Action("PlayRandom")->trigger();
    main->Action("EffectVolDown")->trigger();
    main->Action("PlayPause")->trigger();
    EXPECT_TRUE(SpinUntil([&] {
        return client.Find([](const QVariantMap& c) { return c.value(QStringLiteral("LoopStatus")) == QStringLiteral("Playlist"); }) &&
               client.Find([](const QVariantMap& c) { return c.value(QStringLiteral("Shuffle")).toBool(); }) &&
               client.Find([](const QVariantMap& c) { return c.contains(QStringLiteral("Volume")) && c.value(QStringLiteral("Volume")).toDouble() < 1.0; }) &&
               client.Find([](const QVariantMap& c) { return c.value(QStringLiteral("PlaybackStatus")) == QStringLiteral("Paused"); });
    }));
    const QVariantMap* volume = client.Find([](const QVariantMap& c) { return c.contains(QStringLiteral("Volume")); });
    ASSERT_NE(volume, nullptr);
    EXPECT_DOUBLE_EQ(volume->value(QStringLiteral("Volume")).toDouble(), 14.0 / 15.0);
}

TEST_F(MprisBus, TracksEndingByThemselvesAreAnnounced)
{
    StartWithService(true);
    BusClient client(service->BusName());
    Playerctl({QStringLiteral("play")});
    // The list plays through into files and stops after its last row, which lets go of
    // the track: the metadata is empty then. The rows follow one another on the disc and
    // are written as one play, faster than the clock: each row is announced all the same.
    const auto lastStatus = [&] {
        for (auto it = client.changes.crbegin(); it != client.changes.crend(); ++it)
            if (it->contains(QStringLiteral("PlaybackStatus")))
                return it->value(QStringLiteral("PlaybackStatus")).toString();
        return QString();
    };
    EXPECT_TRUE(SpinUntil([&] {
        return client.Find([&](const QVariantMap& c) { return TrackIdIn(c) == PathOf(Row(1)); }) &&
               client.Find([&](const QVariantMap& c) { return TrackIdIn(c) == PathOf(Row(2)); }) &&
               lastStatus() == QStringLiteral("Stopped") && !Player().GetCurrentTrack();
    }, 60s));
    EXPECT_EQ(Player().GetCurrentTrack(), nullptr);
    EXPECT_EQ(Playerctl({QStringLiteral("metadata"), QStringLiteral("title")}), QString());
}

TEST_F(MprisBus, LoopShuffleAndVolumeFromAClientGoThroughTheWindowsActions)
{
    StartWithService();
    std::map<std::string, int> triggered;
    for (const char* key : {"PlaySingle", "PlayList", "PlayRandom", "PlayRepeat", "EffectVolUp", "EffectVolDown"})
        QObject::connect(main->Action(key), &QAction::triggered, [&triggered, key] { ++triggered[key]; });

    struct OrderCase {
        QStringList command;
        int order;
        bool repeat;
        const char* loop;
        const char* shuffle;
    };
    const OrderCase orders[] = {
        {{QStringLiteral("loop"), QStringLiteral("Track")}, 0, true, "Track", "Off"},
        {{QStringLiteral("shuffle"), QStringLiteral("On")}, 2, true, "Playlist", "On"},
        {{QStringLiteral("loop"), QStringLiteral("None")}, 2, false, "None", "On"},
        {{QStringLiteral("shuffle"), QStringLiteral("Off")}, 1, false, "None", "Off"},
        {{QStringLiteral("loop"), QStringLiteral("Playlist")}, 1, true, "Playlist", "Off"},
    };
    for (const OrderCase& c : orders) {
        SCOPED_TRACE(c.command.join(QLatin1Char(' ')).toStdString());
        Playerctl(c.command);
        EXPECT_EQ(main->Settings().PlayOrder, c.order);
        EXPECT_EQ(main->Settings().Repeat, c.repeat);
        static const char* const kOrderKeys[] = {"PlaySingle", "PlayList", "PlayRandom"};
        EXPECT_TRUE(main->Action(kOrderKeys[c.order])->isChecked()) << "the window's menu shows it";
        EXPECT_EQ(main->Action("PlayRepeat")->isChecked(), c.repeat);
        EXPECT_EQ(Playerctl({QStringLiteral("loop")}), QString::fromUtf8(c.loop));
        EXPECT_EQ(Playerctl({QStringLiteral("shuffle")}), QString::fromUtf8(c.shuffle));
    }
    EXPECT_EQ(triggered["PlaySingle"], 1);
    EXPECT_EQ(triggered["PlayRandom"], 1);
    EXPECT_EQ(triggered["PlayList"], 1);
    EXPECT_EQ(triggered["PlayRepeat"], 3);

    // The louder channel moves to the step asked for; the window's balance stays.
    struct VolumeCase {
        int left, right;
        const char* volume;
        int wantLeft, wantRight;
    };
    const VolumeCase volumes[] = {
        {3, 7, "0.6", 6, 10},  {6, 10, "1", 0, 4},   {0, 4, "0.5", 7, 11}, {9, 2, "0.8", 10, 3},
        {0, 0, "0", 15, 15},   {15, 15, "0.5", 7, 7}, {7, 7, "2.5", 0, 0}, {5, 5, "0.02", 15, 15},
    };
    for (const VolumeCase& c : volumes) {
        SCOPED_TRACE(std::string("volume ") + c.volume + " from " + std::to_string(c.left) + "," + std::to_string(c.right));
        Player().SetVolume(c.left, c.right);
        EXPECT_NEAR(Playerctl({QStringLiteral("volume")}).toDouble(), VolumeOfStep(std::min(c.left, c.right)), 1e-6);
        triggered.clear();
        Playerctl({QStringLiteral("volume"), QString::fromUtf8(c.volume)});
        EXPECT_EQ(Player().GetLeftVolume(), c.wantLeft);
        EXPECT_EQ(Player().GetRightVolume(), c.wantRight);
        EXPECT_GT(triggered["EffectVolUp"] + triggered["EffectVolDown"], 0) << "through the volume actions";
    }
}

TEST_F(MprisBus, TheBusNameFollowsTheSingleInstanceRule)
{
    StartWithService();
    const QString suffixed = kPlain + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
    QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
    EXPECT_TRUE(names->isServiceRegistered(kPlain));
    service.reset();
    EXPECT_FALSE(names->isServiceRegistered(kPlain)) << "the name goes with the service";

    // A second permitted copy (the lock is another's) takes the suffixed name.
    service = TMprisService::Create(main->Context(), *windows->PlayListForm, false);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->BusName(), suffixed);
    EXPECT_FALSE(names->isServiceRegistered(kPlain));
    service.reset();

    // The first copy finding the plain name taken (say, by a copy with other settings) too.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mpris-other"));
    ASSERT_TRUE(other.registerService(kPlain));
    service = TMprisService::Create(main->Context(), *windows->PlayListForm, true);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->BusName(), suffixed);
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-other"));
}

// The vantrel program started as a user starts it, with its own settings and lock folders.
std::string ProgramCommand(const testing::TempDir& dir, const std::string& env)
{
    return "env " + env + " QT_QPA_PLATFORM=offscreen LANG=C VANTREL_SETTINGS_DIR=" + dir.File("conf") +
           " XDG_RUNTIME_DIR=" + dir.Path().string() + " " + VANTREL_EXE + " --image " + DEMO_IMAGE;
}

TEST(MprisProgram, TheProgramAndASecondPermittedCopyTakeTheirNames)
{
    testing::TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir.File("conf"));
    dir.Write("conf/vantrel.ini", "[Form]\r\nMultiInstance=True\r\n");
    QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
    testing::Background first(ProgramCommand(dir, ""), dir.File("first.txt"));
    ASSERT_TRUE(SpinUntil([&] { return names->isServiceRegistered(kPlain).value(); }, 20s));
    testing::Background second(ProgramCommand(dir, ""), dir.File("second.txt"));
    const QString suffixed = kPlain + QStringLiteral(".instance") + QString::number(second.Pid());
    ASSERT_TRUE(SpinUntil([&] { return names->isServiceRegistered(suffixed).value(); }, 20s));

    QProcess list;
    list.start(QStringLiteral("playerctl"), {QStringLiteral("-l")});
    ASSERT_TRUE(list.waitForFinished(10000));
    const QStringList players = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(players.contains(QStringLiteral("vantrel")));
    EXPECT_TRUE(players.contains(QStringLiteral("vantrel.instance") + QString::number(second.Pid())))
        << players.join(QLatin1Char(' ')).toStdString();

    // Quit over the bus closes that copy the normal way.
    const QDBusMessage quit = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(suffixed, kPath, QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit")));
    EXPECT_NE(quit.type(), QDBusMessage::ErrorMessage) << quit.errorMessage().toStdString();
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.File("conf/Drive.ini"))) << "it wrote its settings as it closed";
    EXPECT_TRUE(names->isServiceRegistered(kPlain).value()) << "the first copy runs on";
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_FALSE(names->isServiceRegistered(kPlain).value());
}

TEST(MprisProgram, WithoutASessionBusItRunsAsBeforeAndSaysNothing)
{
    for (const char* env : {"-u DBUS_SESSION_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"}) {
        SCOPED_TRACE(env);
        testing::TempDir dir;
        std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
        const auto run = testing::Execute(ProgramCommand(dir, std::string(env) + " VANTREL_QUIT_WHEN_SHOWN=1"));
        EXPECT_EQ(run.status, 0);
        // The offscreen platform's own notice is the only line, with a bus or without.
        std::string said = run.out;
        for (std::size_t at; (at = said.find("This plugin does not support propagateSizeHints()\n")) != std::string::npos;)
            said.erase(at, 51);
        EXPECT_EQ(said, "");
    }
}

} // namespace
} // namespace vantrel

#include "MprisBusTest.moc"
