// The program's windows other than the main window, each created once at start-up and
// kept until exit. The tool windows remember their place and whether they were shown;
// the dialogs open from the menus. Their controls come with their own features; here
// each has its caption and buttons from the language table.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/LangBinding.h"
#include "app/DriveIni.h"
#include "app/MainSettings.h"
#include "drive/TrackInfo.h"

class QDialogButtonBox;

namespace vantrel {

class TKsCdPlayer;
class TQvpMainFrm;
class TEqForm;
class TSpeedDlg;
class TPlayMethodForm;
class TOutputDlg;

// A tool window: a top-level window with a title from the language table.
class TToolWindow : public QWidget, public ILangWindow {
    Q_OBJECT
public:
    TToolWindow(std::string objectName, std::string section, std::string titleKey);
    void ApplyLanguage(const TLanguageTexts& texts) override { bindings_.Apply(*this, texts); }
    const TLangBindings& LanguageBindings() const override { return bindings_; }

protected:
    TLangBindings bindings_;
};

// A settings dialog: a title from the language table and the OK and Cancel buttons.
class TSettingsDialog : public QDialog, public ILangWindow {
    Q_OBJECT
public:
    // okOnly: a dialog that only informs has no Cancel.
    TSettingsDialog(std::string objectName, std::string section, std::string titleKey, bool okOnly = false);
    void ApplyLanguage(const TLanguageTexts& texts) override { bindings_.Apply(*this, texts); }
    const TLangBindings& LanguageBindings() const override { return bindings_; }

protected:
    TLangBindings bindings_;
    QDialogButtonBox* buttons_ = nullptr;
};

// The track list: the audio tracks of the discs loaded from drives, in list order. The
// rows keep their addresses while the list lives: the player refers to the one it plays.
class TPlayListForm : public TToolWindow {
    Q_OBJECT
public:
    explicit TPlayListForm(TKsCdPlayer& player);
    // Reads the table of contents of the disc in the drive and adds a row per audio
    // track; false when there is no disc (or the drive is already loaded).
    bool AddDrive(const std::string& letter);
    const std::vector<std::string>& LoadedDrives() const { return loaded_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    TTrackInfo* Row(int index) const;
    // The row's index, or -1.
    int IndexOf(const TTrackInfo* row) const;

private:
    TKsCdPlayer& player_;
    std::vector<std::string> loaded_;
    std::vector<std::unique_ptr<TTrackInfo>> rows_;
};

class TAboutDlg : public TSettingsDialog {
    Q_OBJECT
public:
    TAboutDlg();
};

// Every window but the main one, in the order they are created.
struct TAppWindows {
    std::unique_ptr<TPlayListForm> PlayListForm;
    std::unique_ptr<TToolWindow> LyricsForm;
    std::unique_ptr<TEqForm> EqForm;
    std::unique_ptr<TSpeedDlg> SpeedDlg;
    std::unique_ptr<TToolWindow> CdgForm;
    std::unique_ptr<TSettingsDialog> EditForm, LyrSetDlg, LyrDesignDlg, GenSetDlg;
    std::unique_ptr<TAboutDlg> AboutDlg;
    std::unique_ptr<TSettingsDialog> DiscIdDlg, DesignDlg;
    std::unique_ptr<TPlayMethodForm> PlaySetDlg;
    std::unique_ptr<TSettingsDialog> NormSetDlg, CddbSetDlg;
    std::unique_ptr<TOutputDlg> OutSetDlg;

    TAppWindows();
    ~TAppWindows();

    // Creates them in the order of start-up.
    void Create(TKsCdPlayer& player);
    // Hands the windows that need them the main window's settings, folders and actions.
    void Attach(TQvpMainFrm& main, TDriveExtrasTable& extras);
    // In the order a language change reaches them (after the main window).
    std::vector<ILangWindow*> InLanguageOrder() const;
    std::vector<QWidget*> All() const;

    // Places from the settings, and back.
    void Place(const TMainSettings& s);
    void TakePlaces(TMainSettings& s) const;
    // The five tool windows shown or hidden as the settings say, and back.
    void Show(const TMainSettings& s);
    void TakeShown(TMainSettings& s) const;
};

} // namespace vantrel

// The windows with classes of their own, complete for everyone who uses TAppWindows.
#include "app/EqForm.h"
#include "app/OutputDlg.h"
#include "app/PlayMethodForm.h"
#include "app/SpeedDlg.h"
