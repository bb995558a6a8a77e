/*
 * Keeps the program's windows other than the main one in a single table of rows. Each row pairs an
 * on-demand window with the settings members for its place and shown flag, its menu action, and
 * whether it is made at start-up. Create gives each window its maker, and Connect then records the
 * context and drive extras and refreshes every row. Ready finishes any window made after that with
 * language, context and place. Placement and the shown flags walk the same table and touch only
 * windows already made, except where Show has to make a window in order to display it.
 */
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

TAppWindows::TAppWindows()
{
    using S = TMainSettings;
    // The order of the rows is the order in which a language change reaches the windows; OutSetDlg
    // keeps no place, and EditForm has no menu action.
    rows_ = {
        {&PlayListForm, &S::ListForm, &S::ShowListForm, "FileList", true},
        {&EqForm, &S::Equalizer, &S::ShowEqualizer, "FileEqalizer", false},
        {&SpeedDlg, &S::SpeedCtrl, &S::ShowSpeedCtrl, "FileSpeed", false},
        {&LyricsForm, &S::LyricsForm, &S::ShowLyricsForm, "FileLyrics", true},
        {&CdgForm, &S::CdgScreen, &S::ShowCdgScreen, "FileCdg", true},
        {&EditForm, &S::EditForm, nullptr, nullptr, false},
        {&LyrSetDlg, &S::LyrSettingDlg, nullptr, "SetLyrics", false},
        {&LyrDesignDlg, &S::LyrDesignDlg, nullptr, nullptr, false},
        {&GenSetDlg, &S::GenSettingDlg, nullptr, "SetGen", false},
        {&CddbSetDlg, &S::CddbSettingDlg, nullptr, "SetCddb", false},
        {&DesignDlg, &S::DesignDlg, nullptr, "SetDesign", false},
        {&PlaySetDlg, &S::PlayMethodDlg, nullptr, "SetPlay", false},
        {&DiscIdDlg, &S::DiscIdDlg, nullptr, "HelpDisc", false},
        {&AboutDlg, &S::AboutDlg, nullptr, "HelpAbout", false},
        {&NormSetDlg, &S::NormalizerDlg, nullptr, "SetNorm", false},
        {&OutSetDlg, {}, nullptr, nullptr, false},
    };
}

TAppWindows::~TAppWindows() = default;

void TAppWindows::Create(TKsCdPlayer& player)
{
    // Every maker gets this same hook, so each window made later, whatever its type, goes through
    // Ready.
    const auto ready = [this](auto& w) { Ready(w); };
    PlayListForm.SetMaker([&player] { return std::make_unique<TPlayListForm>(player); }, ready);
    LyricsForm.SetMaker([&player] { return std::make_unique<TLyricsDisplayer>(player); }, ready);
    EqForm.SetMaker([&player] { return std::make_unique<TEqForm>(player); }, ready);
    SpeedDlg.SetMaker([&player] { return std::make_unique<TSpeedDlg>(player); }, ready);
    CdgForm.SetMaker([&player] { return std::make_unique<TCdgDisplay>(player); }, ready);
    EditForm.SetMaker([&player] { return std::make_unique<TEditForm>(player); }, ready);
    // Both lyrics dialogs are built on the lyrics window, reached through LyricsForm.
    LyrSetDlg.SetMaker([this] { return std::make_unique<TLyricsSettingForm>(*LyricsForm); }, ready);
    LyrDesignDlg.SetMaker([this] { return std::make_unique<TLyricsOptionForm>(*LyricsForm); }, ready);
    GenSetDlg.SetMaker(
        [this] {
            auto dialog = std::make_unique<TGeneralSettingForm>();
            // The output dialog is only reached when the general dialog asks for a format edit,
            // not when the general dialog is made.
            dialog->OnOutputFormat = [this](TDiskPending& wav) { OutSetDlg->EditWavFormat(wav); };
            return dialog;
        },
        ready);
    AboutDlg.SetMaker([] { return std::make_unique<TAboutBox>(); }, ready);
    DiscIdDlg.SetMaker([&player] { return std::make_unique<TCddbIdForm>(player); }, ready);
    DesignDlg.SetMaker([] { return std::make_unique<TPanelSettingForm>(); }, ready);
    PlaySetDlg.SetMaker([&player] { return std::make_unique<TPlayMethodForm>(player); }, ready);
    NormSetDlg.SetMaker([] { return std::make_unique<TNormSettingForm>(); }, ready);
    CddbSetDlg.SetMaker([] { return std::make_unique<TDatabaseSettingDlg>(); }, ready);
    OutSetDlg.SetMaker([] { return std::make_unique<TOutputDlg>(); }, ready);

    // The track list and the windows that follow the play are there from the start; the
    // equalizer and speed windows, like the dialogs, when first opened or shown.
    for (const TWindowRow& row : rows_)
        if (row.atStart)
            row.window->Widget();
}

void TAppWindows::MakeAll()
{
    for (const TWindowRow& row : rows_)
        row.window->Widget();
}

template <class T> void TAppWindows::GiveContextTo(T& window)
{
    // The play-method form is the one window given the drive extras and the output dialog as well;
    // a window type with no SetContext gets nothing.
    if constexpr (std::is_same_v<T, TPlayMethodForm>)
        window.Attach(*context_, *extras_, *OutSetDlg);
    else if constexpr (requires { window.SetContext(*context_); })
        window.SetContext(*context_);
}

void TAppWindows::Connect(TAppContext& context, TDriveExtrasTable& extras)
{
    // Both pointers are stored before the rows are refreshed, so Ready, which returns early while
    // context_ is null, can use them.
    context_ = &context;
    extras_ = &extras;
    for (const TWindowRow& row : rows_)
        row.window->Refresh();
    // While the equalizer window is not made yet, the player still gets the start-up equalizer
    // from the settings and the Default.equ file in the settings folder.
    if (!EqForm.IfMade())
        ApplyStartEqualizer(context.Player(), context.Settings().EqCustomFQ, HeldEqQ(context.Settings().EqDefaultQ),
                            context.Paths().settingsDir + "/Default.equ");
}

std::vector<ILangWindow*> TAppWindows::InLanguageOrder() const
{
    std::vector<ILangWindow*> made;
    // Windows not made yet are skipped, as are windows that do not implement ILangWindow.
    for (const TWindowRow& row : rows_)
        if (auto* window = dynamic_cast<ILangWindow*>(row.window->MadeWidget()))
            made.push_back(window);
    return made;
}

std::vector<QWidget*> TAppWindows::All() const
{
    std::vector<QWidget*> made;
    for (const TWindowRow& row : rows_)
        if (QWidget* window = row.window->MadeWidget())
            made.push_back(window);
    return made;
}

std::vector<QWidget*> TAppWindows::ToolWindows() const
{
    std::vector<QWidget*> made;
    for (const TWindowRow& row : rows_)
        if (QWidget* window = row.window->MadeWidget(); window && row.shown)
            made.push_back(window);
    return made;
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

// Each window made so far, with the settings that keep its place.
template <class S> void ForEachPlace(const std::vector<TWindowRow>& rows, S& s, auto&& f)
{
    // Rows whose place is monostate, such as OutSetDlg, are skipped. The member pointer's type
    // chooses PlaceAt or TakeFrom, so a position moves the window and a rect also resizes it.
    for (const TWindowRow& row : rows)
        if (QWidget* window = row.window->MadeWidget())
            std::visit(
                [&](auto member) {
                    if constexpr (!std::is_same_v<decltype(member), std::monostate>)
                        f(*window, s.*member);
                },
                row.place);
}

} // namespace

void TAppWindows::Place(const TMainSettings& s)
{
    // The settings are kept so that windows made later can be placed by Ready.
    places_ = &s;
    ForEachPlace(rows_, s, [](QWidget& w, const auto& place) { PlaceAt(w, place); });
}

void TAppWindows::TakePlaces(TMainSettings& s) const
{
    ForEachPlace(rows_, s, [](const QWidget& w, auto& place) { TakeFrom(w, place); });
    if (const TEqForm* eq = EqForm.IfMade())
        eq->TakeSettings(s);
    if (const TSpeedDlg* speed = SpeedDlg.IfMade())
        speed->TakeSettings(s);
    if (const TPlayMethodForm* dialog = PlaySetDlg.IfMade())
        dialog->TakeSettings(s);
}

template <class T> void TAppWindows::Ready(T& window)
{
    // During Create the context is still null, so windows made at start-up are left for the main
    // window to set up later.
    if (!context_)
        return; // made at start-up: the main window hands out language and places later
    if constexpr (std::is_base_of_v<ILangWindow, T>)
        window.ApplyLanguage(context_->Texts());
    GiveContextTo(window);
    if (places_)
        ForEachPlace(rows_, *places_, [&window](QWidget& made, const auto& place) {
            if (&made == &window)
                PlaceAt(made, place);
        });
}

void TAppWindows::Show(const TMainSettings& s)
{
    // A window to be shown is made for it.
    for (const TWindowRow& row : rows_)
        if (row.shown && (s.*row.shown || row.window->MadeWidget()))
            row.window->Widget()->setVisible(s.*row.shown);
}

void TAppWindows::TakeShown(TMainSettings& s) const
{
    for (const TWindowRow& row : rows_)
        if (row.shown) {
            const QWidget* window = row.window->MadeWidget();
            // A window never made is stored as hidden.
            s.*row.shown = window && window->isVisible();
        }
}

} // namespace vantrel
