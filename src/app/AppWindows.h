// The program's windows other than the main window, each created once at start-up and
// kept until exit. The tool windows remember their place and whether they were shown;
// the dialogs open from the menus. Their controls come with their own features; here
// each has its caption and buttons from the language table.
#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/LangBinding.h"
#include "app/DriveIni.h"
#include "app/MainSettings.h"
#include "drive/TrackInfo.h"


namespace vantrel {

class TKsCdPlayer;
class TPlayListForm;
class TLyricsDisplayer;
class TLyricsSettingForm;
class TLyricsOptionForm;
class TQvpMainFrm;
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

// A tool window: a top-level window with a title from the language table.
class TToolWindow : public QWidget, public ILangWindow {
    Q_OBJECT
public:
    TToolWindow(std::string objectName, std::string section, std::string titleKey);
    void ApplyLanguage(const TLanguageTexts& texts) override { bindings_.Apply(*this, texts); }
    const TLangBindings& LanguageBindings() const override { return bindings_; }
    // Before it shows, the window makes what it left for its showing (PrepareToShow).
    void setVisible(bool visible) override;

protected:
    // Runs before each showing: what a window that stays hidden never needs (a table, a
    // picture, sizes measured in its fonts) is made here rather than at start-up.
    virtual void PrepareToShow() {}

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

// A settings dialog that edits values of the main window and its player: it reaches them
// through the main window once the windows are connected, lays its controls out above
// the buttons, and applies on OK (and on Apply where it has that button).
class TMainFormDialog : public TSettingsDialog {
public:
    using TSettingsDialog::TSettingsDialog;
    void SetMainForm(TQvpMainFrm& main) { main_ = &main; }

protected:
    // What OK and Apply do.
    virtual void Apply() {}
    void accept() override
    {
        Apply();
        QDialog::accept();
    }
    // The controls' layout, above the buttons.
    void SetBody(QLayout* body) { static_cast<QVBoxLayout*>(layout())->insertLayout(0, body); }
    // The narrowest the window may be, and wider when its texts need more.
    void SetDesignWidth(int width) { designWidth_ = width; }
    void showEvent(QShowEvent* event) override
    {
        if (designWidth_ > 0) {
            setMinimumWidth(0);
            setMinimumWidth(std::max(designWidth_, minimumSizeHint().width()));
        }
        TSettingsDialog::showEvent(event);
    }
    void AddApplyButton()
    {
        QAbstractButton* apply = buttons_->addButton(QDialogButtonBox::Apply);
        bindings_.Add("General", "ApplyBtn", [apply](const QString& t) { apply->setText(t); });
        connect(apply, &QAbstractButton::clicked, this, [this] { Apply(); });
    }
    // The widget, named, with its caption from the language table (a group's with a blank
    // on either side).
    template <class W> W* Named(W* widget, const char* name, const char* section = nullptr, const char* key = nullptr)
    {
        widget->setObjectName(QString::fromUtf8(name));
        if constexpr (std::is_base_of_v<QGroupBox, W>) {
            if (key)
                bindings_.Add(section, key, [widget](const QString& t) { widget->setTitle(QLatin1Char(' ') + t + QLatin1Char(' ')); });
        } else if constexpr (requires { widget->setText(QString()); }) {
            if (key)
                bindings_.Add(section, key, [widget](const QString& t) { widget->setText(t); });
        }
        return widget;
    }

    TQvpMainFrm* main_ = nullptr;

private:
    int designWidth_ = 0;
};


// A window held from the first time it is asked for. Most dialogs are never opened in a
// session, and making every one of them at start-up took longer than the rest of showing
// the main window; the tool windows that follow the play are made at once.
template <class T> class TOnDemand {
public:
    // make builds the window; ready then gives it what the windows made earlier were given.
    void SetMaker(std::function<std::unique_ptr<T>()> make, std::function<void(QWidget&)> ready)
    {
        make_ = std::move(make);
        ready_ = std::move(ready);
    }
    T* get() const
    {
        if (!window_ && make_) {
            window_ = make_();
            ready_(*window_);
        }
        return window_.get();
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    // The window if it was made, else null.
    T* IfMade() const { return window_.get(); }

private:
    std::function<std::unique_ptr<T>()> make_;
    std::function<void(QWidget&)> ready_;
    mutable std::unique_ptr<T> window_;
};

// Every window but the main one, in the order they are created.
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
    // The windows that edit the main window's values reach it from now on, and windows
    // made later take its language.
    void SetMainForm(TQvpMainFrm& main);
    // Hands the windows that need them the main window's settings, folders and actions.
    void Attach(TQvpMainFrm& main, TDriveExtrasTable& extras);
    // The windows made so far, in the order a language change reaches them (after the
    // main window).
    std::vector<ILangWindow*> InLanguageOrder() const;
    // The windows made so far.
    std::vector<QWidget*> All() const;

    // Places from the settings (also for windows made later), and back from the windows
    // made; the places of the others stay as the settings have them.
    void Place(const TMainSettings& s);
    void TakePlaces(TMainSettings& s) const;
    // The five tool windows shown or hidden as the settings say, and back.
    void Show(const TMainSettings& s);
    void TakeShown(TMainSettings& s) const;

private:
    // What a window made after start-up is given: language, main window and place.
    void Ready(QWidget& window);

    TQvpMainFrm* main_ = nullptr;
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
