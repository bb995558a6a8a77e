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
#include "app/OutputDlg.h"
#include "app/PlayMethodForm.h"
#include "app/SpeedDlg.h"
#include "drive/CdToc.h"
#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {

TToolWindow::TToolWindow(std::string objectName, std::string section, std::string titleKey) : QWidget(nullptr)
{
    setObjectName(QString::fromStdString(objectName));
    if (!titleKey.empty())
        bindings_.Add(section, titleKey, [this](const QString& text) { setWindowTitle(text); });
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
TAppWindows::~TAppWindows() = default;


void TAppWindows::Create(TKsCdPlayer& player)
{
    PlayListForm = std::make_unique<TPlayListForm>(player);
    LyricsForm = std::make_unique<TLyricsDisplayer>(player);
    EqForm = std::make_unique<TEqForm>(player);
    SpeedDlg = std::make_unique<TSpeedDlg>(player);
    CdgForm = std::make_unique<TCdgDisplay>(player);
    EditForm = std::make_unique<TEditForm>(player);
    LyrSetDlg = std::make_unique<TLyricsSettingForm>(*LyricsForm);
    LyrDesignDlg = std::make_unique<TLyricsOptionForm>(*LyricsForm);
    GenSetDlg = std::make_unique<TGeneralSettingForm>();
    GenSetDlg->OnOutputFormat = [this] { OutSetDlg->exec(); };
    AboutDlg = std::make_unique<TAboutBox>();
    DiscIdDlg = std::make_unique<TCddbIdForm>(player);
    DesignDlg = std::make_unique<TPanelSettingForm>();
    PlaySetDlg = std::make_unique<TPlayMethodForm>(player);
    NormSetDlg = std::make_unique<TNormSettingForm>();
    CddbSetDlg = std::make_unique<TDatabaseSettingDlg>();
    OutSetDlg = std::make_unique<TOutputDlg>();
}

void TAppWindows::Attach(TQvpMainFrm& main, TDriveExtrasTable& extras)
{
    EqForm->Attach(main);
    SpeedDlg->Attach(main);
    PlaySetDlg->Attach(main, extras, *OutSetDlg);
}

void TAppWindows::SetMainForm(TQvpMainFrm& main)
{
    EditForm->SetMainForm(main);
    GenSetDlg->SetMainForm(main);
    AboutDlg->SetMainForm(main);
    DiscIdDlg->SetMainForm(main);
    DesignDlg->SetMainForm(main);
    NormSetDlg->SetMainForm(main);
    CddbSetDlg->SetMainForm(main);
}

std::vector<ILangWindow*> TAppWindows::InLanguageOrder() const
{
    return {PlayListForm.get(), EqForm.get(),     SpeedDlg.get(),   LyricsForm.get(), CdgForm.get(),
            EditForm.get(),     LyrSetDlg.get(),  LyrDesignDlg.get(), GenSetDlg.get(), CddbSetDlg.get(),
            DesignDlg.get(),    PlaySetDlg.get(), DiscIdDlg.get(),  AboutDlg.get(),   NormSetDlg.get(),
            OutSetDlg.get()};
}

std::vector<QWidget*> TAppWindows::All() const
{
    return {PlayListForm.get(), LyricsForm.get(), EqForm.get(),    SpeedDlg.get(),   CdgForm.get(),
            EditForm.get(),     LyrSetDlg.get(),  LyrDesignDlg.get(), GenSetDlg.get(), AboutDlg.get(),
            DiscIdDlg.get(),    DesignDlg.get(),  PlaySetDlg.get(), NormSetDlg.get(), CddbSetDlg.get(),
            OutSetDlg.get()};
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

// Each window with the settings that keep its place.
template <class W, class S> void ForEachPlace(W& w, S& s, auto&& f)
{
    f(*w.PlayListForm, s.ListForm);
    f(*w.LyricsForm, s.LyricsForm);
    f(*w.EqForm, s.Equalizer);
    f(*w.SpeedDlg, s.SpeedCtrl);
    f(*w.CdgForm, s.CdgScreen);
    f(*w.EditForm, s.EditForm);
    f(*w.LyrSetDlg, s.LyrSettingDlg);
    f(*w.LyrDesignDlg, s.LyrDesignDlg);
    f(*w.GenSetDlg, s.GenSettingDlg);
    f(*w.AboutDlg, s.AboutDlg);
    f(*w.DiscIdDlg, s.DiscIdDlg);
    f(*w.DesignDlg, s.DesignDlg);
    f(*w.PlaySetDlg, s.PlayMethodDlg);
    f(*w.NormSetDlg, s.NormalizerDlg);
    f(*w.CddbSetDlg, s.CddbSettingDlg);
}

template <class W, class S> void ForEachShown(W& w, S& s, auto&& f)
{
    f(*w.PlayListForm, s.ShowListForm);
    f(*w.LyricsForm, s.ShowLyricsForm);
    f(*w.EqForm, s.ShowEqualizer);
    f(*w.SpeedDlg, s.ShowSpeedCtrl);
    f(*w.CdgForm, s.ShowCdgScreen);
}

} // namespace

void TAppWindows::Place(const TMainSettings& s)
{
    ForEachPlace(*this, s, [](QWidget& w, const auto& place) { PlaceAt(w, place); });
}

void TAppWindows::TakePlaces(TMainSettings& s) const
{
    ForEachPlace(*this, s, [](const QWidget& w, auto& place) { TakeFrom(w, place); });
    EqForm->TakeSettings(s);
    SpeedDlg->TakeSettings(s);
    PlaySetDlg->TakeSettings(s);
}

void TAppWindows::Show(const TMainSettings& s)
{
    ForEachShown(*this, s, [](QWidget& w, bool shown) { w.setVisible(shown); });
}

void TAppWindows::TakeShown(TMainSettings& s) const
{
    ForEachShown(*this, s, [](const QWidget& w, bool& shown) { shown = w.isVisible(); });
}

} // namespace vantrel
