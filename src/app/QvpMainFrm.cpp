/*
 * Builds the main player window and wires its actions to the player and the playback controller.
 * One table, kMenus, drives the menus, tool buttons and language texts: its keys name the actions
 * in actions_, their object names and the keys that bindings_ applies. The constructor builds
 * actions, menus and the panel before reading settings, because reading loads a language and
 * checks order items, which touch those widgets. The tool bar and panel styling follow, since they
 * use the values read. SetWindows then hands over the other windows, DeferredStartup loads drives
 * once, and closing saves everything through FormClose.
 */
#include "app/QvpMainFrm.h"
#include "app/AppWindows.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AppStyle.h"
#include "app/CdgDisplay.h"
#include "app/DisplayPanel.h"
#include "app/VolumePanel.h"
#include "app/EditForm.h"
#include "app/PlayListForm.h"
#include "app/LyricsDisplayer.h"
#include "app/LyricsSettingForm.h"
#include "app/QtValues.h"
#include "app/EqForm.h"
#include "app/PlayMethodForm.h"
#include "app/SpeedDlg.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "engine/CdpProgressDlg.h"
#include "session/PlayRules.h"
#include "session/DriveSession.h"
#include "session/Ripper.h"
#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"
#include "support/KsFastIniReader.h"
#include "support/KsFastIniWriter.h"

namespace vantrel {

namespace {

// Every language binding in this window is looked up under this section.
constexpr const char* kSection = "MainForm";

// The menus: a top-level caption key and its items; "-" separates, "<Key" opens a sub-menu
// whose items follow up to ">".
struct MenuLayout {
    const char* key;
    std::vector<const char*> items;
};
// Each plain key becomes an action in BuildActions and is placed by BuildMenus. "<PlayDrive" and
// "<PlayTrack" close at once, leaving empty sub-menus whose pointers BuildMenus keeps.
const std::vector<MenuLayout> kMenus = {
    {"File",
     {"FileShow", "FileHide", "-", "FileOpenImage", "-", "FileList", "FileLyrics", "FileEqalizer", "FileSpeed", "FileCdg", "-", "<FileLang",
      "FileLangDef", ">", "-", "FileExit"}},
    {"Play",
     {"PlaySingle", "PlayList", "PlayRandom", "PlayRepeat", "-", "PlayPlay", "PlayStop", "PlayPause", "PlayNext",
      "PlayPrev", "-", "<PlayDrive", ">", "<PlayTrack", ">", "<PlayEffect", "EfeReverse", "-", "EfeStereo", "EfeLeft",
      "EfeRight", "EfeMono", "EfeSide", "-", "Efe1p2", "Efe2p3", "EfeDef", "Efe3p2", "Efe2p1", "Efe3p1", "Efe4p1",
      "Efe8p1", "EfeRandom", "EfeOpt", ">"}},
    {"Settings", {"SetGen", "SetCddb", "SetPlay", "SetNorm", "SetLyrics", "SetDesign"}},
    {"Help", {"HelpHelp", "HelpKey", "HelpDisc", "-", "HelpAbout"}},
};

// The effect items with the player's value each stands for.
constexpr std::pair<const char*, int> kStereoItems[] = {
    {"EfeStereo", 0}, {"EfeLeft", 1}, {"EfeRight", 2}, {"EfeMono", 3}, {"EfeSide", 4}};
constexpr int kFreeSpeed = 4095; // the speed code of the speed window's own factor
constexpr std::pair<const char*, int> kSpeedItems[] = {
    {"Efe1p2", -2}, {"Efe2p3", -1}, {"EfeDef", 0}, {"Efe3p2", 1},      {"Efe2p1", 2},
    {"Efe3p1", 3},  {"Efe4p1", 4},  {"Efe8p1", 8}, {"EfeRandom", 255}, {"EfeOpt", kFreeSpeed}};
// The values 0, 1 and 2 match poSingle, poList and poRandom, the form settings_.PlayOrder stores.
constexpr std::pair<const char*, int> kOrderItems[] = {{"PlaySingle", 0}, {"PlayList", 1}, {"PlayRandom", 2}};

// The tool buttons' icons, drawn as plain shapes: decoding themed pictures would cost
// more than the rest of the window's start-up.
enum class Shape { Prev, Play, Pause, Stop, Next, Eject, Hide, List, Equalizer, Lyrics, Speed, Cdg };
constexpr std::pair<const char*, Shape> kToolIcons[] = {
    {"PlayPrev", Shape::Prev},      {"PlayPlay", Shape::Play},          {"PlayPause", Shape::Pause},
    {"PlayStop", Shape::Stop},      {"PlayNext", Shape::Next},          {"Eject", Shape::Eject},
    {"FileHide", Shape::Hide},      {"FileList", Shape::List},          {"FileEqalizer", Shape::Equalizer},
    {"FileLyrics", Shape::Lyrics},  {"FileSpeed", Shape::Speed},        {"FileCdg", Shape::Cdg}};

// The tool bar's and the menus' icon size.
constexpr int kToolIconSize = 16;

QIcon ToolIcon(Shape shape, const QColor& color)
{
    // Shapes are laid out on a 32-unit square, the first DrawnIcon argument, and the icon is
    // requested at kToolIconSize.
    return DrawnIcon(32, kToolIconSize, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        auto triangle = [&p](qreal x0, qreal x1) { p.drawPolygon(QPolygonF({{x0, 6}, {x1, 16}, {x0, 26}})); };
        switch (shape) {
        case Shape::Prev: p.drawRect(6, 6, 3, 20); triangle(26, 10); break;
        case Shape::Play: triangle(8, 26); break;
        case Shape::Pause: p.drawRect(8, 6, 6, 20); p.drawRect(18, 6, 6, 20); break;
        case Shape::Stop: p.drawRect(7, 7, 18, 18); break;
        case Shape::Next: triangle(6, 22); p.drawRect(23, 6, 3, 20); break;
        case Shape::Eject: p.drawPolygon(QPolygonF({{6, 18}, {16, 6}, {26, 18}})); p.drawRect(6, 21, 20, 4); break;
        case Shape::Hide: p.drawRect(6, 22, 20, 4); break;
        case Shape::List: for (int y : {7, 14, 21}) p.drawRect(6, y, 20, 4); break;
        case Shape::Equalizer: for (int i = 0; i < 5; ++i) p.drawRect(5 + 5 * i, 26 - 4 * (i % 3 + 2), 3, 4 * (i % 3 + 2)); break;
        case Shape::Lyrics: p.drawRect(6, 7, 20, 3); p.drawRect(6, 14, 14, 3); p.drawRect(6, 21, 17, 3); break;
        case Shape::Speed: triangle(5, 16); triangle(16, 27); break;
        // The disc is filled first, then a thick, lighter ring is stroked around its centre with
        // no fill.
        case Shape::Cdg: p.drawEllipse(QPointF(16, 16), 11, 11); p.setBrush(Qt::transparent); p.setPen(QPen(color.lighter(300), 3)); p.drawEllipse(QPointF(16, 16), 3, 3); break;
        }
    });
}

TSystemColors DesktopColors()
{
    const QPalette p = QApplication::palette();
    TSystemColors c;
    c.WindowText = ColorRef(p.color(QPalette::WindowText));
    // The window colour is taken from the palette's Base role, the text-entry background, not from
    // its Window role.
    c.Window = ColorRef(p.color(QPalette::Base));
    c.Highlight = ColorRef(p.color(QPalette::Highlight));
    c.HighlightText = ColorRef(p.color(QPalette::HighlightedText));
    return c;
}

} // namespace

TQvpMainFrm::TQvpMainFrm(const TAppPaths& paths, DriveSession& session, TStartupArgs args)
    : paths_(paths), args_(std::move(args)), texts_(DesktopColors().WindowText)
{
    setObjectName(QStringLiteral("QvpMainFrm"));
    player_ = MakePlayer(session, false);
    controller_ = std::make_unique<TPlaybackController>(*player_, settings_, paths_.settingsDir);
    context_ = std::make_unique<TAppContext>(settings_, paths_, *player_, *controller_, *this);
    // Discs are read on the controller's worker: an analysis shows its dialog from there.
    player_->SetProgressFactory(TCdpProgressDlg::RelayFactory(this));
    session_ = &session;
    imageLetter_ = session.ImageLetter();
    // Events the engines raise reach this thread through the component's hidden window,
    // pumped from the event loop.
    player_->Window().SetWakeHook([this] {
        QMetaObject::invokeMethod(this, [this] { player_->Window().Pump(); }, Qt::QueuedConnection);
    });
    // Order matters here. Menus add actions looked up by key, so the actions must exist first. The
    // seek bar, the volume panel and their bindings must exist before ReadSettings applies a
    // language and checks the repeat action, whose toggled handler calls panel_.
    BuildActions();
    Action("FileOpenImage")->setEnabled(!imageLetter_.empty());
    BuildMenus();
    BuildPanel();
    panel_->SetTimeText(QStringLiteral("00:00/") + totalTimeText_); // idle: no track, no time
    ApplyLanguage(texts_); // the built-in texts until the settings name a file
    ReadSettings();
    // These come after ReadSettings because they use settings_.Btn1 to Btn3 and the colours and
    // fonts.
    BuildToolBar();
    ApplyPanelSettings();
    // Needs langMenu_, which BuildMenus set.
    BuildLanguageMenu();
    // Checks the effect items against the values ApplyPlayerSettings gave the player.
    CheckEffects();
    // The manual beside the program (or in the installed share folder) opens in the
    // desktop's viewer: its contents, or its index of keywords.
    const QString manual = QString::fromStdString(paths_.shareDir + "/manual/index.html");
    for (const auto& [key, anchor] : {std::pair{"HelpHelp", ""}, std::pair{"HelpKey", "keywords"}}) {
        // Whether the manual exists is checked only once, here.
        Action(key)->setEnabled(QFileInfo::exists(manual));
        connect(Action(key), &QAction::triggered, this, [manual, anchor = QString::fromUtf8(anchor)] {
            QUrl url = QUrl::fromLocalFile(manual);
            // HelpHelp has an empty anchor and opens the page itself; HelpKey opens it at
            // "#keywords".
            url.setFragment(anchor.isEmpty() ? QString() : anchor);
            QDesktopServices::openUrl(url);
        });
    }
    BuildTray();
    if (settings_.TrayAtRun || settings_.TrayAlways)
        AddTrayIcon();
    BuildShortcuts();
    ConnectPlayer();
    ApplySizeLimits();
    // While the handle is held, seekDragging_ is set. On release, the slider value times 100 goes
    // to SeekTo, once per drag rather than on every move.
    connect(seekBar_, &QSlider::sliderPressed, this, [this] { seekDragging_ = true; });
    connect(seekBar_, &QSlider::sliderReleased, this, [this] {
        seekDragging_ = false;
        SeekTo(seekBar_->value() * 100);
    });
    player_->Loaded();
}

TQvpMainFrm::~TQvpMainFrm()
{
    // A disc read under way ends first; the player goes before the window it posts to.
    controller_->Shutdown();
    player_.reset();
}

void TQvpMainFrm::ReadSettings()
{
    TSettingsContext context;
    context.exeDir = paths_.shareDir;
    context.settingsDir = paths_.settingsDir;
    // Per-user data is read from the settings folder too.
    context.dataDir = paths_.settingsDir;
    context.japaneseLocale = UserLocaleIsJapanese();
    context.colors = DesktopColors();

    // The language first: the fonts default to its base font.
    const std::string langPath = ReadLanguagePath(paths_.mainIni, context);
    ChangeLanguage(langPath);
    context.baseFontCharset = texts_.Font().Charset;
    context.baseFontName = texts_.Font().Name;

    settings_ = DefaultMainSettings(context);
    TKsFastIniReader reader(paths_.mainIni);
    ReadMainSettings(reader, settings_);
    // DefaultMainSettings replaced settings_ after ChangeLanguage had set LangPath, so the path
    // just loaded is stored again.
    settings_.LangPath = langPath;

    move(static_cast<int>(settings_.Form.Left), static_cast<int>(settings_.Form.Top));
    resize(static_cast<int>(settings_.Form.Width), static_cast<int>(settings_.Form.Height));
    // setChecked fires toggled but not triggered, so these calls set the check marks without
    // re-running the order handlers. The repeat action's toggled handler does run and updates
    // panel_.
    for (const auto& [key, order] : kOrderItems)
        Action(key)->setChecked(settings_.PlayOrder == order);
    Action("PlayRepeat")->setChecked(settings_.Repeat);

    ApplyPlayerSettings(settings_, *player_);
    ApplyAccessSettings(settings_, *player_);
    // The drive list is fetched before per-drive values are read and before the image's drive
    // index is looked up.
    player_->GetCdDrives();
    ReadDriveIni(paths_.driveIni, *player_, controller_->Extras());
    // An emulated drive has no CD-audio device to play through: until its settings say
    // otherwise it plays by digital extraction.
    TKsFastIniReader drives(paths_.driveIni);
    const int emulated = imageLetter_.empty() ? -1 : player_->GetDriveIndex(imageLetter_);
    // This applies only when the drive file has no section named by the image letter; a saved
    // section keeps what ReadDriveIni set.
    if (emulated >= 0 && !drives.OpenSection(imageLetter_))
        player_->EditDriveSettings(emulated, [](TDriveSettings& d) { d.PlayMode = pmDigital; });
}

QAction* TQvpMainFrm::MakeAction(const std::string& key, const std::string& hintKey, bool checkable)
{
    auto* action = new QAction(this);
    action->setObjectName(QString::fromStdString(key));
    action->setCheckable(checkable);
    // Registers the action under its key for Action and binds its text to the same language key.
    // When a hint key is given, its tool-tip is bound too.
    actions_[key] = action;
    bindings_.Add(kSection, key, [action](const QString& t) { action->setText(t); });
    if (!hintKey.empty())
        bindings_.Add(kSection, hintKey, [action](const QString& t) { action->setToolTip(t); });
    return action;
}

QAction* TQvpMainFrm::Action(const std::string& key) const
{
    const auto it = actions_.find(key);
    // Unknown keys give nullptr. Callers here dereference the result, so every key they pass must
    // be one that BuildActions created.
    return it == actions_.end() ? nullptr : it->second;
}

void TQvpMainFrm::BuildActions()
{
    const std::map<std::string, std::string> hints = {
        {"PlayPlay", "HintPlay"},     {"PlayStop", "HintStop"},       {"PlayPause", "HintPause"},
        {"PlayNext", "HintNext"},     {"PlayPrev", "HintPrev"},       {"FileList", "HintList"},
        {"FileLyrics", "HintLyrics"}, {"FileEqalizer", "HintEqualizer"}, {"FileSpeed", "HintSpeed"}};
    for (const MenuLayout& menu : kMenus)
        for (const char* item : menu.items) {
            const std::string key = item;
            // Separators and sub-menu markers get no action; the sub-menus become QMenus in
            // BuildMenus.
            if (key == "-" || key == ">" || key.starts_with("<"))
                continue;
            const auto hint = hints.find(key);
            MakeAction(key, hint == hints.end() ? std::string() : hint->second);
        }
    // Eject has no menu item of its own: its text is its hint.
    auto* eject = new QAction(this);
    eject->setObjectName(QStringLiteral("Eject"));
    actions_["Eject"] = eject;
    bindings_.Add(kSection, "HintEject", [eject](const QString& t) {
        eject->setText(t);
        eject->setToolTip(t);
    });

    orderGroup_ = new QActionGroup(this);
    for (const auto& [key, order] : kOrderItems) {
        QAction* a = Action(key);
        a->setCheckable(true);
        orderGroup_->addAction(a);
        // Runs only on triggered, from the menu or from trigger(). It updates settings_, the
        // panel's order box and the controller.
        connect(a, &QAction::triggered, this, [this, order = order] {
            settings_.PlayOrder = order;
            panel_->SetPlayOrder(order);
            controller_->OrderChanged();
        });
    }
    Action("PlayRepeat")->setCheckable(true);
    // Bound to toggled, so a setChecked call from code also keeps settings_.Repeat and the panel
    // in step.
    connect(Action("PlayRepeat"), &QAction::toggled, this, [this](bool on) {
        settings_.Repeat = on;
        panel_->SetRepeat(on);
    });

    stereoGroup_ = new QActionGroup(this);
    for (const auto& [key, mode] : kStereoItems) {
        QAction* a = Action(key);
        a->setCheckable(true);
        stereoGroup_->addAction(a);
        // After each change the check marks are re-read from the player, so the menu shows the
        // mode the player reports.
        connect(a, &QAction::triggered, this, [this, mode = mode] { player_->SetStereoMode(mode); CheckEffects(); });
    }
    speedGroup_ = new QActionGroup(this);
    for (const auto& [key, code] : kSpeedItems) {
        QAction* a = Action(key);
        a->setCheckable(true);
        speedGroup_->addAction(a);
        connect(a, &QAction::triggered, this, [this, code = code] {
            player_->SetSpeed(code);
            CheckEffects();
            // The free speed is set in the speed window: it comes up (made for it if need be).
            if (code == kFreeSpeed && windows_) {
                QWidget* speed = windows_->SpeedDlg.get();
                speed->show();
                speed->raise();
            }
        });
    }
    Action("EfeReverse")->setCheckable(true);
    // triggered passes the new checked state, which goes straight to SetReverse.
    connect(Action("EfeReverse"), &QAction::triggered, this, [this](bool on) { player_->SetReverse(on); CheckEffects(); });

    connect(Action("FileExit"), &QAction::triggered, this, &QWidget::close);
    connect(Action("FileOpenImage"), &QAction::triggered, this, [this] {
        // The dialog title is the item's text with its '&' mnemonic markers removed. An empty
        // result means the dialog was cancelled.
        const QString image = QFileDialog::getOpenFileName(this, Action("FileOpenImage")->text().remove(QLatin1Char('&')),
                                                           QString(), QStringLiteral("*.cue *.ccd *.toc *.bin *.img"));
        if (!image.isEmpty())
            OpenImage(image.toStdString());
    });
    // An empty path is stored as the language path and then loaded.
    connect(Action("FileLangDef"), &QAction::triggered, this, [this] { ChangeLanguage({}); });
    connect(Action("FileShow"), &QAction::triggered, this, &TQvpMainFrm::FileShowExecute);
    connect(Action("FileHide"), &QAction::triggered, this, &TQvpMainFrm::FileHideExecute);
}

void TQvpMainFrm::ConnectWindowActions()
{
    // Rows without an action are skipped; every other row's action toggles its window's widget.
    for (const TWindowRow& row : windows_->Rows())
        if (row.action)
            connect(Action(row.action), &QAction::triggered, this,
                    [this, window = row.window] { ToggleWindow(window->Widget()); });
}

void TQvpMainFrm::ToggleWindow(QWidget* window)
{
    window->setVisible(!window->isVisible());
    // The window is raised only when the toggle has made it visible.
    if (window->isVisible())
        window->raise();
}

void TQvpMainFrm::BuildMenus()
{
    for (const MenuLayout& layout : kMenus) {
        QMenu* menu = menuBar()->addMenu(QString());
        menu->setObjectName(QString::fromUtf8(layout.key));
        bindings_.Add(kSection, layout.key, [menu](const QString& t) { menu->setTitle(t); });
        // A stack of open menus: "<Key" pushes a sub-menu titled by Key, ">" pops back to the
        // parent, and items go into the top menu. Example: "<FileLang", "FileLangDef", ">" puts
        // FileLangDef inside the language sub-menu.
        std::vector<QMenu*> open{menu};
        for (const char* item : layout.items) {
            const std::string key = item;
            if (key == "-") {
                open.back()->addSeparator();
            } else if (key == ">") {
                open.pop_back();
            } else if (key.starts_with("<")) {
                QMenu* sub = open.back()->addMenu(QString());
                sub->setObjectName(QString::fromStdString(key.substr(1)));
                bindings_.Add(kSection, key.substr(1), [sub](const QString& t) { sub->setTitle(t); });
                open.push_back(sub);
                // The three sub-menus that are filled at run time are remembered by pointer.
                if (key == "<FileLang")
                    langMenu_ = sub;
                else if (key == "<PlayDrive")
                    driveMenu_ = sub;
                else if (key == "<PlayTrack")
                    trackMenu_ = sub;
            } else {
                open.back()->addAction(Action(key));
            }
        }
    }
    bindings_.Add(kSection, "Title", [this](const QString& t) { setWindowTitle(t); });
}

// Play and Pause drawn in the highlight colour while a track plays and while it is paused.
void TQvpMainFrm::ShowPlayState()
{
    const bool playing = controller_->Playing();
    // Paused counts only while playing, so a stopped player lights neither icon.
    const bool paused = playing && player_->IsPaused();
    const QColor normal = palette().color(QPalette::ButtonText);
    const QColor lit = palette().color(QPalette::Highlight);
    Action("PlayPlay")->setIcon(ToolIcon(Shape::Play, playing && !paused ? lit : normal));
    Action("PlayPause")->setIcon(ToolIcon(Shape::Pause, paused ? lit : normal));
}

void TQvpMainFrm::BuildToolBar()
{
    QToolBar* bar = toolBar_;
    // Tool buttons show icons; their captions stay as hints.
    for (const auto& [key, shape] : kToolIcons)
        Action(key)->setIcon(ToolIcon(shape, palette().color(QPalette::ButtonText)));
    // The fixed buttons come first in this order, then Eject with its drop-down menu, then the
    // three configurable buttons.
    for (const char* key : {"PlayStop", "PlayPause", "PlayPlay", "PlayPrev", "PlayNext"})
        bar->addAction(Action(key));
    bar->addSeparator();
    ejectMenu_ = new QMenu(this);
    ejectMenu_->setObjectName(QStringLiteral("EjectMenu"));
    Action("Eject")->setMenu(ejectMenu_);
    bar->addAction(Action("Eject"));
    bar->addSeparator();
    AssignToolButtons();
}

void TQvpMainFrm::AssignToolButtons()
{
    // The three configurable buttons: 0 hide to tray, 1 track list, 2 equalizer, 3 lyrics,
    // 4 speed, 5 CD+G window; any other value the track list.
    static const char* const kFunctions[] = {"FileHide", "FileList", "FileEqalizer", "FileLyrics", "FileSpeed", "FileCdg"};
    // Buttons assigned earlier are removed first, so calling this again after a settings change
    // adds no extra buttons.
    for (QAction* action : toolButtons_)
        toolBar_->removeAction(action);
    toolButtons_.clear();
    for (std::int64_t function : {settings_.Btn1, settings_.Btn2, settings_.Btn3}) {
        // Example: a value of 4 gives FileSpeed, while 7 or -1 falls back to index 1, FileList.
        toolButtons_.push_back(Action(kFunctions[function >= 0 && function <= 5 ? function : 1]));
        toolBar_->addAction(toolButtons_.back());
    }
}

void TQvpMainFrm::SetStayOnTop(bool on)
{
    // Changing window flags hides the window in Qt, so nothing is done when the flag already
    // matches.
    if (on == windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return;
    const bool shown = isVisible();
    const QRect place = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // setWindowFlag hides the window, so its geometry and shown state are put back.
    setGeometry(place);
    setVisible(shown);
}

void TQvpMainFrm::AdjustTray()
{
    // The tray icon stays while TrayAlways is set or the window is hidden; otherwise it is
    // removed.
    if (settings_.TrayAlways || !isVisible())
        AddTrayIcon();
    else
        RemoveTrayIcon();
}

void TQvpMainFrm::BuildPanel()
{
    // The volume sliders and the panel side by side, the tool bar with the seek bar below.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    volPanel_ = new TVolumePanel(central);
    top->addWidget(volPanel_);
    panel_ = new TDisplayPanel(central);
    top->addWidget(panel_, 1);
    layout->addLayout(top);
    // The seek bar takes what the tool bar's buttons leave of the width.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(2);
    toolBar_ = new QToolBar(central);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setIconSize(QSize(kToolIconSize, kToolIconSize));
    bottom->addWidget(toolBar_);
    seekBar_ = new QSlider(Qt::Horizontal, central);
    seekBar_->setObjectName(QStringLiteral("SeekBar"));
    // With a page step of 0, a click beside the handle does not jump by a page.
    seekBar_->setPageStep(0);
    seekBar_->setMinimumWidth(60);
    bottom->addWidget(seekBar_, 1);
    layout->addLayout(bottom);
    // Slider moves go straight to the player as left and right levels.
    connect(volPanel_, &TVolumePanel::LevelsChanged, this, [this](int left, int right) { player_->SetVolume(left, right); });
    bindings_.Add(kSection, "HintSeek", [this](const QString& t) { seekBar_->setToolTip(t); });
    setCentralWidget(central);
    // A click on the play order box moves on to the next order, one on the repeat box
    // toggles repeat: the same actions as the menu's.
    connect(panel_, &TDisplayPanel::PlayOrderClicked, this, [this] {
        static const char* const kNext[] = {"PlayList", "PlayRandom", "PlaySingle"};
        // Indexed by the current order: 0 (single) gives PlayList, 1 (list) gives PlayRandom and 2
        // (random) gives PlaySingle. trigger() runs the same handler as the menu.
        Action(kNext[panel_->PlayOrder()])->trigger();
    });
    connect(panel_, &TDisplayPanel::RepeatClicked, this, [this] { Action("PlayRepeat")->trigger(); });
}

void TQvpMainFrm::ApplyPanelSettings()
{
    panel_->SetColors(FromColorRef(settings_.BgColor), FromColorRef(settings_.EnableColor),
                      FromColorRef(settings_.DisableColor));
    panel_->SetTitleFont(ToQFont(settings_.TitleFont), FromColorRef(settings_.TitleFont.Color));
    panel_->SetBackgroundPath(QString::fromStdString(settings_.BgBitMap));
    panel_->SetShowEmphasis(settings_.DeEmph);
    // Redrawn once colours, title font, background and emphasis are set; the order and repeat
    // boxes are updated afterwards.
    panel_->RedrawPanel();
    panel_->SetPlayOrder(static_cast<int>(settings_.PlayOrder));
    panel_->SetRepeat(settings_.Repeat);
    ArrangeVolumePanel();
}

void TQvpMainFrm::ArrangeVolumePanel()
{
    // With DispVol off, the sliders are both hidden and disabled.
    volPanel_->setVisible(settings_.DispVol);
    volPanel_->setEnabled(settings_.DispVol);
    const QSignalBlocker quiet(volPanel_); // the player has these levels already
    volPanel_->SetLevels(player_->GetLeftVolume(), player_->GetRightVolume());
}

void TQvpMainFrm::BuildLanguageMenu()
{
    // The menu is cleared and rebuilt from the language files found now, with the default item
    // first.
    langMenu_->clear();
    langMenu_->addAction(Action("FileLangDef"));
    for (const std::string& file : LanguageFilesIn(paths_.shareDir)) {
        QAction* item = langMenu_->addAction(QString::fromStdString(LanguageMenuCaption(file)));
        connect(item, &QAction::triggered, this, [this, item] {
            // The file is found from the item's caption at click time.
            ChangeLanguage(LanguageFileOfCaption(paths_.shareDir, item->text().toStdString()));
        });
    }
}

bool TQvpMainFrm::OpenImage(const std::string& image)
{
    std::string error;
    if (session_->LoadImage(image, error))
        return true;
    // The session's error text is shown under the window's title, and the caller gets false.
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
    return false;
}

void TQvpMainFrm::SetWindows(TAppWindows* windows)
{
    // Must run before DeferredStartup, which dereferences windows_ without a check.
    windows_ = windows;
    TPlayListForm& list = *windows_->PlayListForm;
    list.UseSettings(settings_, paths_.settingsDir);
    list.UseController(*controller_);
    list.EditDisc = [this](const std::string& drive) {
        TEditForm& editor = *windows_->EditForm;
        // Each time, the editor gets the list's current font and charset. It then opens modally
        // only if SetDrive accepts the drive.
        editor.SetListFont(windows_->PlayListForm->View().font(), settings_.ListFont.Charset);
        if (editor.SetDrive(drive))
            editor.exec();
    };
    connect(&list, &TPlayListForm::DriveLoaded, this, [this] { RebuildDriveAndTrackMenus(); });
    connect(&list, &TPlayListForm::CurrentRowCleared, this, [this] { controller_->ForgetCurrentRow(); });
    RebuildDriveAndTrackMenus();
    ConnectWindowActions();
    TLyricsDisplayer& lyrics = *windows_->LyricsForm;
    connect(&lyrics, &TLyricsDisplayer::LyricsFound, panel_, [this](bool on) { panel_->SetLyricsIndicator(on); });
    // Connected last, after the list, the window actions and the lyrics are wired.
    windows_->Connect(*context_, controller_->Extras());
}

void TQvpMainFrm::CheckEffects()
{
    Action("EfeReverse")->setChecked(player_->GetReverse());
    for (const auto& [key, mode] : kStereoItems)
        Action(key)->setChecked(player_->GetStereoMode() == mode);
    for (const auto& [key, code] : kSpeedItems)
        Action(key)->setChecked(player_->GetSpeed() == code);
}

void TQvpMainFrm::ApplyLanguage(const TLanguageTexts& texts)
{
    // Every text setter registered through bindings_ receives its text from texts.
    bindings_.Apply(*this, texts);
    // The analyses' dialog takes its texts from the player.
    player_->TocCaption = texts.Display("ProgressDlg", "AnalyToc");
    player_->PreGapCaption = texts.Display("ProgressDlg", "AnalyGap");
    player_->ElapsedLabel = texts.Display("ProgressDlg", "Time");
}

void TQvpMainFrm::ChangeLanguage(const std::string& path)
{
    settings_.LangPath = path;
    texts_.LoadLanguageFile(path);
    ApplyLanguageEverywhere();
}

void TQvpMainFrm::ApplyLanguageEverywhere()
{
    ApplyLanguage(texts_);
    // Before SetWindows, only the main window is updated.
    if (windows_)
        for (ILangWindow* window : windows_->InLanguageOrder())
            window->ApplyLanguage(texts_);
}

void TQvpMainFrm::DeferredStartup()
{
    // Runs only once; later calls return at once.
    if (startupDone_)
        return;
    startupDone_ = true;
    ApplyLanguageEverywhere(); // the file the settings name was read with them
    windows_->Place(settings_);
    windows_->Show(settings_);
    // Drives load in just one way: a track file first, else an image with AutoLoad, else the saved
    // selection.
    if (!args_.trackFile.empty()) {
        // A track file names a drive and a track: load the drive and play that track.
        const TTrackFileRef ref = ParseTrackFile(args_.trackFile);
        if (windows_->PlayListForm->LoadDrive(ref.drive))
            windows_->PlayListForm->PlayDriveTrack(ref.drive, ref.track);
    } else if (!args_.image.empty() && settings_.AutoLoad) {
        // The image was put into its drive at start: loaded as an inserted disc is.
        windows_->PlayListForm->LoadDrive(imageLetter_);
    } else if (settings_.SaveSelected) {
        // SelectedDrives holds two characters per drive, so a six-character text loads the entries
        // at offsets 0, 2 and 4.
        for (std::size_t i = 0; i < settings_.SelectedDrives.size(); i += 2)
            windows_->PlayListForm->LoadDrive(settings_.SelectedDrives.substr(i, 2));
    }
    if (settings_.StayOnTop)
        SetStayOnTop(true);
}

void TQvpMainFrm::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
    // The other windows close with the main one.
    if (windows_)
        for (QWidget* w : windows_->All())
            w->hide();
    // FormClose saved the settings before the other windows are hidden, so their shown flags were
    // taken while they were still visible.
    QCoreApplication::quit();
}

void TQvpMainFrm::FormClose()
{
    // closed_ makes shutdown and saving happen once, however often this is reached.
    if (closed_)
        return;
    closed_ = true;
    // The controller's worker and the player stop before settings are taken from the player and
    // written.
    controller_->Shutdown();
    player_->Stop();
    SaveSettings();
    RemoveTrayIcon();
}

void TQvpMainFrm::SaveSettings()
{
    settings_.Form = {y(), x(), width(), height()};
    TakePlayerSettings(*player_, settings_);
    if (windows_) {
        // The other windows' state is taken only once they exist.
        settings_.SelectedDrives = windows_->PlayListForm->SelectedDrivesText();
        windows_->PlayListForm->TakeColumns(settings_);
        windows_->TakePlaces(settings_);
        windows_->TakeShown(settings_);
        windows_->CdgForm->TakeSettings(settings_);
        if (const TEqForm* eq = windows_->EqForm.IfMade())
            eq->SaveDefaultPreset(); // a window never made changed nothing
    }
    TKsFastIniWriter writer(paths_.mainIni);
    WriteMainSettings(writer, settings_);
    writer.Save();
    // The main settings file is written first, then the drive file from the player and the extras.
    WriteDriveIni(paths_.driveIni, *player_, controller_->Extras());
}

} // namespace vantrel
