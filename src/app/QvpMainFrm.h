// The main window: owns the player component and the settings, builds the menus and the
// tool bar from one list of actions whose texts come from the language table, restores
// the windows at start-up (the tool windows then, the dialogs when first opened) and writes
// both settings files when it closes. User-interface thread only.
#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <ctime>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/DriveIni.h"
#include "app/LangBinding.h"
#include "app/LanguageTexts.h"
#include "app/MainSettings.h"
#include "app/PlayOrder.h"
#include "app/StartupArgs.h"
#include "session/PlaybackController.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSlider;
class QSystemTrayIcon;
class QTimer;
class QToolBar;

namespace vantrel {

class DriveSession;
class TKsCdPlayer;
class TDisplayPanel;
class TVolumePanel;
class TTrackInfo;

class TAppWindows;

class TQvpMainFrm : public QMainWindow, public ILangWindow, public IMainWindowParts, private IPlaybackView {
    Q_OBJECT
public:
    TQvpMainFrm(const TAppPaths& paths, DriveSession& session, TStartupArgs args);
    ~TQvpMainFrm() override;

    // The other windows, once the application has created them.
    void SetWindows(TAppWindows* windows);

    void ApplyLanguage(const TLanguageTexts& texts) override;
    const TLangBindings& LanguageBindings() const override { return bindings_; }
    // Loads the language file (empty: the built-in English) and applies it to every window.
    void ChangeLanguage(const std::string& path);
    // The loaded language's texts into this window and every other one made.
    void ApplyLanguageEverywhere();

    // Runs once, at the first idle moment after the start-up windows exist.
    void DeferredStartup();
    bool StartupDone() const { return startupDone_; }

    TKsCdPlayer& Player() { return *player_; }
    // What the other windows and the desktop bus work with.
    TAppContext& Context() { return *context_; }
    // The play of the track list, which the play menu, the tray and the desktop bus drive.
    TPlaybackController& Controller() { return *controller_; }
    const TMainSettings& Settings() const { return settings_; }
    // The settings as windows that edit them (the lyrics window and dialogs) change them.
    TMainSettings& EditSettings() { return settings_; }
    const TAppPaths& Paths() const { return paths_; }
    const TLanguageTexts& Texts() const override { return texts_; }
    QAction* Action(const std::string& key) const override;
    QMenu* LanguageMenu() const { return langMenu_; }
    TDisplayPanel& Panel() const { return *panel_; }
    int CurrentRow() const;
    // Puts a disc image into the emulated drive (a disc change follows); says why not.
    bool OpenImage(const std::string& image);
    bool Playing() const;
    const QString& LastError() const { return lastError_; }

    // At start-up: the window shown, or with "AtRun" kept in the tray where there is one
    // (its menu then offers Show, on F4).
    void ShowAtStart(bool inTray);
    // The tray icon (QvpTray.cpp): shown or not, its tip, and what its clicks do.
    bool TrayShown() const { return tray_ && tray_->isVisible(); }
    QString TrayTip() const;
    void TrayActivated(int reason); // a QSystemTrayIcon::ActivationReason
    QMenu* TrayMenu() const { return trayMenu_; }
    TVolumePanel& VolumePanel() const { return *volPanel_; }
    // The text a tip of the tray icon shows: at most 63 characters.
    static QString CutTip(const QString& text);
    // Moves play within the current track as the seek bar does; hundredths of a second.
    // A position in the playing track (see PlayingTrack), in hundredths of a second.
    void SeekTo(std::int32_t hundredths) override;
    // The list row whose sound is playing: the player's track, or in a play of rows joined
    // on the disc the row whose part is playing. Null without a track.
    TTrackInfo* PlayingTrack() const override;
    // The play position within PlayingTrack, in milliseconds.
    std::int32_t PlayingTime() const override;

    // For the settings dialogs: the settings they edit (written at exit), where the
    // program lives, and the parts of the window their values change.
    void RedrawPanel() override { ApplyPanelSettings(); }
    // The three configurable tool buttons from "Btn1" .. "Btn3".
    void AssignToolButtons() override;
    // Topmost or not, without moving or sizing.
    void SetStayOnTop(bool on) override;
    // The tray icon shown when "Always" asks for it or the window is hidden.
    void AdjustTray() override;
    void RaiseMainWindow() override { raise(); }
    void AddAction(QAction* action) override { addAction(action); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ReadSettings();
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildPanel();
    void ApplyPanelSettings();
    void BuildLanguageMenu();
    QAction* MakeAction(const std::string& key, const std::string& hintKey = {}, bool checkable = false);
    void CheckEffects();
    // The menu actions that show and hide the other windows.
    void ConnectWindowActions();
    void ToggleWindow(QWidget* window);
    void FormClose();
    void SaveSettings();
    // The controller's view (QvpPlayback.cpp).
    void ConnectPlayer();
    int SelectedRow() const override;
    void SelectRow(int row) override;
    void ShowTrack(TTrackInfo& row) override;
    void RowStarted(TTrackInfo& row) override;
    void TimeChanged(std::int32_t ms) override;
    void DisplayCleared() override;
    void Stopped() override;
    void StateChanged() override;
    void ReadFailed(const TTrackInfo& row, bool goesOn) override;
    void OutputFailed(const TTrackInfo& row, const std::string& why) override;
    void DriveLoaded(const std::string& drive, bool loaded) override;
    void ClearPlayDisplay();
    void EnablePlayActions(bool playing);
    void ShowPlayState();
    void RebuildDriveAndTrackMenus();
    void ArrangeVolumePanel();
    void BuildTray();
    void AddTrayIcon();
    void RemoveTrayIcon();
    void UpdateTrayTip();
    void TrayClick();
    void FileHideExecute();
    void FileShowExecute();
    void BuildShortcuts();
    void ApplySizeLimits();

    TAppPaths paths_;
    std::string imageLetter_; // the emulated drive of --image
    TStartupArgs args_;
    TMainSettings settings_;
    TLanguageTexts texts_;
    DriveSession* session_ = nullptr;
    std::unique_ptr<TKsCdPlayer> player_;
    std::unique_ptr<TPlaybackController> controller_;
    std::unique_ptr<TAppContext> context_;
    TAppWindows* windows_ = nullptr;
    TLangBindings bindings_;
    std::map<std::string, QAction*> actions_;
    QActionGroup* orderGroup_ = nullptr;
    QActionGroup* stereoGroup_ = nullptr;
    QActionGroup* speedGroup_ = nullptr;
    QMenu* langMenu_ = nullptr;
    QMenu* driveMenu_ = nullptr;
    QMenu* trackMenu_ = nullptr;
    QMenu* ejectMenu_ = nullptr;
    TDisplayPanel* panel_ = nullptr;
    QSlider* seekBar_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QMenu* trayDriveMenu_ = nullptr;
    QMenu* trayTrackMenu_ = nullptr;
    QTimer* trayTimer_ = nullptr;
    QTimer* trayClickTimer_ = nullptr;
    TVolumePanel* volPanel_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QString totalTimeText_ = QStringLiteral("00:00");
    int shownSecond_ = -1;
    QString lastError_; // the read error the panel shows, if any
    std::vector<QAction*> toolButtons_; // the three configurable ones
    bool seekDragging_ = false;
    bool startupDone_ = false;
    bool closed_ = false;
};

} // namespace vantrel
