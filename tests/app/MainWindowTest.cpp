// The main window against the real player and an emulated drive: which actions are
// enabled in each state, the drive keys, the volume sliders, the tray rules, the size
// limits, the seek bar, and screenshots of the finished window.
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "app/DisplayPanel.h"
#include "app/PlayListForm.h"
#include "app/SpeedDlg.h"
#include "app/VolumePanel.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {
namespace {

// Fixture for the main-window tests: each test starts the windows on the two-track disc of Plan,
// then drives actions, keys and mouse events and checks the window and the player.
class MainWindowFixture : public AppFixture {
protected:
    std::string Plan() const override
    {
        // The tests below read each track as 20 seconds long: the seek bar's maximum is 20 and the
        // time text ends in 00:20.
        return "disc title=\"Night Drive\" performer=\"The Examples\"\n"
               "track length=00:20:00 title=\"Opening Lights\"\n"
               "track length=00:20:00 title=\"Second Road\"";
    }

    // Both settings files are written before Start, and each call replaces any earlier content.
    // The drive section is named after the image's letter so it applies to the emulated drive.
    void StartWith(const std::string& settings)
    {
        dir.Write("conf/vantrel.ini", settings);
        dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=2\r\n");
        TStartupArgs args;
        args.image = image;
        Start(args);
    }

    // Only a key press is sent, with no release, and sendEvent delivers it to the main window at
    // once, so its effect can be checked right after the call.
    void Key(int key, Qt::KeyboardModifiers mods)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(main.get(), &press);
    }

    // Positions are in the volume panel's own coordinates. A release carries no held buttons,
    // while a press or move holds the given button, as a real drag would.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget& panel = main->VolumePanel();
        QMouseEvent event(type, at, panel.mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), mods);
        QApplication::sendEvent(&panel, &event);
    }

    void Shot(const std::string& name)
    {
        std::string file = name;
        if (main->devicePixelRatio() > 1.5)
            file.insert(file.rfind('.'), "@2x");
        QDir().mkpath(QStringLiteral(SCREENS_DIR));
        EXPECT_TRUE(main->grab().save(QString::fromStdString(std::string(SCREENS_DIR) + "/" + file)));
    }

    // Whether the action's icon is drawn in the highlight colour (Play while playing, Pause
    // while paused).
    bool Lit(const char* key)
    {
        // The icon is rendered at 32 pixels, and only fully opaque pixels are compared, so blended
        // edge pixels never count as lit.
        const QImage image = main->Action(key)->icon().pixmap(32).toImage();
        const QColor lit = main->palette().color(QPalette::Highlight);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() == 255 && c.rgb() == lit.rgb())
                    return true;
        return false;
    }

    // The player counts as started only once its time has moved past zero, not just when it
    // reports playing.
    bool PlayingSteadily()
    {
        return WaitFor([&] { return main->Player().IsPlaying() && main->Player().GetTime() > 0; });
    }
};

// The steps run in order and each one builds on the state the previous step left behind.
TEST_F(MainWindowFixture, PlayButtonsAreEnabledExactlyWhileATrackIsStarted)
{
    StartWith("");
    struct Step {
        const char* name;
        const char* action; // null: the state after start-up
        bool stopAndPause;
    };
    const Step steps[] = {{"idle", nullptr, false},
                          {"playing", "PlayPlay", true},
                          {"paused", "PlayPause", true},
                          {"resumed", "PlayPlay", true},
                          {"stopped", "PlayStop", false}};
    for (const Step& step : steps) {
        if (step.action) {
            main->Action(step.action)->trigger();
            // Only Play is waited on, until the player reports a running time; the other actions
            // are checked right after they are triggered.
            if (std::string(step.action) == "PlayPlay") {
                ASSERT_TRUE(PlayingSteadily()) << step.name;
            }
        }
        EXPECT_EQ(main->Action("PlayStop")->isEnabled(), step.stopAndPause) << step.name;
        EXPECT_EQ(main->Action("PlayPause")->isEnabled(), step.stopAndPause) << step.name;
        EXPECT_TRUE(main->Action("PlayPlay")->isEnabled()) << step.name;
        EXPECT_TRUE(main->Action("Eject")->isEnabled()) << step.name;
    }
    // After the final Stop step the player must have stopped as well as disabled Stop and Pause.
    EXPECT_FALSE(main->Player().IsPlaying());
}

TEST_F(MainWindowFixture, PlayPauseSeekAndStopFromTheWindow)
{
    StartWith("");
    main->Action("PlayPlay")->trigger();
    ASSERT_TRUE(PlayingSteadily());
    // The three panel lines are the track title, the disc title with the track number, and the
    // performer, all taken from Plan.
    EXPECT_EQ(main->Panel().Line(0), QStringLiteral("Opening Lights"));
    EXPECT_EQ(main->Panel().Line(1), QStringLiteral("(Night Drive - Tr.1)"));
    EXPECT_EQ(main->Panel().Line(2), QStringLiteral("The Examples"));
    // One second into a 20-second track, allowing up to 3 s for the drive to get there.
    ASSERT_TRUE(WaitFor([&] { return main->Panel().TimeText() == QStringLiteral("00:01/00:20"); }, std::chrono::seconds(3)))
        << main->Panel().TimeText().toStdString();
    Shot("main-playing.png");
    EXPECT_TRUE(Lit("PlayPlay"));
    EXPECT_FALSE(Lit("PlayPause"));

    main->Action("PlayPause")->trigger();
    ASSERT_TRUE(main->Player().IsPaused());
    EXPECT_FALSE(Lit("PlayPlay"));
    EXPECT_TRUE(Lit("PlayPause"));
    const QString paused = main->Panel().TimeText();
    // A condition that never holds turns WaitFor into a fixed 1200 ms delay, longer than one
    // second, so a running clock would have changed the text.
    WaitFor([] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_EQ(main->Panel().TimeText(), paused) << "the time stands while paused";
    main->Action("PlayPlay")->trigger();
    EXPECT_FALSE(main->Player().IsPaused());
    EXPECT_TRUE(Lit("PlayPlay"));
    EXPECT_FALSE(Lit("PlayPause"));

    // The seek bar counts seconds; letting go seeks the player to that second.
    auto* bar = main->findChild<QSlider*>(QStringLiteral("SeekBar"));
    ASSERT_EQ(bar->maximum(), 20);
    // The value is set while the slider is held down, so only the release seeks. This is the path
    // a user's drag takes.
    bar->setSliderDown(true);
    bar->setValue(12);
    bar->setSliderDown(false);
    ASSERT_TRUE(WaitFor([&] { return main->Player().GetTime() >= 12000; }, std::chrono::seconds(3)));
    // 12000 ms is the requested second, and the upper bound of 14000 leaves up to two seconds of
    // play after the seek.
    EXPECT_LT(main->Player().GetTime(), 14000);
    EXPECT_TRUE(WaitFor([&] { return main->Panel().TimeText().startsWith(QStringLiteral("00:1")); }));

    // Stop is triggered again on every poll until the player reports that it is no longer playing.
    ASSERT_TRUE(WaitFor([&] {
        main->Action("PlayStop")->trigger();
        return !main->Player().IsPlaying();
    }));
    // After Stop, both the time text and the seek bar return to zero.
    EXPECT_EQ(main->Panel().TimeText(), QStringLiteral("00:00/00:00"));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(Lit("PlayPlay"));
    EXPECT_FALSE(Lit("PlayPause"));
}

// A seek while paused moves where play resumes, in each mode that can pause; the panel
// shows the new place at once and the play stays paused until Play.
TEST_F(MainWindowFixture, SeekingWhilePausedMovesWherePlayResumes)
{
    StartWith("");
    auto* bar = main->findChild<QSlider*>(QStringLiteral("SeekBar"));
    main->Action("PlayPlay")->trigger();
    ASSERT_TRUE(PlayingSteadily());
    main->Action("PlayPause")->trigger();
    ASSERT_TRUE(main->Player().IsPaused());
    bar->setSliderDown(true);
    bar->setValue(12);
    bar->setSliderDown(false);
    EXPECT_TRUE(WaitFor([&] { return main->Panel().TimeText().startsWith(QStringLiteral("00:12")); }))
        << main->Panel().TimeText().toStdString();
    // A 300 ms pause shows that the seek does not resume play later on.
    WaitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(main->Player().IsPaused()) << "a seek does not resume";
    EXPECT_EQ(bar->value(), 12);
    main->Action("PlayPlay")->trigger();
    ASSERT_TRUE(WaitFor([&] { return main->Player().GetTime() >= 12000; }, std::chrono::seconds(3)))
        << main->Player().GetTime();
    EXPECT_LT(main->Player().GetTime(), 14000);
}

TEST_F(MainWindowFixture, DriveKeys)
{
    StartWith("");
    TPlayListForm& list = *windows->PlayListForm;
    const std::string drive = session.ImageLetter();
    // Qt's letter keys are consecutive, so drive "E" maps to Qt::Key_A + 4 = Qt::Key_E.
    const int letterKey = Qt::Key_A + (drive[0] - 'A');
    ASSERT_TRUE(list.IsLoaded(drive));
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        bool loadedAfter;
    };
    // The cases run in order: the second Ctrl+letter reloads the drive that the first one
    // unloaded.
    const Case cases[] = {
        {"Ctrl+Shift+letter does nothing", letterKey, Qt::ControlModifier | Qt::ShiftModifier, true},
        {"Alt+Ctrl+letter does nothing", letterKey, Qt::ControlModifier | Qt::AltModifier, true},
        {"the letter alone does nothing", letterKey, Qt::NoModifier, true},
        {"Ctrl+letter unloads the drive", letterKey, Qt::ControlModifier, false},
        {"Ctrl+letter again loads it", letterKey, Qt::ControlModifier, true},
        {"Ctrl+Alt+3 names drive 13:, not this one", Qt::Key_3, Qt::ControlModifier | Qt::AltModifier, true},
    };
    for (const Case& c : cases) {
        Key(c.key, c.mods);
        // The test waits for any load or unload to finish before it reads the drive's state.
        WaitForLoads();
        EXPECT_EQ(list.IsLoaded(drive), c.loadedAfter) << c.name;
    }
    // Every row is unchecked first, so checking by keypad / shows up in both of the plan's two
    // rows.
    list.UnCheckAll();
    Key(Qt::Key_Slash, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_TRUE(list.Model().Checked(0) && list.Model().Checked(1)) << "Ctrl+keypad / checks every row";
    Key(Qt::Key_Slash, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_FALSE(list.Model().Checked(0) || list.Model().Checked(1)) << "with Alt it unchecks them";
}

TEST_F(MainWindowFixture, VolumeSliderRules)
{
    // DispVol shows the volume panel, which starts with the left channel at 4 and the right at 9.
    StartWith("[Form]\r\nDispVol=True\r\n[Volume]\r\nLVol=4\r\nRVol=9\r\n");
    TVolumePanel& vol = main->VolumePanel();
    ASSERT_TRUE(vol.isVisible());
    EXPECT_EQ(vol.Level(0), 4);
    EXPECT_EQ(vol.Level(1), 9);
    // Each level is 3 pixels below the previous one, starting 1 pixel under the track's top. For
    // example, level 7 lies at top + 22.
    const auto yOfLevel = [&](int channel, int level) { return vol.Track(channel).top() + 3 * level + 1; };
    struct Case {
        const char* name;
        int channel;
        bool onKnob;
        Qt::MouseButton button;
        bool shift;
        int toLevel;
        int left, right; // the levels afterwards
    };
    // The cases build on one another: the middle-click case expects 12 and 5 because the right
    // click before it left the levels there.
    const Case cases[] = {
        {"dragging the left knob with Shift moves only the left", 0, true, Qt::LeftButton, true, 7, 7, 9},
        {"dragging without Shift makes both equal", 0, true, Qt::LeftButton, false, 2, 2, 2},
        {"a left click on the right track moves both", 1, false, Qt::LeftButton, false, 12, 12, 12},
        {"a right click on the right track moves only the right", 1, false, Qt::RightButton, false, 5, 12, 5},
        {"a middle click does nothing", 0, false, Qt::MiddleButton, false, 0, 12, 5},
        {"dragging past the bottom stops at 15", 1, true, Qt::LeftButton, true, 40, 12, 15},
    };
    for (const Case& c : cases) {
        const QRect knob = vol.Knob(c.channel);
        const QPoint press = c.onKnob ? knob.center()
                                      : QPoint(vol.Track(c.channel).center().x(), yOfLevel(c.channel, std::min(c.toLevel, 15)));
        const Qt::KeyboardModifiers mods = c.shift ? Qt::ShiftModifier : Qt::NoModifier;
        // If the knob already sat at the target, the drag could not show any movement, so the case
        // fails.
        if (c.onKnob && press.y() == yOfLevel(c.channel, c.toLevel))
            FAIL() << c.name;
        Mouse(QEvent::MouseButtonPress, press, c.button, mods);
        if (c.onKnob)
            Mouse(QEvent::MouseMove, QPoint(press.x(), yOfLevel(c.channel, c.toLevel)), c.button, mods);
        // The release comes back at the press point, so any level change comes only from the press
        // or the move.
        Mouse(QEvent::MouseButtonRelease, press, c.button, mods);
        EXPECT_EQ(vol.Level(0), c.left) << c.name;
        EXPECT_EQ(vol.Level(1), c.right) << c.name;
        EXPECT_EQ(main->Player().GetLeftVolume(), c.left) << c.name;
        EXPECT_EQ(main->Player().GetRightVolume(), c.right) << c.name;
    }
    // The volume keys stop at the ends.
    vol.SetLevels(0, 0);
    main->Action("EffectVolUp")->trigger();
    EXPECT_EQ(main->Player().GetLeftVolume(), 0);
    vol.SetLevels(15, 14);
    main->Action("EffectVolDown")->trigger();
    EXPECT_EQ(main->Player().GetLeftVolume(), 15);
    EXPECT_EQ(main->Player().GetRightVolume(), 15);
    Shot("main-volume-sliders.png");
}

TEST_F(MainWindowFixture, TrayRulesAndTheWindowsSize)
{
    StartWith("[Playback]\r\nMode=1\r\n[Tray]\r\nClickTray=False\r\n");
    // Tips are cut at 63 characters.
    EXPECT_EQ(TQvpMainFrm::CutTip(QString(70, QLatin1Char('x'))).size(), 63);
    main->Action("PlayPlay")->trigger();
    ASSERT_TRUE(PlayingSteadily());
    EXPECT_EQ(main->TrayTip(), QStringLiteral("Night Drive - Opening Lights"));
    // A double click plays the next track, and the single click it began does nothing.
    main->TrayActivated(QSystemTrayIcon::Trigger);
    main->TrayActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(main->CurrentRow(), 1);
    // The wait runs past the double-click interval plus 100 ms, so a single-click reaction held
    // back until then would already have shown.
    WaitFor([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 100));
    EXPECT_TRUE(main->isVisible()) << "without ClickTray a single click only brings the window up";
    // Hiding to a tray that this desktop does not have leaves the window in sight.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        main->Action("FileHide")->trigger();
        EXPECT_TRUE(main->isVisible());
    }
    // Only the width can change: from 385 pixels up to the screen's width.
    EXPECT_EQ(main->minimumWidth(), 385);
    // Equal minimum and maximum heights fix the height. The resize asks for a width of 200 and 50
    // more pixels of height, and both are held to their limits.
    EXPECT_EQ(main->minimumHeight(), main->maximumHeight());
    main->resize(200, main->height() + 50);
    EXPECT_EQ(main->width(), 385);
    EXPECT_EQ(main->height(), main->minimumHeight());
}

TEST_F(MainWindowFixture, StartingInTheTrayKeepsAWayBackToTheWindow)
{
    StartWith("[Tray]\r\nAtRun=True\r\n");
    main->hide();
    // The window is hidden first, so any visibility afterwards comes from ShowAtStart.
    main->ShowAtStart(true);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_TRUE(main->isVisible()) << "no tray to come back from: the window is shown";
    } else {
        EXPECT_FALSE(main->isVisible());
        ASSERT_TRUE(main->TrayShown());
        // While the window is hidden, the tray menu offers Show, not Hide, and Show keeps F4 as
        // its shortcut.
        EXPECT_TRUE(main->TrayMenu()->actions().contains(main->Action("FileShow")));
        EXPECT_FALSE(main->TrayMenu()->actions().contains(main->Action("FileHide")));
        EXPECT_EQ(main->Action("FileShow")->shortcut(), QKeySequence(Qt::Key_F4));
    }
}

TEST_F(MainWindowFixture, ATrackFileWithoutANumberPlaysTheDrivesFirstTrack)
{
    // StartWith is not used, so no vantrel.ini is written. The track file "<letter>:\foo.cda"
    // carries no track number, and play goes to row 0, track 1.
    dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=2\r\n");
    TStartupArgs args;
    args.image = image;
    args.trackFile = session.ImageLetter() + "\\foo.cda";
    Start(args);
    ASSERT_TRUE(PlayingSteadily());
    EXPECT_EQ(main->CurrentRow(), 0);
    ASSERT_NE(main->PlayingTrack(), nullptr);
    EXPECT_EQ(main->PlayingTrack()->TrackNumber, 1);
}

TEST_F(MainWindowFixture, ASoundDeviceThatCannotBeOpenedIsNamedAndPlayStops)
{
    dir.Write("conf/vantrel.ini", "[Playback]\r\nMode=1\r\n");
    // Written by hand rather than through StartWith, to give the drive PlayMode=3 along with the
    // Mode=1 settings.
    dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=3\r\n");
    TStartupArgs args;
    args.image = image;
    Start(args);
    // The device chosen earlier is gone: the ASIO kind's driver 99.
    main->Player().EditOutputSettings([](TOutputSettings& o) {
        o.OutputMode = 2;
        o.AsioDevIndex = 99;
    });
    main->Action("PlayPlay")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !main->LastError().isEmpty(); }));
    // The message names the missing device and the number of ASIO devices present, as the player
    // itself counts them.
    EXPECT_EQ(main->LastError(), QStringLiteral("No sound: see Playback method: no sound device 99 (") +
                                     QString::number(TKsCdPlayer::GetAsioOutNumDevs()) + QStringLiteral(" present)"));
    EXPECT_FALSE(main->Playing());
    // A null current track shows that play stopped rather than moving on to the next row.
    EXPECT_EQ(main->Player().GetCurrentTrack(), nullptr) << "play stopped at the first row instead of going on";
    Shot("main-no-sound.png");
}

TEST_F(MainWindowFixture, TheFreeSpeedEntryBringsUpTheSpeedWindowAndTheSpeedsShowInIt)
{
    StartWith("[Playback]\r\nMode=1\r\n");
    // IfMade gives null until the dialog has been built, and the EfeOpt action builds and shows
    // it.
    ASSERT_EQ(windows->SpeedDlg.IfMade(), nullptr) << "the speed window waits for its first use";
    main->Action("EfeOpt")->trigger();
    TSpeedDlg* speed = windows->SpeedDlg.IfMade();
    ASSERT_NE(speed, nullptr);
    EXPECT_TRUE(speed->isVisible());
    auto* presets = speed->findChild<QComboBox*>(QStringLiteral("SpeedCmb"));
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->currentText(), QStringLiteral("Opt."));
    // With the Opt. entry selected, the player's speed reads 4095.
    EXPECT_EQ(main->Player().GetSpeed(), 4095);
    main->Action("Efe2p1")->trigger();
    EXPECT_EQ(presets->currentText(), QStringLiteral("2x")) << "a speed chosen in the menu shows in the window";
}

TEST_F(MainWindowFixture, ScreenshotsWithABackgroundPictureAndInJapanese)
{
    // A 600 by 100 gradient is saved in the test folder, and its path becomes the BgBitMap
    // setting.
    QImage picture(600, 100, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 600, 0);
    gradient.setColorAt(0, QColor(170, 200, 240));
    gradient.setColorAt(1, QColor(240, 190, 210));
    painter.fillRect(picture.rect(), gradient);
    painter.end();
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.File("bg.png"))));
    StartWith("[Form]\r\nDispVol=True\r\nBgBitMap=" + dir.File("bg.png") + "\r\n");
    // The language is changed after start-up, so the first shot shows the idle window already in
    // Japanese.
    main->ChangeLanguage(paths.shareDir + "/Japanese.elf");
    Shot("main-idle-Japanese-volume.png");
    main->Action("PlayPlay")->trigger();
    ASSERT_TRUE(PlayingSteadily());
    // The test waits 1100 ms so the playing shot shows at least one elapsed second.
    WaitFor([] { return false; }, std::chrono::milliseconds(1100));
    Shot("main-playing-Japanese-background.png");
}

} // namespace
} // namespace vantrel
