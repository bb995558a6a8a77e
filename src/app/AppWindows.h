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
#include "app/MainSettings.h"
#include "drive/TrackInfo.h"

class QDialogButtonBox;

namespace vantrel {

class TKsCdPlayer;
class TPlayListForm;
class TLyricsDisplayer;
class TLyricsSettingForm;
class TLyricsOptionForm;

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

class TAboutDlg : public TSettingsDialog {
    Q_OBJECT
public:
    TAboutDlg();
};

// Every window but the main one, in the order they are created.
struct TAppWindows {
    std::unique_ptr<TPlayListForm> PlayListForm;
    std::unique_ptr<TLyricsDisplayer> LyricsForm;
    std::unique_ptr<TToolWindow> EqForm, SpeedDlg, CdgForm;
    std::unique_ptr<TSettingsDialog> EditForm;
    std::unique_ptr<TLyricsSettingForm> LyrSetDlg;
    std::unique_ptr<TLyricsOptionForm> LyrDesignDlg;
    std::unique_ptr<TSettingsDialog> GenSetDlg;
    std::unique_ptr<TAboutDlg> AboutDlg;
    std::unique_ptr<TSettingsDialog> DiscIdDlg, DesignDlg, PlaySetDlg, NormSetDlg, CddbSetDlg, OutSetDlg;

    TAppWindows();
    ~TAppWindows(); // where every window's type is complete

    // Creates them in the order of start-up.
    void Create(TKsCdPlayer& player);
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
