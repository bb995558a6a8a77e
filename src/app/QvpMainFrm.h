// The main window: owns the player component and the settings, builds the menus and the
// tool bar from one list of actions whose texts come from the language table, restores
// every window at start-up (part of it at the first idle moment) and writes both settings
// files when it closes. User-interface thread only.
#pragma once

#include <QMainWindow>

#include <ctime>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "app/AppPaths.h"
#include "app/AppWindows.h"
#include "app/DriveIni.h"
#include "app/LangBinding.h"
#include "app/LanguageTexts.h"
#include "app/MainSettings.h"
#include "app/StartupArgs.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSlider;
class QSystemTrayIcon;

namespace vantrel {

namespace cli {
class DriveSession;
}
class TKsCdPlayer;
class TDisplayPanel;
class TTrackInfo;

class TQvpMainFrm : public QMainWindow, public ILangWindow {
    Q_OBJECT
public:
    TQvpMainFrm(const TAppPaths& paths, cli::DriveSession& session, TStartupArgs args);
    ~TQvpMainFrm() override;

    // The other windows, once the application has created them.
    void SetWindows(TAppWindows* windows)
    {
        windows_ = windows;
        if (windows_)
            windows_->Attach(*this, extras_);
    }

    void ApplyLanguage(const TLanguageTexts& texts) override;
    const TLangBindings& LanguageBindings() const override { return bindings_; }
    // Loads the language file (empty: the built-in English) and applies it to every window.
    void ChangeLanguage(const std::string& path);

    // Runs once, at the first idle moment after every window exists.
    void DeferredStartup();
    bool StartupDone() const { return startupDone_; }

    TKsCdPlayer& Player() { return *player_; }
    const TMainSettings& Settings() const { return settings_; }
    const TAppPaths& Paths() const { return paths_; }
    const TLanguageTexts& Texts() const { return texts_; }
    QAction* Action(const std::string& key) const;
    QMenu* LanguageMenu() const { return langMenu_; }
    TDisplayPanel& Panel() const { return *panel_; }

signals:
    // A row of the track list has started to play.
    void TrackStarted(vantrel::TTrackInfo* row);
    // The play position within the playing track, in hundredths of a second.
    void PlayTimeChanged(int hundredths);
    // Play started, paused, resumed or stopped: the player tells which.
    void PlayStateChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ReadSettings();
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildPanel();
    void ApplyPanelSettings();
    void BuildLanguageMenu();
    void BuildDriveMenu();
    QAction* MakeAction(const std::string& key, const std::string& hintKey = {}, bool checkable = false);
    void CheckEffects();
    void ToggleWindow(QWidget* window);
    void FormClose();
    void SaveSettings();
    // Playing from the track list's rows.
    void PlayClicked();
    void StopClicked();
    bool StartRow(int index);
    void ShowTrack(const TTrackInfo* row);
    void ShowTime(std::int32_t hundredths);
    void PlayEnded();
    int NextRow(int current);

    TAppPaths paths_;
    std::string imageLetter_; // the emulated drive of --image
    TStartupArgs args_;
    TMainSettings settings_;
    TLanguageTexts texts_;
    std::unique_ptr<TKsCdPlayer> player_;
    TDriveExtrasTable extras_;
    TAppWindows* windows_ = nullptr;
    TLangBindings bindings_;
    std::map<std::string, QAction*> actions_;
    QActionGroup* orderGroup_ = nullptr;
    QActionGroup* stereoGroup_ = nullptr;
    QActionGroup* speedGroup_ = nullptr;
    QMenu* langMenu_ = nullptr;
    QMenu* driveMenu_ = nullptr;
    QMenu* trackMenu_ = nullptr;
    TDisplayPanel* panel_ = nullptr;
    QSlider* seekBar_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    std::vector<int> roundPlayed_; // rows played in this random round
    std::mt19937 random_{static_cast<std::mt19937::result_type>(std::time(nullptr))};
    bool seekDragging_ = false;
    bool startupDone_ = false;
    bool closed_ = false;
};

} // namespace vantrel
