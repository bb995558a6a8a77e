// Desktop media control on the session bus: the main window as an MPRIS 2 player, so
// media keys, the panel's sound menu and tools like playerctl can drive it. Every call
// triggers the main window's own actions (the buttons' and menus' path into the player);
// properties are read from the player and the main window's settings, and changes are
// announced from the main window's track, time and play-state signals. Where no session
// bus can be reached nothing is registered and nothing is said. User-interface thread only.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <memory>

#include "app/MprisMapping.h"

namespace vantrel {

class TPlayListForm;
class TAppContext;

class TMprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.vantrel";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    // Registers on the session bus: the plain name for the first copy of the program (it
    // holds the single-instance lock), the name with ".instance<pid>" for another permitted
    // copy or when the plain name is taken. Nothing (and no message) without a session bus.
    static std::unique_ptr<TMprisService> Create(TAppContext& context, const TPlayListForm& list, bool firstInstance);
    ~TMprisService() override;

    const QString& BusName() const { return busName_; }

    // org.mpris.MediaPlayer2.Player, as the adaptor offers it.
    QString PlaybackStatus() const;
    QString LoopStatus() const;
    void SetLoopStatus(const QString& status);
    bool Shuffle() const;
    void SetShuffle(bool shuffle);
    QVariantMap Metadata() const;
    double Volume() const;
    void SetVolume(double volume);
    qlonglong Position() const;
    bool CanGoNext() const { return HasRows(); }
    bool CanGoPrevious() const { return HasRows(); }
    bool CanPlay() const { return HasRows(); }
    bool CanPause() const { return Playing(); }
    bool CanSeek() const { return Playing(); }

    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void Raise();
    void Quit();

signals:
    void Seeked(qlonglong position);

private:
    TMprisService(TAppContext& context, const TPlayListForm& list);
    void Trigger(const char* actionKey) const;
    TPlayOrder CurrentOrder() const;
    void MoveToOrder(TPlayOrder wanted) const;
    bool HasRows() const;
    bool Playing() const;
    bool Paused() const;
    std::int64_t LengthMicroseconds() const;
    // The properties that may change, as the bus names them.
    QVariantMap ChangeableProperties() const;
    // Sends PropertiesChanged for what differs from the last announcement.
    void AnnounceChanges();
    void ScheduleAnnounce();
    void FollowTime();

    TAppContext& context_;
    const TPlayListForm& list_;
    QString busName_;
    QVariantMap announced_;
    bool announceQueued_ = false;
    // Seek detection: the position at the last time tick and the wall clock since then.
    std::int64_t lastTickMs_ = -1;
    QElapsedTimer sinceTick_;
};

// org.mpris.MediaPlayer2: the application itself.
class TMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    explicit TMprisRootAdaptor(TMprisService& service);
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Vantrel CD Player"); }
    QString DesktopEntry() const { return QStringLiteral("vantrel"); }
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public slots:
    void Raise() { service_.Raise(); }
    void Quit() { service_.Quit(); }

private:
    TMprisService& service_;
};

// org.mpris.MediaPlayer2.Player: play control and what plays.
class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    explicit TMprisPlayerAdaptor(TMprisService& service);
    QString PlaybackStatus() const { return service_.PlaybackStatus(); }
    QString LoopStatus() const { return service_.LoopStatus(); }
    void SetLoopStatus(const QString& status) { service_.SetLoopStatus(status); }
    // Play runs at its own speed (the speed window's business): the rate is always 1.
    double Rate() const { return 1.0; }
    void SetRate(double) {}
    bool Shuffle() const { return service_.Shuffle(); }
    void SetShuffle(bool shuffle) { service_.SetShuffle(shuffle); }
    QVariantMap Metadata() const { return service_.Metadata(); }
    double Volume() const { return service_.Volume(); }
    void SetVolume(double volume) { service_.SetVolume(volume); }
    qlonglong Position() const { return service_.Position(); }
    bool CanGoNext() const { return service_.CanGoNext(); }
    bool CanGoPrevious() const { return service_.CanGoPrevious(); }
    bool CanPlay() const { return service_.CanPlay(); }
    bool CanPause() const { return service_.CanPause(); }
    bool CanSeek() const { return service_.CanSeek(); }
    bool CanControl() const { return true; }

public slots:
    void Play() { service_.Play(); }
    void Pause() { service_.Pause(); }
    void PlayPause() { service_.PlayPause(); }
    void Stop() { service_.Stop(); }
    void Next() { service_.Next(); }
    void Previous() { service_.Previous(); }
    void Seek(qlonglong Offset) { service_.Seek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) { service_.SetPosition(TrackId, Position); }
    // No URI scheme is supported: a disc plays from its drive.
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong Position);

private:
    TMprisService& service_;
};

} // namespace vantrel
