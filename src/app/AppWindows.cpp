#include "app/AppWindows.h"
#include "app/PlayListForm.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "app/AppPaths.h"
#include "app/CdgDisplay.h"
#include "app/EqForm.h"
#include "app/EqPreset.h"
#include "app/LanguageTexts.h"
#include "app/LyricsDisplayer.h"
#include "app/LyricsOptionForm.h"
#include "app/LyricsSettingForm.h"
#include "app/OutputDlg.h"
#include "app/PlayMethodForm.h"
#include "app/SpeedDlg.h"
#include "drive/CdToc.h"
#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {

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
    // Each window made after the context is known is given it at once.
    const auto given = [this](auto window) {
        if (context_)
            GiveContextTo(*window);
        return window;
    };
    PlayListForm.SetMaker([&player] { return std::make_unique<TPlayListForm>(player); }, ready);
    LyricsForm.SetMaker([&player, given] { return given(std::make_unique<TLyricsDisplayer>(player)); }, ready);
    EqForm.SetMaker([&player, given] { return given(std::make_unique<TEqForm>(player)); }, ready);
    SpeedDlg.SetMaker([&player, given] { return given(std::make_unique<TSpeedDlg>(player)); }, ready);
    CdgForm.SetMaker([&player, given] { return given(std::make_unique<TCdgDisplay>(player)); }, ready);
    EditForm.SetMaker([&player, given] { return given(std::make_unique<TEditForm>(player)); }, ready);
    LyrSetDlg.SetMaker([this] { return std::make_unique<TLyricsSettingForm>(*LyricsForm); }, ready);
    LyrDesignDlg.SetMaker([this] { return std::make_unique<TLyricsOptionForm>(*LyricsForm); }, ready);
    GenSetDlg.SetMaker(
        [this, given] {
            auto dialog = given(std::make_unique<TGeneralSettingForm>());
            dialog->OnOutputFormat = [this] { OutSetDlg->exec(); };
            return dialog;
        },
        ready);
    AboutDlg.SetMaker([given] { return given(std::make_unique<TAboutBox>()); }, ready);
    DiscIdDlg.SetMaker([&player, given] { return given(std::make_unique<TCddbIdForm>(player)); }, ready);
    DesignDlg.SetMaker([given] { return given(std::make_unique<TPanelSettingForm>()); }, ready);
    PlaySetDlg.SetMaker([&player, given] { return given(std::make_unique<TPlayMethodForm>(player)); }, ready);
    NormSetDlg.SetMaker([given] { return given(std::make_unique<TNormSettingForm>()); }, ready);
    CddbSetDlg.SetMaker([given] { return given(std::make_unique<TDatabaseSettingDlg>()); }, ready);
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

template <class T> void TAppWindows::GiveContextTo(T& window)
{
    if constexpr (std::is_same_v<T, TPlayMethodForm>)
        window.Attach(*context_, *extras_, *OutSetDlg);
    else if constexpr (requires { window.SetContext(*context_); })
        window.SetContext(*context_);
}

void TAppWindows::Connect(TAppContext& context, TDriveExtrasTable& extras)
{
    context_ = &context;
    extras_ = &extras;
    const auto give = [this](auto* window) {
        if (window)
            GiveContextTo(*window);
    };
    give(LyricsForm.IfMade());
    give(EqForm.IfMade());
    give(SpeedDlg.IfMade());
    give(CdgForm.IfMade());
    give(EditForm.IfMade());
    give(GenSetDlg.IfMade());
    give(AboutDlg.IfMade());
    give(DiscIdDlg.IfMade());
    give(DesignDlg.IfMade());
    give(PlaySetDlg.IfMade());
    give(NormSetDlg.IfMade());
    give(CddbSetDlg.IfMade());
    if (!EqForm.IfMade())
        ApplyStartEqualizer(context.Player(), context.Settings().EqCustomFQ, HeldEqQ(context.Settings().EqDefaultQ),
                            context.Paths().settingsDir + "/Default.equ");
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
    if (!context_)
        return; // made at start-up: the main window hands out language and places later
    if (auto* lang = dynamic_cast<ILangWindow*>(&window))
        lang->ApplyLanguage(context_->Texts());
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
