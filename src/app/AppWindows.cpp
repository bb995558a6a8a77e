#include "app/AppWindows.h"
#include "app/PlayListForm.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "app/LyricsDisplayer.h"
#include "app/LyricsOptionForm.h"
#include "app/LyricsSettingForm.h"
#include "app/CdgDisplay.h"
#include "app/EqForm.h"
#include "app/EqPreset.h"
#include "app/OutputDlg.h"
#include "app/PlayMethodForm.h"
#include "app/SpeedDlg.h"
#include "drive/CdToc.h"
#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"
#include "app/QvpMainFrm.h"

namespace vantrel {

TToolWindow::TToolWindow(std::string objectName, std::string section, std::string titleKey) : QWidget(nullptr)
{
    setObjectName(QString::fromStdString(objectName));
    if (!titleKey.empty())
        bindings_.Add(section, titleKey, [this](const QString& text) { setWindowTitle(text); });
}

void TToolWindow::setVisible(bool visible)
{
    if (visible)
        PrepareToShow();
    QWidget::setVisible(visible);
}

TSettingsDialog::TSettingsDialog(std::string objectName, std::string section, std::string titleKey, bool okOnly)
    : QDialog(nullptr)
{
    setObjectName(QString::fromStdString(objectName));
    bindings_.Add(section, titleKey, [this](const QString& text) { setWindowTitle(text); });
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    buttons_ = new QDialogButtonBox(okOnly ? QDialogButtonBox::Ok : QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bindings_.Add("General", "OKBtn", [this](const QString& t) { buttons_->button(QDialogButtonBox::Ok)->setText(t); });
    if (!okOnly)
        bindings_.Add("General", "CancelBtn",
                      [this](const QString& t) { buttons_->button(QDialogButtonBox::Cancel)->setText(t); });
}


TAppWindows::TAppWindows() = default;

namespace {

template <class... W> void MakeNow(const W&... windows)
{
    (windows.get(), ...);
}

} // namespace
TAppWindows::~TAppWindows() = default;


void TAppWindows::Create(TKsCdPlayer& player)
{
    const auto ready = [this](QWidget& w) { Ready(w); };
    // What the dialogs that edit the main window's values need of it, once it is known.
    const auto withMain = [this](auto window) {
        if (main_)
            window->SetMainForm(*main_);
        return window;
    };
    PlayListForm.SetMaker([&player] { return std::make_unique<TPlayListForm>(player); }, ready);
    LyricsForm.SetMaker([&player] { return std::make_unique<TLyricsDisplayer>(player); }, ready);
    // The windows that drive the player through the main window's settings, once it is known.
    const auto attached = [this](auto window) {
        if (main_)
            window->Attach(*main_);
        return window;
    };
    EqForm.SetMaker([&player, attached] { return attached(std::make_unique<TEqForm>(player)); }, ready);
    SpeedDlg.SetMaker([&player, attached] { return attached(std::make_unique<TSpeedDlg>(player)); }, ready);
    CdgForm.SetMaker([&player] { return std::make_unique<TCdgDisplay>(player); }, ready);
    EditForm.SetMaker([&player, withMain] { return withMain(std::make_unique<TEditForm>(player)); }, ready);
    LyrSetDlg.SetMaker([this] { return std::make_unique<TLyricsSettingForm>(*LyricsForm); }, ready);
    LyrDesignDlg.SetMaker([this] { return std::make_unique<TLyricsOptionForm>(*LyricsForm); }, ready);
    GenSetDlg.SetMaker(
        [this, withMain] {
            auto dialog = withMain(std::make_unique<TGeneralSettingForm>());
            dialog->OnOutputFormat = [this] { OutSetDlg->exec(); };
            return dialog;
        },
        ready);
    AboutDlg.SetMaker([withMain] { return withMain(std::make_unique<TAboutBox>()); }, ready);
    DiscIdDlg.SetMaker([&player, withMain] { return withMain(std::make_unique<TCddbIdForm>(player)); }, ready);
    DesignDlg.SetMaker([withMain] { return withMain(std::make_unique<TPanelSettingForm>()); }, ready);
    PlaySetDlg.SetMaker(
        [this, &player] {
            auto dialog = std::make_unique<TPlayMethodForm>(player);
            if (main_ && extras_)
                dialog->Attach(*main_, *extras_, *OutSetDlg);
            return dialog;
        },
        ready);
    NormSetDlg.SetMaker([withMain] { return withMain(std::make_unique<TNormSettingForm>()); }, ready);
    CddbSetDlg.SetMaker([withMain] { return withMain(std::make_unique<TDatabaseSettingDlg>()); }, ready);
    OutSetDlg.SetMaker([] { return std::make_unique<TOutputDlg>(); }, ready);

    // The track list and the windows that follow the play are there from the start; the
    // equalizer and speed windows, like the dialogs, when first opened or shown.
    MakeNow(PlayListForm, LyricsForm, CdgForm);
}

void TAppWindows::MakeAll()
{
    MakeNow(EditForm, LyrSetDlg, LyrDesignDlg, GenSetDlg, AboutDlg, DiscIdDlg, DesignDlg, PlaySetDlg, NormSetDlg,
            CddbSetDlg, OutSetDlg);
}

void TAppWindows::Attach(TQvpMainFrm& main, TDriveExtrasTable& extras)
{
    extras_ = &extras;
    main_ = &main;
    if (TEqForm* eq = EqForm.IfMade())
        eq->Attach(main);
    else
        ApplyStartEqualizer(main.Player(), main.Settings().EqCustomFQ, HeldEqQ(main.Settings().EqDefaultQ),
                            main.Paths().settingsDir + "/Default.equ");
    if (TSpeedDlg* speed = SpeedDlg.IfMade())
        speed->Attach(main);
    if (TPlayMethodForm* dialog = PlaySetDlg.IfMade())
        dialog->Attach(main, extras, *OutSetDlg);
}

void TAppWindows::SetMainForm(TQvpMainFrm& main)
{
    main_ = &main;
    const auto give = [&main](auto* window) {
        if (window)
            window->SetMainForm(main);
    };
    give(EditForm.IfMade());
    give(GenSetDlg.IfMade());
    give(AboutDlg.IfMade());
    give(DiscIdDlg.IfMade());
    give(DesignDlg.IfMade());
    give(NormSetDlg.IfMade());
    give(CddbSetDlg.IfMade());
}

namespace {

// Those of the windows made so far, in the order given.
template <class P, class... W> std::vector<P*> Made(const W&... windows)
{
    std::vector<P*> made;
    const auto add = [&made](P* window) {
        if (window)
            made.push_back(window);
    };
    (add(windows.IfMade()), ...);
    return made;
}

} // namespace

std::vector<ILangWindow*> TAppWindows::InLanguageOrder() const
{
    return Made<ILangWindow>(PlayListForm, EqForm, SpeedDlg, LyricsForm, CdgForm, EditForm, LyrSetDlg, LyrDesignDlg,
                             GenSetDlg, CddbSetDlg, DesignDlg, PlaySetDlg, DiscIdDlg, AboutDlg, NormSetDlg, OutSetDlg);
}

std::vector<QWidget*> TAppWindows::All() const
{
    return Made<QWidget>(PlayListForm, LyricsForm, EqForm, SpeedDlg, CdgForm, EditForm, LyrSetDlg, LyrDesignDlg,
                         GenSetDlg, AboutDlg, DiscIdDlg, DesignDlg, PlaySetDlg, NormSetDlg, CddbSetDlg, OutSetDlg);
}

namespace {

void PlaceAt(QWidget& w, const TWindowPos& p)
{
    w.move(static_cast<int>(p.Left), static_cast<int>(p.Top));
}
void PlaceAt(QWidget& w, const TWindowRect& r)
{
    w.move(static_cast<int>(r.Left), static_cast<int>(r.Top));
    w.resize(static_cast<int>(r.Width), static_cast<int>(r.Height));
}
void TakeFrom(const QWidget& w, TWindowPos& p)
{
    p.Left = w.x();
    p.Top = w.y();
}
void TakeFrom(const QWidget& w, TWindowRect& r)
{
    r.Left = w.x();
    r.Top = w.y();
    r.Width = w.width();
    r.Height = w.height();
}

// Each window made so far with the settings that keep its place.
template <class W, class S> void ForEachPlace(W& w, S& s, auto&& f)
{
    const auto made = [&f](auto* window, auto& place) {
        if (window)
            f(static_cast<QWidget&>(*window), place);
    };
    made(w.PlayListForm.IfMade(), s.ListForm);
    made(w.LyricsForm.IfMade(), s.LyricsForm);
    made(w.EqForm.IfMade(), s.Equalizer);
    made(w.SpeedDlg.IfMade(), s.SpeedCtrl);
    made(w.CdgForm.IfMade(), s.CdgScreen);
    made(w.EditForm.IfMade(), s.EditForm);
    made(w.LyrSetDlg.IfMade(), s.LyrSettingDlg);
    made(w.LyrDesignDlg.IfMade(), s.LyrDesignDlg);
    made(w.GenSetDlg.IfMade(), s.GenSettingDlg);
    made(w.AboutDlg.IfMade(), s.AboutDlg);
    made(w.DiscIdDlg.IfMade(), s.DiscIdDlg);
    made(w.DesignDlg.IfMade(), s.DesignDlg);
    made(w.PlaySetDlg.IfMade(), s.PlayMethodDlg);
    made(w.NormSetDlg.IfMade(), s.NormalizerDlg);
    made(w.CddbSetDlg.IfMade(), s.CddbSettingDlg);
}

template <class W, class S> void ForEachShown(W& w, S& s, auto&& f)
{
    f(w.PlayListForm, s.ShowListForm);
    f(w.LyricsForm, s.ShowLyricsForm);
    f(w.EqForm, s.ShowEqualizer);
    f(w.SpeedDlg, s.ShowSpeedCtrl);
    f(w.CdgForm, s.ShowCdgScreen);
}

} // namespace

void TAppWindows::Place(const TMainSettings& s)
{
    places_ = &s;
    ForEachPlace(*this, s, [](QWidget& w, const auto& place) { PlaceAt(w, place); });
}

void TAppWindows::TakePlaces(TMainSettings& s) const
{
    ForEachPlace(*this, s, [](const QWidget& w, auto& place) { TakeFrom(w, place); });
    if (const TEqForm* eq = EqForm.IfMade())
        eq->TakeSettings(s);
    if (const TSpeedDlg* speed = SpeedDlg.IfMade())
        speed->TakeSettings(s);
    if (const TPlayMethodForm* dialog = PlaySetDlg.IfMade())
        dialog->TakeSettings(s);
}

void TAppWindows::Ready(QWidget& window)
{
    if (!main_)
        return; // made at start-up: the main window hands out language and places later
    if (auto* lang = dynamic_cast<ILangWindow*>(&window))
        lang->ApplyLanguage(main_->Texts());
    if (places_)
        ForEachPlace(*this, *places_, [&window](QWidget& made, const auto& place) {
            if (&made == &window)
                PlaceAt(window, place);
        });
}

void TAppWindows::Show(const TMainSettings& s)
{
    // A window to be shown is made for it.
    ForEachShown(*this, s, [](auto& window, bool shown) {
        if (shown || window.IfMade())
            window->setVisible(shown);
    });
}

void TAppWindows::TakeShown(TMainSettings& s) const
{
    ForEachShown(*this, s, [](auto& window, bool& shown) { shown = window.IfMade() && window->isVisible(); });
}

} // namespace vantrel
