// What every window and dialog works with, handed to them instead of the main window: the
// settings, the folders, the language's texts, the player and its playback controller, the
// menu actions, and the few parts of the main window that dialogs change. Its signals
// follow the play for the windows that show it.
#pragma once

#include <QObject>

#include <cstdint>
#include <string>

class QAction;

namespace vantrel {

struct TAppPaths;
struct TMainSettings;
class TKsCdPlayer;
class TLanguageTexts;
class TPlaybackController;
class TTrackInfo;

// The main window's side of the context.
class IMainWindowParts {
public:
    virtual QAction* Action(const std::string& key) const = 0;
    virtual const TLanguageTexts& Texts() const = 0;
    // The panel drawn anew from the settings; the three configurable tool buttons.
    virtual void RedrawPanel() = 0;
    virtual void AssignToolButtons() = 0;
    virtual void SetStayOnTop(bool on) = 0;
    // The tray icon shown when the settings or a hidden window ask for it.
    virtual void AdjustTray() = 0;
    virtual void RaiseMainWindow() = 0;
    // An action whose shortcut works in the main window too.
    virtual void AddAction(QAction* action) = 0;
    // The list row whose sound is playing (null without one), the position within it in
    // milliseconds, and a move within it in hundredths of a second.
    virtual TTrackInfo* PlayingTrack() const = 0;
    virtual std::int32_t PlayingTime() const = 0;
    virtual void SeekTo(std::int32_t hundredths) = 0;

protected:
    ~IMainWindowParts() = default;
};

class TAppContext : public QObject {
    Q_OBJECT
public:
    TAppContext(TMainSettings& settings, const TAppPaths& paths, TKsCdPlayer& player, TPlaybackController& controller,
                IMainWindowParts& main)
        : settings_(settings), paths_(paths), player_(player), controller_(controller), main_(main)
    {
    }

    const TMainSettings& Settings() const { return settings_; }
    // The settings as the windows that edit them change them (written at exit).
    TMainSettings& EditSettings() { return settings_; }
    const TAppPaths& Paths() const { return paths_; }
    TKsCdPlayer& Player() const { return player_; }
    TPlaybackController& Controller() const { return controller_; }
    QAction* Action(const std::string& key) const { return main_.Action(key); }
    const TLanguageTexts& Texts() const { return main_.Texts(); }
    IMainWindowParts& Main() const { return main_; }

signals:
    // A row of the track list has started to play.
    void TrackStarted(vantrel::TTrackInfo* row);
    // The play position within the playing track, in hundredths of a second.
    void PlayTimeChanged(int hundredths);
    // Play started, paused, resumed or stopped: the player tells which.
    void PlayStateChanged();
    // A track ended or playback stopped: the CD+G and lyrics windows clear their pictures.
    void PlayDisplayCleared();

private:
    TMainSettings& settings_;
    const TAppPaths& paths_;
    TKsCdPlayer& player_;
    TPlaybackController& controller_;
    IMainWindowParts& main_;
};

} // namespace vantrel
