/*
 * Connects the session bus's MPRIS calls to the main window and reports the window's state back.
 * Create registers the object, whose two adaptors forward every bus call to the service, and then
 * takes a bus name. The constructor listens to the context's track, play-state and time signals
 * and to the play actions. Changes are found by comparing ChangeableProperties with announced_,
 * the map last sent, either at once or coalesced through a zero-delay timer. Controls go through
 * Trigger, so a bus call does only what an enabled window action can do.
 */
#include "app/MprisAdaptor.h"
#include "app/PlayListForm.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/AppWindows.h"
#include "app/LanguageTexts.h"
#include "app/MainSettings.h"
#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {

namespace {

constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// Indexed by the PlayOrder setting, so only orders 0 to 2 have an action; MoveToOrder checks that
// range before indexing.
constexpr const char* kOrderActions[] = {"PlaySingle", "PlayList", "PlayRandom"};
// Actions after which some property may read differently.
constexpr const char* kChangingActions[] = {"PlaySingle", "PlayList",    "PlayRandom",  "PlayRepeat",
                                            "EffectVolUp", "EffectVolDown", "PlayNext",  "PlayPrev"};
// A time tick further than this from where the previous tick and the clock put it is a seek.
constexpr std::int64_t kJumpMs = 1000;
// How often the properties are compared with the last announcement without any signal.
constexpr int kPollMs = 1000;

} // namespace

std::unique_ptr<TMprisService> TMprisService::Create(TAppContext& context, const TPlayListForm& list,
                                                     bool firstInstance)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    std::unique_ptr<TMprisService> service(new TMprisService(context, list));
    if (!bus.registerObject(QString::fromUtf8(kObjectPath), service.get(), QDBusConnection::ExportAdaptors))
        return nullptr;
    const QString plain = QString::fromUtf8(kServiceName);
    const QString suffixed = plain + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
    // A first copy whose plain name is already taken falls through to the suffixed name, for
    // example "org.mpris.MediaPlayer2.vantrel.instance4242" for process 4242.
    if (firstInstance && bus.registerService(plain))
        service->busName_ = plain;
    else if (bus.registerService(suffixed))
        service->busName_ = suffixed;
    else {
        // The object was already exported at this point, so the path is released before the
        // service is dropped.
        bus.unregisterObject(QString::fromUtf8(kObjectPath));
        return nullptr;
    }
    return service;
}

TMprisService::TMprisService(TAppContext& context, const TPlayListForm& list) : context_(context), list_(list)
{
    // Both adaptors are children of the service, so they exist before Create exports the object
    // with ExportAdaptors and are deleted with it.
    new TMprisRootAdaptor(*this);
    auto* player = new TMprisPlayerAdaptor(*this);
    // The service's Seeked is relayed through the player adaptor, whose signal is the one exported
    // on the bus.
    connect(this, &TMprisService::Seeked, player, &TMprisPlayerAdaptor::Seeked);

    // Each track is announced as it starts: a disk writer faster than the clock may start
    // several rows of one joined play within one pass of the event loop.
    connect(&context_, &TAppContext::TrackStarted, this, [this] {
        // The new track's first time tick must not count as a jump from the old track's last
        // position.
        lastTickMs_ = -1;
        AnnounceChanges();
    });
    connect(&context_, &TAppContext::PlayStateChanged, this, [this] {
        // A pause or a new start is no seek: the next tick sets the position afresh.
        lastTickMs_ = -1;
        ScheduleAnnounce();
    });
    connect(&context_, &TAppContext::PlayTimeChanged, this, &TMprisService::FollowTime);
    // An action the context does not have is skipped without a connection.
    for (const char* key : kChangingActions)
        if (QAction* action = context_.Action(key))
            connect(action, &QAction::triggered, this, &TMprisService::ScheduleAnnounce);
    // Catches what changes without a signal of its own, such as a disc loaded into the list.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &TMprisService::AnnounceChanges);
    poll->start(kPollMs);
    // The baseline, so the first announcement sends only what changed since start-up.
    announced_ = ChangeableProperties();
}

TMprisService::~TMprisService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!busName_.isEmpty())
        bus.unregisterService(busName_);
    bus.unregisterObject(QString::fromUtf8(kObjectPath));
}

void TMprisService::Trigger(const char* actionKey) const
{
    // A missing or disabled action makes the bus call do nothing.
    if (QAction* action = context_.Action(actionKey); action && action->isEnabled())
        action->trigger();
}

TPlayOrder TMprisService::CurrentOrder() const
{
    return {static_cast<int>(context_.Settings().PlayOrder), context_.Settings().Repeat};
}

void TMprisService::MoveToOrder(TPlayOrder wanted) const
{
    const TPlayOrder current = CurrentOrder();
    // The order is moved before the repeat state; for example, wanting {2, true} from {0, false}
    // fires PlayRandom and then PlayRepeat.
    if (wanted.order != current.order && wanted.order >= 0 && wanted.order <= 2)
        Trigger(kOrderActions[wanted.order]);
    if (wanted.repeat != current.repeat)
        Trigger("PlayRepeat");
}

bool TMprisService::HasRows() const
{
    return list_.RowCount() > 0;
}

bool TMprisService::Playing() const
{
    // Both must hold: a track chosen in the main window and the player running.
    return context_.Main().PlayingTrack() != nullptr && context_.Player().IsPlaying();
}

bool TMprisService::Paused() const
{
    return Playing() && context_.Player().IsPaused();
}

std::int64_t TMprisService::LengthMicroseconds() const
{
    TTrackInfo* track = context_.Main().PlayingTrack();
    // Without a track the length is 0, which also limits Seek and SetPosition.
    return track ? MicrosecondsOfFrames(track->GetLength()) : 0;
}

QString TMprisService::PlaybackStatus() const
{
    if (!Playing())
        return QStringLiteral("Stopped");
    return Paused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QString TMprisService::LoopStatus() const
{
    return QString::fromStdString(LoopStatusOf(CurrentOrder()));
}

void TMprisService::SetLoopStatus(const QString& status)
{
    // A status the mapping does not accept yields no order and leaves the settings as they are.
    if (const auto wanted = OrderForLoopStatus(status.toStdString(), CurrentOrder()))
        MoveToOrder(*wanted);
}

bool TMprisService::Shuffle() const
{
    return ShuffleOf(CurrentOrder());
}

void TMprisService::SetShuffle(bool shuffle)
{
    MoveToOrder(OrderForShuffle(shuffle, CurrentOrder()));
}

QVariantMap TMprisService::Metadata() const
{
    TTrackInfo* track = context_.Main().PlayingTrack();
    // Nothing playing gives an empty map, which ChangeableProperties still compares like any other
    // value.
    if (!track)
        return {};
    const auto text = [](const std::string& bytes) { return QString::fromStdString(bytes); };
    QVariantMap metadata;
    // SetPosition rebuilds this same path from the drive letter and track number to check that the
    // caller means the current track.
    metadata[QStringLiteral("mpris:trackid")] = QVariant::fromValue(
        QDBusObjectPath(QString::fromStdString(TrackObjectPath(track->DriveLetter, track->TrackNumber))));
    metadata[QStringLiteral("mpris:length")] = static_cast<qlonglong>(MicrosecondsOfFrames(track->GetLength()));
    metadata[QStringLiteral("xesam:title")] = text(track->Title);
    if (!track->AlbumTitle.empty())
        metadata[QStringLiteral("xesam:album")] = text(track->AlbumTitle);
    if (!track->Artist.empty())
        metadata[QStringLiteral("xesam:artist")] = QStringList{text(track->Artist)};
    if (track->TrackNumber != 100) // the whole disc has no track number
        metadata[QStringLiteral("xesam:trackNumber")] = static_cast<int>(track->TrackNumber);
    return metadata;
}

double TMprisService::Volume() const
{
    // The louder channel: a balance set in the window stays as it is.
    const TKsCdPlayer& player = context_.Player();
    return VolumeOfStep(std::min(player.GetLeftVolume(), player.GetRightVolume()));
}

void TMprisService::SetVolume(double volume)
{
    const auto step = StepOfVolume(volume);
    if (!step)
        return;
    const TKsCdPlayer& player = context_.Player();
    // A lower step is louder, so a positive delta means quieter; from step 3 to step 5 fires
    // EffectVolDown twice. A disabled action makes the volume fall short of the target.
    const int delta = *step - std::min(player.GetLeftVolume(), player.GetRightVolume());
    for (int i = 0; i < std::abs(delta); ++i)
        Trigger(delta > 0 ? "EffectVolDown" : "EffectVolUp");
}

qlonglong TMprisService::Position() const
{
    // The playing time is in milliseconds and the bus wants microseconds: 2500 ms is reported as
    // 2500000.
    return Playing() ? static_cast<qlonglong>(context_.Main().PlayingTime()) * 1000 : 0;
}

void TMprisService::Play()
{
    // Stopped and paused both go through PlayPlay; playing without a pause does nothing.
    if (!Playing() || Paused())
        Trigger("PlayPlay"); // starts, or resumes a pause
}

void TMprisService::Pause()
{
    if (Playing() && !Paused())
        Trigger("PlayPause");
}

void TMprisService::PlayPause()
{
    if (Playing() && !Paused())
        Trigger("PlayPause");
    else
        Trigger("PlayPlay");
}

void TMprisService::Stop()
{
    Trigger("PlayStop");
}

void TMprisService::Next()
{
    Trigger("PlayNext");
}

void TMprisService::Previous()
{
    Trigger("PlayPrev");
}

void TMprisService::Seek(qlonglong offset)
{
    if (!CanSeek())
        return;
    // A backward seek before the start clamps to 0: at 10 s with an offset of -15 s the target is
    // 0.
    const std::int64_t target = std::max<std::int64_t>(Position() + offset, 0);
    if (target > LengthMicroseconds())
        Trigger("PlayNext"); // past the end is the next track
    else
        context_.Main().SeekTo(HundredthsOfMicroseconds(target));
}

void TMprisService::SetPosition(const QDBusObjectPath& track, qlonglong position)
{
    const TTrackInfo* current = context_.Main().PlayingTrack();
    // CanSeek is tested first because it requires a playing track; only then is current
    // dereferenced.
    if (!CanSeek() || position < 0 || position > LengthMicroseconds() ||
        track.path().toStdString() != TrackObjectPath(current->DriveLetter, current->TrackNumber))
        return;
    context_.Main().SeekTo(HundredthsOfMicroseconds(position));
}

void TMprisService::Raise()
{
    Trigger("FileShow");
}

void TMprisService::Quit()
{
    Trigger("FileExit");
}

QVariantMap TMprisService::ChangeableProperties() const
{
    return {{QStringLiteral("PlaybackStatus"), PlaybackStatus()},
            {QStringLiteral("LoopStatus"), LoopStatus()},
            {QStringLiteral("Shuffle"), Shuffle()},
            {QStringLiteral("Metadata"), Metadata()},
            {QStringLiteral("Volume"), Volume()},
            {QStringLiteral("CanGoNext"), CanGoNext()},
            {QStringLiteral("CanGoPrevious"), CanGoPrevious()},
            {QStringLiteral("CanPlay"), CanPlay()},
            {QStringLiteral("CanPause"), CanPause()},
            {QStringLiteral("CanSeek"), CanSeek()}};
}

void TMprisService::ScheduleAnnounce()
{
    // Coalesced, and after every handler of the same action or signal has run.
    if (announceQueued_)
        return;
    // The flag keeps at most one queued announcement, however many actions and signals arrive
    // before the event loop runs it.
    announceQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        announceQueued_ = false;
        AnnounceChanges();
    });
}

void TMprisService::AnnounceChanges()
{
    const QVariantMap now = ChangeableProperties();
    QVariantMap changed;
    // Each key is compared on its own; a key missing from announced_ reads as an invalid variant
    // and so counts as changed.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (announced_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    // The new values are stored even when nothing differs, so the next comparison starts from the
    // current state.
    announced_ = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromUtf8(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // Arguments follow the standard properties signal: the interface, the changed values, and an
    // empty list of invalidated names.
    signal << QString::fromUtf8(kPlayerInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void TMprisService::FollowTime()
{
    // Ticks while nothing plays are ignored and leave the last tick in place.
    if (!Playing())
        return;
    const std::int64_t now = context_.Main().PlayingTime();
    // The position expected now is the last tick plus the wall-clock time since then. With a last
    // tick of 60000 ms and 1000 ms elapsed, a tick at 61000 is normal play, but a tick at 90000
    // differs by 29000 and emits Seeked(90000000).
    if (lastTickMs_ >= 0 && std::llabs(now - (lastTickMs_ + sinceTick_.elapsed())) > kJumpMs)
        emit Seeked(static_cast<qlonglong>(now) * 1000);
    lastTickMs_ = now;
    sinceTick_.restart();
}

TMprisRootAdaptor::TMprisRootAdaptor(TMprisService& service) : QDBusAbstractAdaptor(&service), service_(service) {}

TMprisPlayerAdaptor::TMprisPlayerAdaptor(TMprisService& service) : QDBusAbstractAdaptor(&service), service_(service) {}

} // namespace vantrel
