// The program's windows other than the main window: the tool windows that follow the play
// are made at start-up, the others the first time they are opened, and all are kept until
// exit. The tool windows remember their place and whether they were shown; the dialogs
// open from the menus.
#pragma once

#include <QWidget>

#include <memory>
#include <variant>
#include <vector>

#include "app/DriveIni.h"
#include "app/MainSettings.h"
#include "app/WindowBase.h"

namespace vantrel {

class TKsCdPlayer;
class TPlayListForm;
class TLyricsDisplayer;
class TLyricsSettingForm;
class TLyricsOptionForm;
class TEditForm;
class TGeneralSettingForm;
class TAboutBox;
class TCddbIdForm;
class TPanelSettingForm;
class TNormSettingForm;
class TDatabaseSettingDlg;
class TCdgDisplay;
class TEqForm;
class TSpeedDlg;
class TPlayMethodForm;
class TOutputDlg;

// Where the settings keep a window's place: its corner, or its corner and size.
using TWindowPlace = std::variant<std::monostate, TWindowPos TMainSettings::*, TWindowRect TMainSettings::*>;

// One window in the table every place that goes through the windows iterates.
struct TWindowRow {
    const TOnDemandWindow* window;
    TWindowPlace place;         // none for a window whose place is not kept
    bool TMainSettings::*shown; // the tool windows' "shown at exit" flag, else null
    const char* action;         // the menu action that shows or hides it, else null
    bool atStart;               // made at start-up rather than on first use
};

// Every window but the main one.
struct TAppWindows {
    TOnDemand<TPlayListForm> PlayListForm;
    TOnDemand<TLyricsDisplayer> LyricsForm;
    TOnDemand<TEqForm> EqForm;
    TOnDemand<TSpeedDlg> SpeedDlg;
    TOnDemand<TCdgDisplay> CdgForm;
    TOnDemand<TEditForm> EditForm;
    TOnDemand<TLyricsSettingForm> LyrSetDlg;
    TOnDemand<TLyricsOptionForm> LyrDesignDlg;
    TOnDemand<TGeneralSettingForm> GenSetDlg;
    TOnDemand<TAboutBox> AboutDlg;
    TOnDemand<TCddbIdForm> DiscIdDlg;
    TOnDemand<TPanelSettingForm> DesignDlg;
    TOnDemand<TPlayMethodForm> PlaySetDlg;
    TOnDemand<TNormSettingForm> NormSetDlg;
    TOnDemand<TDatabaseSettingDlg> CddbSetDlg;
    TOnDemand<TOutputDlg> OutSetDlg;

    TAppWindows();
    ~TAppWindows(); // where every window's type is complete

    TAppWindows(const TAppWindows&) = delete;
    TAppWindows& operator=(const TAppWindows&) = delete;

    // Makes the tool windows in the order of start-up; the dialogs wait for their first use.
    void Create(TKsCdPlayer& player);
    // Makes every window not made yet, for a caller that goes through all of them.
    void MakeAll();
    // Hands every window made and to be made the application's context (settings, folders,
    // player, controller, actions) and the drives' spin-up values; windows made later take
    // the context's language.
    void Connect(TAppContext& context, TDriveExtrasTable& extras);
    // The windows, in the order a language change reaches them (after the main window).
    const std::vector<TWindowRow>& Rows() const { return rows_; }
    // The windows made so far, in the order of the rows.
    std::vector<ILangWindow*> InLanguageOrder() const;
    std::vector<QWidget*> All() const;
    // The tool windows (those with a shown flag) made so far.
    std::vector<QWidget*> ToolWindows() const;

    // Places from the settings (also for windows made later), and back from the windows
    // made; the places of the others stay as the settings have them.
    void Place(const TMainSettings& s);
    void TakePlaces(TMainSettings& s) const;
    // The five tool windows shown or hidden as the settings say, and back.
    void Show(const TMainSettings& s);
    void TakeShown(TMainSettings& s) const;

private:
    // What a window made after start-up is given: language, context and place.
    template <class T> void Ready(T& window);
    // The context for one window, as its kind takes it.
    template <class T> void GiveContextTo(T& window);

    std::vector<TWindowRow> rows_;
    TAppContext* context_ = nullptr;
    TDriveExtrasTable* extras_ = nullptr;
    const TMainSettings* places_ = nullptr;
};

} // namespace vantrel

// The dialogs with their own classes, complete wherever the windows are used.
#include "app/AboutBox.h"
#include "app/CddbIdForm.h"
#include "app/DatabaseSettingDlg.h"
#include "app/EditForm.h"
#include "app/GeneralSettingForm.h"
#include "app/NormSettingForm.h"
#include "app/PanelSettingForm.h"
#include "app/EqForm.h"
#include "app/OutputDlg.h"
#include "app/PlayMethodForm.h"
#include "app/SpeedDlg.h"
