// The main window's tray icon, its keyboard and its size: hiding to the tray and showing
// again, the tray's clicks and tip, the shortcuts of the actions, the drive keys, and the
// fixed height with a width between 385 pixels and the screen's.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>

#include "app/AppWindows.h"
#include "app/CdgDisplay.h"
#include "app/LyricsDisplayer.h"
#include "app/PlayListForm.h"
#include "app/QvpMainFrm.h"
#include "app/VolumePanel.h"
#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {

namespace {
// CutTip keeps only the first 63 characters, so a 70-character "album - title" tip loses its last
// 7.
constexpr int kTipLength = 63;
// The actions the tray menu lists, in this order, between separators; each is looked up through
// Action when BuildTray runs.
const char* const kTrayWindows[] = {"FileList", "FileEqalizer", "FileLyrics", "FileSpeed", "FileCdg"};
const char* const kTrayPlay[] = {"PlayPlay", "PlayPause", "PlayStop", "PlayPrev", "PlayNext"};
} // namespace

QString TQvpMainFrm::CutTip(const QString& text)
{
    return text.left(kTipLength);
}

// Built from the window's own actions and menus; driveMenu_ and trackMenu_ are the same objects
// the main menu holds, so RebuildDriveAndTrackMenus fills both at once, and they must exist before
// this runs.
void TQvpMainFrm::BuildTray()
{
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("TrayPop"));
    trayMenu_->addAction(Action("FileHide"));
    trayMenu_->addSeparator();
    for (const char* key : kTrayWindows)
        trayMenu_->addAction(Action(key));
    trayMenu_->addSeparator();
    // The effects sub-menu is found by its object name among the window's children; without one
    // the tray menu simply has no effects entry.
    QMenu* effects = findChild<QMenu*>(QStringLiteral("PlayEffect"));
    if (effects)
        trayMenu_->addMenu(effects);
    trayMenu_->addSeparator();
    trayMenu_->addMenu(driveMenu_);
    trayMenu_->addMenu(trackMenu_);
    trayMenu_->addSeparator();
    for (const char* key : kTrayPlay)
        trayMenu_->addAction(Action(key));
    trayMenu_->addSeparator();
    trayMenu_->addAction(Action("FileExit"));

    // Refreshes the tip once a second while the icon shows; UpdateTrayTip stops it once the icon
    // is hidden.
    trayTimer_ = new QTimer(this);
    trayTimer_->setInterval(1000);
    connect(trayTimer_, &QTimer::timeout, this, &TQvpMainFrm::UpdateTrayTip);
    // Single-shot, so a first click waits one double-click interval; a second click within it
    // stops the timer in TrayActivated, and TrayClick runs only for a lone click.
    trayClickTimer_ = new QTimer(this);
    trayClickTimer_->setSingleShot(true);
    connect(trayClickTimer_, &QTimer::timeout, this, &TQvpMainFrm::TrayClick);
}

// The icon is made once and reused; later calls only show it again and restart the tip timer,
// whose first tick replaces this fixed tip with TrayTip.
void TQvpMainFrm::AddTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return; // no tray on this desktop: the window stays where it can be seen
    if (!tray_) {
        tray_ = new QSystemTrayIcon(windowIcon(), this);
        tray_->setContextMenu(trayMenu_);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            TrayActivated(static_cast<int>(reason));
        });
    }
    tray_->setToolTip(QStringLiteral("Vantrel CD Player"));
    tray_->show();
    trayTimer_->start();
}

// Hidden rather than deleted, so AddTrayIcon shows the same icon and its menu again.
void TQvpMainFrm::RemoveTrayIcon()
{
    if (tray_)
        tray_->hide();
    if (trayTimer_)
        trayTimer_->stop();
}

// Without a current track the tip is the window title; otherwise "album - title", the drive letter
// standing in for an empty album, e.g. "D: - Intro", cut by CutTip.
QString TQvpMainFrm::TrayTip() const
{
    const TTrackInfo* track = player_->GetCurrentTrack();
    if (!track)
        return windowTitle();
    const std::string& album = track->AlbumTitle.empty() ? track->DriveLetter : track->AlbumTitle;
    return CutTip(QString::fromStdString(album) + QStringLiteral(" - ") + QString::fromStdString(track->Title));
}

void TQvpMainFrm::UpdateTrayTip()
{
    if (!TrayShown()) {
        trayTimer_->stop();
        return;
    }
    tray_->setToolTip(TrayTip());
}

void TQvpMainFrm::TrayActivated(int reason)
{
    switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    // A Trigger only starts the click timer; a DoubleClick inside the interval cancels it and
    // moves play on to the next row instead.
    case QSystemTrayIcon::Trigger:
        trayClickTimer_->start(QApplication::doubleClickInterval());
        break;
    case QSystemTrayIcon::DoubleClick:
        trayClickTimer_->stop();
        controller_->Next();
        break;
    case QSystemTrayIcon::Context:
        raise();
        activateWindow();
        break;
    default:
        break;
    }
}

// A single click: with "ClickTray" the window hides to the tray or comes back; without,
// the program comes to the front.
void TQvpMainFrm::TrayClick()
{
    // The single click's action runs only after the double-click interval has passed without a
    // second click.
    if (settings_.ClickTray) {
        if (isVisible())
            FileHideExecute();
        else
            FileShowExecute();
        return;
    }
    // Without ClickTray a hidden window stays hidden; only a shown one is raised.
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void TQvpMainFrm::ShowAtStart(bool inTray)
{
    if (inTray) {
        FileHideExecute();
        // FileHideExecute hides nothing where no tray icon can be shown, so the window is then
        // shown here anyway.
        if (TrayShown())
            return;
    }
    show(); // without a tray to come back from, the window is the way in
}

// F4 and the tray menu slot move from Hide to Show, so one key and one menu place toggle the
// window; the first visible tool window is activated before hiding so focus lands on it.
void TQvpMainFrm::FileHideExecute()
{
    AddTrayIcon();
    if (!TrayShown())
        return; // nowhere to come back from: the window stays shown
    Action("FileHide")->setShortcut({});
    Action("FileShow")->setShortcut(Qt::Key_F4);
    // Inserting FileShow before FileHide and then removing FileHide keeps the item's place in the
    // menu.
    trayMenu_->insertAction(Action("FileHide"), Action("FileShow"));
    trayMenu_->removeAction(Action("FileHide"));
    if (windows_)
        for (QWidget* w : windows_->ToolWindows())
            if (w->isVisible()) {
                w->activateWindow();
                break;
            }
    hide();
}

void TQvpMainFrm::FileShowExecute()
{
    Action("FileShow")->setShortcut({});
    Action("FileHide")->setShortcut(Qt::Key_F4);
    // The swap back is done only after a hide put FileShow in the menu; showing an already shown
    // window leaves the menu as it is.
    if (trayMenu_->actions().contains(Action("FileShow"))) {
        trayMenu_->insertAction(Action("FileShow"), Action("FileHide"));
        trayMenu_->removeAction(Action("FileShow"));
    }
    show();
    raise();
    activateWindow();
    // With "Always" the icon stays after the window returns; otherwise it goes away with the hide
    // it served.
    if (!settings_.TrayAlways)
        RemoveTrayIcon();
}

void TQvpMainFrm::BuildShortcuts()
{
    const std::pair<const char*, QKeySequence> kShortcuts[] = {
        {"FileHide", Qt::Key_F4},
        {"FileList", Qt::Key_F5},
        {"FileEqalizer", Qt::Key_F6},
        {"FileLyrics", Qt::Key_F7},
        {"FileSpeed", Qt::Key_F8},
        {"FileCdg", Qt::Key_F9},
        {"PlayPlay", QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {"PlayStop", QKeySequence(Qt::CTRL | Qt::Key_Down)},
        {"PlayPause", QKeySequence(Qt::CTRL | Qt::Key_Up)},
        {"PlayPrev", QKeySequence(Qt::CTRL | Qt::Key_Left)},
        {"PlayNext", QKeySequence(Qt::CTRL | Qt::Key_Right)},
    };
    // FileShow gets no key here: F4 passes to it only while the window is hidden, in
    // FileHideExecute.
    for (const auto& [key, sequence] : kShortcuts)
        Action(key)->setShortcut(sequence);
    // Commands without a menu item of their own: only their keys reach them.
    const auto keyOnly = [this](const char* key, const QKeySequence& sequence, auto run) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(key));
        action->setShortcut(sequence);
        actions_[key] = action;
        addAction(action);
        connect(action, &QAction::triggered, this, run);
    };
    // Both channels move by the same step, each clamped to 0..15: left 15, right 14 with step 1
    // gives 15 and 15; the panel shows the levels before the player gets them.
    const auto louder = [this](int step) {
        const int left = std::clamp(player_->GetLeftVolume() + step, 0, 15);
        const int right = std::clamp(player_->GetRightVolume() + step, 0, 15);
        volPanel_->SetLevels(left, right);
        player_->SetVolume(left, right);
    };
    keyOnly("EffectVolUp", QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)), [louder] { louder(-1); });
    keyOnly("EffectVolDown", QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)), [louder] { louder(1); });
}

// Only the width can change, from 385 pixels up to the screen's.
void TQvpMainFrm::ApplySizeLimits()
{
    // The height stays at the size hint; the width may range from 385 up to the screen's width, or
    // without limit when no screen is known.
    const int height = sizeHint().height();
    setMinimumSize(385, height);
    const QScreen* s = screen() ? screen() : QApplication::primaryScreen();
    setMaximumSize(s ? s->size().width() : QWIDGETSIZE_MAX, height);
}

void TQvpMainFrm::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
    const int key = event->key();
    // Only Ctrl without Shift is handled here; every other key goes to the base class.
    if (!windows_ || !ctrl || shift) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    TPlayListForm& list = *windows_->PlayListForm;
    // Ctrl+E, for example, toggles drive "E:" in the track list.
    if (key >= Qt::Key_A && key <= Qt::Key_Z && !alt) {
        list.ToggleDrive(std::string{static_cast<char>('A' + key - Qt::Key_A), ':'});
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Ctrl+3 toggles "3:" and Ctrl+Alt+3 toggles "13:", so drives 10 to 19 get keys too.
        const char digit = static_cast<char>('0' + key - Qt::Key_0);
        list.ToggleDrive(alt ? std::string{'1', digit, ':'} : std::string{digit, ':'});
    } else if (key == Qt::Key_Slash && (mods & Qt::KeypadModifier)) {
        // Ctrl with the keypad slash checks every row; adding Alt unchecks them all.
        alt ? list.UnCheckAll() : list.CheckAll();
    } else {
        QMainWindow::keyPressEvent(event);
    }
}

} // namespace vantrel
