// The equalizer, speed, play method and output windows driven through their controls on
// the offscreen platform: what they hand the player, what they keep in files, and what
// OK and Cancel leave behind. Screenshots go to SCREENS_DIR.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QScreen>
#include <QTabBar>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "AppFixture.h"
#include "app/PlayListForm.h"
#include "common/PulseServer.h"
#include "app/EqForm.h"
#include "app/OutputDlg.h"
#include "app/PlayMethodForm.h"
#include "app/SpeedDlg.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {
namespace {

// Fixture for driving the settings windows through their controls. Tests that need settings files
// write them into dir before calling Start(), which builds the main window, the player and the
// window set used below.
class SettingsWindows : public AppFixture {
protected:
    // Looks a child up by object name. A missing child is recorded as a non-fatal failure that
    // names it, and null is returned.
    template <class W> W* Child(QWidget& window, const char* name)
    {
        W* w = window.findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Shortcut to the main window's player, whose values the windows read and set.
    TKsCdPlayer& Player() { return main->Player(); }
    // Index of the drive the fixture's session mounted, found by its image letter. Per-drive
    // settings are read and edited through this index.
    int Drive() { return Player().GetDriveIndex(session.ImageLetter()); }

    void Shot(QWidget& w, std::string name)
    {
        if (w.devicePixelRatio() > 1.5)
            name.insert(name.rfind('.'), "@2x");
        QDir().mkpath(QStringLiteral(SCREENS_DIR));
        w.grab().save(QString::fromStdString(std::string(SCREENS_DIR) + "/" + name));
    }
};

// Traced by these checks: a band's gain, in half-decibel steps, is 30 minus its slider, so slider
// 0 is gain 30 and label "+15.0". The level is the slider minus 30, so 40 is +10 steps, +5.0 dB, a
// factor of 10^(5/20) ≈ 1.778. Slider 0 is -30 steps, -15.0 dB. Balance passes through unchanged.
TEST_F(SettingsWindows, EqualizerSlidersDriveThePlayerAndShowTheirValues)
{
    Start();
    TEqForm& eq = *windows->EqForm;
    // Each click toggles the box, and the player follows at once without OK, so the second click
    // at the end turns the equalizer off again.
    Child<QCheckBox>(eq, "EnabledCk")->click();
    EXPECT_TRUE(Player().GetEqEnabled());
    Child<QSlider>(eq, "LevelBar")->setValue(40);
    EXPECT_NEAR(Player().GetEqLevel(), 1.778, 1e-3);
    EXPECT_EQ(Child<QLabel>(eq, "VolValueLbl")->text(), QStringLiteral("+5.0dB"));
    Child<QSlider>(eq, "LevelBar")->setValue(0);
    EXPECT_EQ(Child<QLabel>(eq, "VolValueLbl")->text(), QStringLiteral("-15.0dB"));
    Child<QSlider>(eq, "BalanceBar")->setValue(50);
    EXPECT_EQ(Player().GetEqBalance(), 50);
    EXPECT_EQ(Child<QLabel>(eq, "BalanceValueLbl")->text(), QStringLiteral("+50"));
    Child<QSlider>(eq, "EquBar3")->setValue(0);
    EXPECT_EQ(Child<QLabel>(eq, "EquLbl3")->text(), QStringLiteral("+15.0"));
    EXPECT_EQ(eq.Current().Gain[3], 30);
    Child<QCheckBox>(eq, "EnabledCk")->click();
    EXPECT_FALSE(Player().GetEqEnabled());
}

// With CustomFQ on, DefaultQ 2.0 becomes the bands' Q at start. Reset must still return to 3.0,
// not to that setting.
TEST_F(SettingsWindows, PresetsSaveLoadDeleteAndResetIgnoresTheDefaultQ)
{
    dir.Write("conf/vantrel.ini", "[Equalizer]\r\nDefaultQ=2.0\r\nCustomFQ=True\r\n");
    Start();
    TEqForm& eq = *windows->EqForm;
    QComboBox* names = Child<QComboBox>(eq, "PresetCmb");
    EXPECT_FLOAT_EQ(eq.Current().Q[0], 2.0f);
    Child<QSlider>(eq, "EquBar0")->setValue(10);
    Child<QSlider>(eq, "LevelBar")->setValue(36);
    names->setEditText(QStringLiteral("Loud"));
    // Save takes the name typed in the combo's edit field and writes "<name>.equ" into the preset
    // folder. The new name lands at index 0 of the list.
    Child<QPushButton>(eq, "SaveBtn")->click();
    const std::string file = eq.PresetDir() + "/Loud.equ";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(names->findText(QStringLiteral("Loud")), 0);
    const std::string saved = testing::TempDir::Read(file);
    // Slider 10 is gain 30 - 10 = 20, slider 36 is level 6, and the configured Q is written with
    // one decimal.
    EXPECT_NE(saved.find("Gain0=20"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Level=6"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Q0=2.0"), std::string::npos) << saved;

    // Reset clears gains and level to 0, so the player's level factor is exactly 1.0, and it
    // empties the preset name.
    Child<QPushButton>(eq, "ResetBtn")->click();
    EXPECT_EQ(eq.Current().Gain[0], 0);
    EXPECT_EQ(eq.Current().Level, 0);
    EXPECT_FLOAT_EQ(eq.Current().Q[0], 3.0f);
    EXPECT_FLOAT_EQ(Player().GetEqLevel(), 1.0f);
    EXPECT_TRUE(names->currentText().isEmpty());

    names->setCurrentIndex(0);
    // Selecting index 0 is followed by a direct call of the load handler, which reads Loud.equ
    // back. Gain 20 shows as "+10.0".
    eq.PresetCmbClick();
    EXPECT_EQ(eq.Current().Gain[0], 20);
    EXPECT_EQ(Child<QLabel>(eq, "EquLbl0")->text(), QStringLiteral("+10.0"));
    EXPECT_EQ(eq.Current().Level, 6);

    // A name that would leave the presets folder is refused.
    names->setEditText(QStringLiteral("../Escaped"));
    Child<QPushButton>(eq, "SaveBtn")->click();
    // Saving under "../Escaped" must create nothing one folder above the presets.
    EXPECT_FALSE(fs::exists(eq.PresetDir() + "/../Escaped.equ"));

    names->setEditText(QStringLiteral("Loud"));
    // Delete removes both the file and the list entry of the typed name.
    Child<QPushButton>(eq, "DelBtn")->click();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(names->findText(QStringLiteral("Loud")), -1);
    // Deleting a preset that is no file changes nothing.
    names->addItem(QStringLiteral("Ghost"));
    names->setEditText(QStringLiteral("Ghost"));
    Child<QPushButton>(eq, "DelBtn")->click();
    // "Ghost" exists only in the list. With no file behind it, Delete leaves the entry where it
    // was.
    EXPECT_EQ(names->findText(QStringLiteral("Ghost")), 0);
}

TEST_F(SettingsWindows, TheDefaultPresetIsLoadedAtStartAndWrittenAtTheEnd)
{
    // Default.equ in conf is read at start. Gain2=NaN is not a number, and the test expects that
    // band to come out as 0 while the rest of the file still loads.
    dir.Write("conf/Default.equ", "[Equalizer]\r\nLevel=4\r\nBalance=-20\r\nGain14=-12\r\nGain2=NaN\r\n");
    Start();
    // The player starts with the preset before the window is ever opened.
    EXPECT_EQ(windows->EqForm.IfMade(), nullptr);
    EXPECT_EQ(Player().GetEqBalance(), -20);
    // At 0.5 dB per level step, Level=4 is +2 dB, which is the factor EqStepsToFactor(4) is
    // expected to give.
    EXPECT_FLOAT_EQ(Player().GetEqLevel(), EqStepsToFactor(4));
    TEqForm& eq = *windows->EqForm;
    // Level 4 shows as slider 30 + 4 = 34. Gain -12 shows as slider 30 - (-12) = 42, with label
    // -6.0.
    EXPECT_EQ(Child<QSlider>(eq, "LevelBar")->value(), 34);
    EXPECT_EQ(Player().GetEqBalance(), -20);
    EXPECT_EQ(Child<QSlider>(eq, "EquBar14")->value(), 42);
    EXPECT_EQ(Child<QLabel>(eq, "EquLbl14")->text(), QStringLiteral("-6.0"));
    EXPECT_EQ(eq.Current().Gain[2], 0);
    // Slider 23 is gain 7. Closing the main window must write it to Default.equ and keep gain 14
    // as the file gave it.
    Child<QSlider>(eq, "EquBar1")->setValue(30 - 7);
    main->close();
    const std::string written = testing::TempDir::Read(dir.File("conf/Default.equ"));
    EXPECT_NE(written.find("Gain1=7"), std::string::npos) << written;
    EXPECT_NE(written.find("Gain14=-12"), std::string::npos) << written;
}

TEST_F(SettingsWindows, SpeedWindowRowsModesAndPresets)
{
    Start();
    TSpeedDlg& speed = *windows->SpeedDlg;
    speed.show();
    QApplication::processEvents();
    // The normal row: its knee above 200, and the window held at 385 wide.
    Child<QSlider>(speed, "SpeedExBar")->setValue(250);
    // In the normal row, slider 250 maps to 300%, which is the factor 3.0 that Factor() reports.
    EXPECT_EQ(Child<QLabel>(speed, "SpeedLbl")->text(), QStringLiteral("300%"));
    EXPECT_DOUBLE_EQ(speed.Factor(), 3.0);
    // Resizing wider in normal mode is undone: the width snaps back to kNormalWidth.
    speed.resize(700, speed.height());
    QApplication::processEvents();
    EXPECT_EQ(speed.width(), TSpeedDlg::kNormalWidth);
    // A row of another mode does not set the speed.
    Child<QSlider>(speed, "SpeedEx2Bar")->setValue(1500);
    EXPECT_DOUBLE_EQ(speed.Factor(), 3.0);

    // Switching to cent mode shows Panel3, hides Panel1 and converts the current factor to cents.
    // 1200 cents is a factor of 2 and the slider's top, so 3.0 is held there.
    speed.SetCentMode(true);
    EXPECT_TRUE(Child<QWidget>(speed, "Panel3")->isVisible());
    EXPECT_FALSE(Child<QWidget>(speed, "Panel1")->isVisible());
    EXPECT_EQ(Child<QSlider>(speed, "SpeedEx3Bar")->value(), 1200); // 3.0 is beyond an octave
    // 702 cents is 2^(702/1200) ≈ 1.4999, within 1e-3 of 1.5. The label shows the cents with their
    // sign.
    Child<QSlider>(speed, "SpeedEx3Bar")->setValue(702);
    EXPECT_NEAR(speed.Factor(), 1.5, 1e-3);
    EXPECT_EQ(Child<QLabel>(speed, "Speed3Lbl")->text(), QStringLiteral("+702"));
    // In the fine and cent modes the window may be as wide as the screen.
    const int wide = std::min(600, std::max(speed.screen()->availableGeometry().width(), TSpeedDlg::kNormalWidth));
    speed.resize(600, speed.height());
    QApplication::processEvents();
    EXPECT_EQ(speed.width(), wide);
    // Fine mode and cent mode exclude each other. The fine row still holds the 1500 set earlier
    // while another mode was active.
    speed.SetFineMode(true);
    EXPECT_FALSE(speed.CentMode());
    EXPECT_EQ(Child<QSlider>(speed, "SpeedEx2Bar")->value(), 1500);
    // Leaving fine mode drops back to normal mode and its fixed width.
    speed.SetFineMode(false);
    EXPECT_EQ(speed.width(), TSpeedDlg::kNormalWidth);
    TMainSettings s;
    // TakePlaces copies window state into the settings struct. The wide width is remembered even
    // though both modes are now off.
    windows->TakePlaces(s);
    EXPECT_EQ(s.CentWidth, wide);
    EXPECT_FALSE(s.PreciseMode || s.CentMode);

    // The preset list runs the main window's speed actions and follows them.
    QComboBox* presets = Child<QComboBox>(speed, "SpeedCmb");
    // The index change is followed by a direct call of the change handler. That runs the main
    // window's speed action for entry 4, which sets the player's speed to 2.
    presets->setCurrentIndex(4);
    speed.SpeedCmbChange();
    EXPECT_EQ(Player().GetSpeed(), 2);
    // The other direction: triggering a speed action in the main window makes the combo show the
    // matching entry.
    main->Action("Efe1p2")->trigger();
    EXPECT_EQ(presets->currentText(), QStringLiteral("1/2x"));
}

// One control of the play method dialog: how the player's value is set, how the control
// shows it, how the test changes it, and what the player holds after OK.
struct TControlCase {
    // Object name of the control in the play method dialog.
    const char* control;
    // Puts a known value into the player, for the given drive index, before the dialog shows it.
    std::function<void(TKsCdPlayer&, int)> setPlayer;
    // True when the control shows that value.
    std::function<bool(QWidget*)> shows;
    // Edits the control. Null leaves it as shown.
    std::function<void(QWidget*)> change;
    // True when the player holds the edited value after OK. Null means this control gets no check
    // of its own.
    std::function<bool(TKsCdPlayer&, int)> afterOk;
};

// Checker comparing a line edit's text with the given UTF-8 string. The pointer is captured, not
// the text; callers pass string literals, so it stays valid.
template <class T> std::function<bool(QWidget*)> ShowsText(const char* text)
{
    return [text](QWidget* w) { return static_cast<QLineEdit*>(w)->text() == QString::fromUtf8(text); };
}
// Editor that replaces a line edit's whole text.
std::function<void(QWidget*)> Type(const char* text)
{
    return [text](QWidget* w) { static_cast<QLineEdit*>(w)->setText(QString::fromUtf8(text)); };
}
// Checker on a combo's current index.
std::function<bool(QWidget*)> ShowsIndex(int index)
{
    return [index](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex() == index; };
}
// Editor picking a combo entry by index. Qt's setCurrentIndex emits the index-change signals but
// not activated.
std::function<void(QWidget*)> Pick(int index)
{
    return [index](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(index); };
}
// Checker that works for check boxes and radio buttons alike, through QAbstractButton.
std::function<bool(QWidget*)> ShowsChecked(bool on)
{
    return [on](QWidget* w) { return static_cast<QAbstractButton*>(w)->isChecked() == on; };
}
// Editor flipping the check state with setChecked. In Qt this emits toggled but not clicked.
std::function<void(QWidget*)> Toggle()
{
    return [](QWidget* w) { static_cast<QAbstractButton*>(w)->setChecked(!static_cast<QAbstractButton*>(w)->isChecked()); };
}

// One entry per control. Each pairs a starting value with a different edited value, so a control
// that ignores either the player or the edit shows up.
std::vector<TControlCase> PlayMethodCases()
{
    using P = TKsCdPlayer;
    return {
        {"TimeOffsetEdit", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.TimeOffset = -77; }); },
         ShowsText<QLineEdit>("-77"), Type("123"), [](P& p, int i) { return p.GetDriveSettings(i).TimeOffset == 123; }},
        {"TimeOffsetCk",
         [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.UseTimeOffset = true; }); },
         ShowsChecked(true), Toggle(), [](P& p, int i) { return !p.GetDriveSettings(i).UseTimeOffset; }},
        {"GainEdit", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.Gain = 150; }); },
         ShowsText<QLineEdit>("150"), Type("999"), [](P& p, int i) { return p.GetDriveSettings(i).Gain == 999; }},
        {"OffsetEdit", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.OffsetSamples = -588; }); },
         ShowsText<QLineEdit>("-588"), Type("5880"),
         [](P& p, int i) { return p.GetDriveSettings(i).OffsetSamples == 5880; }},
        {"ReadAtOnceEdit", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.ReadAtOnce = 30; }); },
         ShowsText<QLineEdit>("30"), Type("10"),
         [](P& p, int i) {
             // After OK, with 10 typed as read-at-once, the test expects Overlaps 9 and Compares
             // 1, although OverReadsEdit and ComparesEdit were given 12 and 0.
             return p.GetDriveSettings(i).ReadAtOnce == 10 && p.GetDriveSettings(i).Overlaps == 9 &&
                    p.GetDriveSettings(i).Compares == 1;
         }},
        {"OverReadsEdit", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.Overlaps = 7; }); },
         ShowsText<QLineEdit>("7"), Type("12"), nullptr},
        {"ComparesEdit", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.Compares = 3; }); },
         ShowsText<QLineEdit>("3"), Type("0"), nullptr},
        {"BufLengthEdit", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.BufLength = 750; }); },
         ShowsText<QLineEdit>("750"), Type("60"), [](P& p, int i) { return p.GetDriveSettings(i).BufLength == 60u; }},
        {"NumBufEdit", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.NumBuffers = 6; }); },
         ShowsText<QLineEdit>("6"), Type("255"), [](P& p, int i) { return p.GetDriveSettings(i).NumBuffers == 255; }},
        {"UseNormCk", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.UseNormalizer = false; }); },
         ShowsChecked(false), Toggle(), [](P& p, int i) { return p.GetDriveSettings(i).UseNormalizer; }},
        {"TocCmb", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.ReadTocMode = 1; }); },
         ShowsIndex(1), Pick(0), [](P& p, int i) { return p.GetDriveSettings(i).ReadTocMode == 0; }},
        {"BcdCk", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.Bcd = true; }); },
         ShowsChecked(true), Toggle(), [](P& p, int i) { return !p.GetDriveSettings(i).Bcd; }},
        {"GapCmb", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.PreGapMode = 2; }); },
         ShowsIndex(2), Pick(1), [](P& p, int i) { return p.GetDriveSettings(i).PreGapMode == 1; }},
        {"GapCmb2", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.PreGapMethod = 3; }); },
         ShowsIndex(3), Pick(2), [](P& p, int i) { return p.GetDriveSettings(i).PreGapMethod == 2; }},
        {"DrvTypeCmb",
         [](P& p, int i) {
             // The enum is built from a plain number, and the combo is expected to show the same
             // number as its index.
             p.EditDriveSettings(i, [&](TDriveSettings& s) { s.RipMethod = static_cast<RipMethods>(2); });
         },
         ShowsIndex(2), Pick(4), [](P& p, int i) { return p.GetDriveSettings(i).RipMethod == 4; }},
        {"SubCodeCmb",
         [](P& p, int i) {
             // As above: the sub-code value 2 is expected at combo index 2.
             p.EditDriveSettings(i, [&](TDriveSettings& s) { s.SubCodeMode = static_cast<SubCodeModes>(2); });
         },
         ShowsIndex(2), Pick(1), [](P& p, int i) { return p.GetDriveSettings(i).SubCodeMode == 1; }},
        {"MuteGapCk", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.MuteGap = true; }); },
         ShowsChecked(true), Toggle(), [](P& p, int i) { return !p.GetDriveSettings(i).MuteGap; }},
        {"CdgSyncCk", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.CdgSyncEnabled = false; }); },
         ShowsChecked(false), nullptr, [](P& p, int i) { return !p.GetDriveSettings(i).CdgSyncEnabled; }},
        {"SpeedCk", [](P& p, int i) { p.EditDriveSettings(i, [&](TDriveSettings& s) { s.ReadSpeedEnabled = true; }); },
         ShowsChecked(false), nullptr,
         [](P& p, int i) { return !p.GetDriveSettings(i).ReadSpeedEnabled; }}, // no speeds detected yet: unchecked
        {"PriorityCmb", [](P& p, int) { p.SetPlayPriority(ppHighest); }, ShowsIndex(4), Pick(0),
         [](P& p, int) { return p.GetPlayPriority() == ppLowest; }},
        {"IntFmtCmb", [](P& p, int) { p.EditOutputSettings([&](TOutputSettings& s) { s.InternalFormat = 4; }); },
         ShowsIndex(4), Pick(2), [](P& p, int) { return p.GetOutputSettings().InternalFormat == 2; }},
        {"OutputModeCmb", [](P& p, int) { p.EditOutputSettings([&](TOutputSettings& s) { s.OutputMode = 2; }); },
         ShowsIndex(2), Pick(1), [](P& p, int) { return p.GetOutputSettings().OutputMode == 1; }},
        {"UseFilterCk", [](P& p, int) { p.DeEmphasize = false; }, ShowsChecked(false), Toggle(),
         [](P& p, int) { return p.DeEmphasize; }},
    };
}

TEST_F(SettingsWindows, PlayMethodShowsThePlayersValuesAndOkHandsEveryOneBack)
{
    Start();
    TKsCdPlayer& p = Player();
    const int d = Drive();
    // Digital play mode is set first, so the PmDigital radio must be checked on show.
    p.EditDriveSettings(d, [&](TDriveSettings& s) { s.PlayMode = pmDigital; });
    // All starting values go into the player before the dialog is built and shown, so showing it
    // has to read every one of them.
    const auto cases = PlayMethodCases();
    for (const TControlCase& c : cases)
        c.setPlayer(p, d);
    TPlayMethodForm& dlg = *windows->PlaySetDlg;
    dlg.show();
    QApplication::processEvents();
    EXPECT_TRUE(dlg.Control<QRadioButton>("PmDigital")->isChecked());
    // First pass: every control must show the player's value. The edits made here are then thrown
    // away by Cancel.
    for (const TControlCase& c : cases) {
        QWidget* w = Child<QWidget>(dlg, c.control);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(c.shows(w)) << c.control << " does not show the player's value";
        if (c.change)
            c.change(w);
    }
    // Cancel leaves the player as it was.
    const TDrivePending before = TakeDrivePending(p, d, TDriveExtras{});
    dlg.reject();
    EXPECT_EQ(TakeDrivePending(p, d, TDriveExtras{}), before);
    // Output mode and de-emphasis still hold their starting values, 2 and false.
    EXPECT_EQ(p.GetOutputSettings().OutputMode, 2);
    EXPECT_FALSE(p.DeEmphasize);

    // OK hands back every changed value.
    dlg.show();
    QApplication::processEvents();
    for (const TControlCase& c : cases)
        if (c.change)
            c.change(Child<QWidget>(dlg, c.control));
    // Analog is chosen through the radio's click, as a user would choose it.
    dlg.Control<QRadioButton>("PmAnalog")->click();
    // OkBtnClick returns whether the values were accepted. The refusal test below checks that a
    // false result hands nothing over.
    ASSERT_TRUE(dlg.OkBtnClick());
    EXPECT_EQ(p.GetDriveSettings(d).PlayMode, pmAnalog);
    for (const TControlCase& c : cases) {
        if (c.afterOk) {
            EXPECT_TRUE(c.afterOk(p, d)) << c.control << " was not handed back";
        }
    }
}

TEST_F(SettingsWindows, PlayMethodRefusesTypedValuesOutOfRangeWithTheReason)
{
    Start();
    TKsCdPlayer& p = Player();
    const int d = Drive();
    p.EditDriveSettings(d, [&](TDriveSettings& s) { s.PlayMode = pmDigital; });
    TPlayMethodForm& dlg = *windows->PlaySetDlg;
    dlg.show();
    QApplication::processEvents();
    const TDrivePending before = TakeDrivePending(p, d, TDriveExtras{});
    // One bad text per control: past a limit, not a number, or empty.
    const std::pair<const char*, const char*> bad[] = {
        {"ReadAtOnceEdit", "60"}, {"TimeOffsetEdit", "-10001"}, {"GainEdit", "0"},  {"OffsetEdit", "12x"},
        {"NumBufEdit", "256"},    {"BufLengthEdit", "5"},       {"SpinUpEdit", ""}, {"SpinIntervalEdit", "10000"}};
    for (const auto& [control, text] : bad) {
        // FormShow reloads every field from the player, so each round has exactly one bad field.
        dlg.FormShow();
        QLineEdit* edit = dlg.Control<QLineEdit>(control);
        ASSERT_NE(edit, nullptr) << control;
        edit->setText(QString::fromUtf8(text));
        // Each refusal must make the reason label visible; the label starts with "Out of range:"
        // and quotes the rejected text.
        EXPECT_FALSE(dlg.OkBtnClick()) << control << " = " << text;
        QLabel* reason = dlg.Control<QLabel>("ErrorLbl");
        EXPECT_TRUE(reason->isVisibleTo(&dlg)) << control;
        EXPECT_TRUE(reason->text().startsWith(QStringLiteral("Out of range:"))) << reason->text().toStdString();
        EXPECT_TRUE(reason->text().contains(QString::fromUtf8(text))) << reason->text().toStdString();
        // A refused OK must leave the drive's pending state as it was.
        EXPECT_EQ(TakeDrivePending(p, d, TDriveExtras{}), before) << control;
    }
    dlg.reject();
}

TEST_F(SettingsWindows, LayoutSwitchAndSpeedDetectionSurviveCancel)
{
    Start();
    TKsCdPlayer& p = Player();
    const int d = Drive();
    p.EditDriveSettings(d, [&](TDriveSettings& s) { s.PlayMode = pmDigital; });
    // A read speed of 0 is the case the detection check below relies on.
    p.EditDriveSettings(d, [&](TDriveSettings& s) { s.ReadSpeed = 0; });
    TPlayMethodForm& dlg = *windows->PlaySetDlg;
    dlg.show();
    QApplication::processEvents();
    // The dialog opens in the easy layout: the advanced panel is hidden, and the button names the
    // other layout.
    EXPECT_FALSE(dlg.AdvancedLayout());
    EXPECT_FALSE(dlg.Control<QWidget>("AdvPanel")->isVisible());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Playback method settings (Easy)"));
    EXPECT_EQ(dlg.Control<QPushButton>("AdvBtn")->text(), QStringLiteral("&Advanced"));
    Shot(dlg, "playmethod-easy-English.png");
    const int easyWidth = dlg.width();
    // Switching to advanced shows the panel, changes the title and button, and widens the dialog.
    dlg.AdvBtnClick();
    QApplication::processEvents();
    EXPECT_TRUE(dlg.Control<QWidget>("AdvPanel")->isVisible());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Playback method settings (Advanced)"));
    EXPECT_EQ(dlg.Control<QPushButton>("AdvBtn")->text(), QStringLiteral("&Easy"));
    EXPECT_GT(dlg.width(), easyWidth);

    QComboBox* speeds = dlg.Control<QComboBox>("SpeedCmb");
    // Until detection runs, no speeds are listed and the speed box is disabled.
    EXPECT_EQ(speeds->count(), 0);
    EXPECT_FALSE(dlg.Control<QCheckBox>("SpeedCk")->isEnabled());
    // SpeedBtnClick fills the list; each entry's text ends in "KB )".
    dlg.SpeedBtnClick();
    ASSERT_GT(speeds->count(), 0);
    // A pending speed of 0 selects the last entry, and stays 0 until one is picked.
    EXPECT_EQ(speeds->currentIndex(), speeds->count() - 1);
    EXPECT_EQ(dlg.DrivePending(d).Drive.ReadSpeed, 0u);
    EXPECT_TRUE(speeds->itemText(0).endsWith(QStringLiteral("KB )")));
    Shot(dlg, "playmethod-advanced-English.png");
    dlg.reject();

    // After Cancel and a second show, the advanced layout and the detected speeds remain, and
    // TakePlaces reports AdvMode.
    dlg.show();
    QApplication::processEvents();
    EXPECT_TRUE(dlg.AdvancedLayout());
    EXPECT_GT(speeds->count(), 0);
    TMainSettings s;
    windows->TakePlaces(s);
    EXPECT_TRUE(s.AdvMode);

    // With audio only, the track start and mute boxes are cleared, CD+G sync disabled.
    dlg.Control<QComboBox>("DrvTypeCmb")->setCurrentIndex(0);
    QComboBox* sub = dlg.Control<QComboBox>("SubCodeCmb");
    sub->setCurrentIndex(3);
    dlg.Control<QComboBox>("DrvTypeCmb")->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, and the checks below expect the dialog's response
    // to activated, so the test emits it by hand.
    emit dlg.Control<QComboBox>("DrvTypeCmb")->activated(2);
    // The sub-code list is trimmed to three entries and falls back to index 0.
    EXPECT_EQ(sub->count(), 3);
    EXPECT_EQ(sub->currentIndex(), 0);
    EXPECT_FALSE(dlg.Control<QCheckBox>("SyncHeadCk")->isChecked());
    EXPECT_FALSE(dlg.Control<QCheckBox>("MuteGapCk")->isChecked());
    EXPECT_FALSE(dlg.Control<QCheckBox>("CdgSyncCk")->isEnabled());
    EXPECT_TRUE(dlg.Control<QLineEdit>("OffsetEdit")->isEnabled());
    dlg.reject();
}

TEST_F(SettingsWindows, OutputDialogShowsAndWritesBackOnlyItsTarget)
{
    Start();
    TPlayMethodForm& dlg = *windows->PlaySetDlg;
    TOutputDlg& out = *windows->OutSetDlg;
    // FormShow fills the play method dialog's pending copy of the output settings. The output
    // dialog reads and writes that copy, not the player.
    dlg.FormShow();
    TOutputPending& o = dlg.OutputPending();
    // Values set away from their defaults, so the display checks below can tell them apart.
    o.Output.WaveOutputFormat = 3;
    o.Output.WaveAc3Enabled = true;
    o.Output.WaveAc3Force48k = true;
    o.Output.AsioBufSize = 9;
    o.AsioPriority = 1;
    struct TTarget {
        int target;
        bool formatEnabled, ac3Enabled, ac3Checked, asioEnabled;
    };
    // waveOut with pass-through on: the format is not chosen.
    const TTarget targets[] = {
        {0, false, true, true, false}, {1, true, false, false, false}, {2, false, false, false, true},
        {3, true, false, false, false}, {7, false, true, true, false}};
    // Rows 0 and 7 expect pass-through enabled and checked; rows 1 and 3 expect a free format
    // without pass-through; only row 2 enables the ASIO group. The 48 kHz box is expected to be
    // enabled exactly when pass-through is checked.
    for (const TTarget& t : targets) {
        SCOPED_TRACE(t.target);
        // SetTarget picks which device's values FormShow loads into the controls.
        out.SetTarget(t.target);
        out.FormShow();
        EXPECT_EQ(out.findChild<QComboBox*>(QStringLiteral("OutFmtCmb"))->isEnabled(), t.formatEnabled);
        EXPECT_EQ(out.findChild<QCheckBox*>(QStringLiteral("Ac3Ck"))->isEnabled(), t.ac3Enabled);
        EXPECT_EQ(out.findChild<QCheckBox*>(QStringLiteral("Ac3Ck"))->isChecked(), t.ac3Checked);
        EXPECT_EQ(out.findChild<QCheckBox*>(QStringLiteral("Ac3_48kCk"))->isEnabled(), t.ac3Checked);
        EXPECT_EQ(out.findChild<QWidget*>(QStringLiteral("AsioGroup"))->isEnabled(), t.asioEnabled);
    }
    // Unchecking pass-through gives the format back; OK writes the waveOut values only.
    out.SetTarget(0);
    out.FormShow();
    // click() unchecks the box and emits its signal, which frees the format and disables the 48
    // kHz box.
    out.findChild<QCheckBox*>(QStringLiteral("Ac3Ck"))->click();
    EXPECT_TRUE(out.findChild<QComboBox*>(QStringLiteral("OutFmtCmb"))->isEnabled());
    EXPECT_FALSE(out.findChild<QCheckBox*>(QStringLiteral("Ac3_48kCk"))->isEnabled());
    out.findChild<QComboBox*>(QStringLiteral("OutFmtCmb"))->setCurrentIndex(5);
    // Only the waveOut format and pass-through may differ from the pending copy. The ASIO fields
    // and priority must come through untouched.
    TOutputPending expected = o;
    expected.Output.WaveOutputFormat = 5;
    expected.Output.WaveAc3Enabled = false;
    ASSERT_TRUE(out.OkBtnClick());
    EXPECT_EQ(o, expected);

    // ASIO: the shown values, a buffer size out of range refused, then written back.
    out.SetTarget(2);
    out.FormShow();
    QLineEdit* size = out.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    EXPECT_EQ(size->text(), QStringLiteral("9"));
    // The pending ASIO priority 1 is expected to show as combo index 3.
    EXPECT_EQ(out.findChild<QComboBox*>(QStringLiteral("AsioPriorityCmb"))->currentIndex(), 3);
    size->setText(QStringLiteral("101"));
    // 101 is outside 0 .. 100: OK fails, the pending copy keeps 9, and the error label names the
    // range.
    EXPECT_FALSE(out.OkBtnClick());
    EXPECT_EQ(o.Output.AsioBufSize, 9);
    EXPECT_TRUE(out.findChild<QLabel*>(QStringLiteral("ErrorLbl"))->text().contains(QStringLiteral("0 .. 100")));
    size->setText(QStringLiteral("100"));
    out.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("32"));
    // 100, the top of the range, is accepted along with the channel shift from Edit2. The waveOut
    // format 5 written earlier survives.
    ASSERT_TRUE(out.OkBtnClick());
    EXPECT_EQ(o.Output.AsioBufSize, 100);
    EXPECT_EQ(o.Output.AsioChShift, 32);
    EXPECT_EQ(o.Output.WaveOutputFormat, 5);

    // The play method dialog's OK hands the edited output values to the player.
    ASSERT_TRUE(dlg.OkBtnClick());
    EXPECT_EQ(Player().GetOutputSettings().AsioBufSize, 100);
    EXPECT_EQ(Player().GetOutputSettings().WaveOutputFormat, 5);
    EXPECT_FALSE(Player().GetOutputSettings().WaveAc3Enabled);
}

// The 1 kHz band cut while a 1 kHz tone plays digitally to the PulseAudio test sink: the
// level recorded from the sink's monitor falls to the band's gain within the buffers the
// output holds (here two of 200 ms), measured from where the recording stood when the
// slider moved.
TEST_F(SettingsWindows, MovingABandSliderDuringPlayChangesTheSoundAtTheSink)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sound server's client library has threads the race detector cannot see into";
#endif
    // Starts a private sound server for this test. The test skips when none can start.
    testing::PulseServer server;
    if (!server.Ready())
        GTEST_SKIP() << "no PulseAudio daemon could be started here";
    // A disc of one long 1 kHz tone in place of the fixture's.
    vdrive::DiscPlan plan;
    std::string error, image;
    fs::create_directories(dir.File("tone"));
    // A one-track plan of a 1000 Hz tone is built into an image in the tone folder, and that image
    // replaces the fixture's session.
    ASSERT_TRUE(vdrive::ParseDiscPlan("disc\ntrack length=00:30:00 audio=tone:1000", plan, error)) << error;
    ASSERT_TRUE(vdrive::MakeDisc(plan, dir.File("tone"), image, error)) << error;
    session = DriveSession();
    ASSERT_TRUE(session.Open(image, "", error)) << error;
    dir.Write("conf/vantrel.ini", "[Playback]\r\nOutputMode=1\r\n[Equalizer]\r\nEnabled=True\r\n");
    // The drive's section is keyed by the new session's image letter, so it can only be written
    // after Open.
    dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=3\r\nBufLength=200\r\nNumBuffers=2\r\n");
    TStartupArgs args;
    args.image = "loaded";
    Start(args);
    ASSERT_EQ(windows->PlayListForm->RowCount(), 1);
    ASSERT_TRUE(Player().GetEqEnabled());

    using Clock = std::chrono::steady_clock;
    // Keeps the event loop running for the given span in slices of at most 10 ms, so queued work
    // in the player and windows happens while the test waits.
    auto pump = [](std::chrono::milliseconds span) {
        const auto end = Clock::now() + span;
        while (Clock::now() < end)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    // Recording starts before play, so the tone's onset is in the file.
    testing::PulseServer::Recording recording(server.File("sink.raw"));
    main->Action("PlayPlay")->trigger();
    ASSERT_TRUE(Player().IsPlaying());
    pump(std::chrono::milliseconds(1500));
    // The move is placed in the recording by what the file holds at that moment, not by the
    // clock: the recorder starts capturing 20-40 ms before its first data reaches the file.
    const std::size_t movedFrames = recording.FramesSoFar();
    Child<QSlider>(*windows->EqForm, "EquBar8")->setValue(60); // -15 dB at 1 kHz
    pump(std::chrono::milliseconds(1500));
    main->Action("PlayStop")->trigger();
    recording.Stop();

    // The level of the left channel in blocks of 10 ms.
    const std::vector<std::uint32_t> frames = recording.Frames();
    // 441 frames is 10 ms at 44100 frames per second, so block n starts n/100 s into the file.
    constexpr std::size_t kBlock = 441;
    std::vector<double> level;
    for (std::size_t at = 0; at + kBlock <= frames.size(); at += kBlock) {
        double sum = 0;
        for (std::size_t i = at; i < at + kBlock; ++i) {
            const double v = static_cast<std::int16_t>(frames[i] & 0xFFFF);
            sum += v * v;
        }
        // RMS of the block. A sine of amplitude 16000 gives 16000/√2 ≈ 11314.
        level.push_back(std::sqrt(sum / kBlock));
    }
    // Block in which the slider moved: the frames counted at the move, divided by 441.
    const std::size_t moved = movedFrames / kBlock;
    // At least 100 blocks, one second, must follow the move.
    ASSERT_GT(level.size(), moved + 100) << "the recording is too short";
    // The tone at full level before the move (a sine of amplitude 16000).
    std::size_t first = 0;
    // Finds the first block where the tone is audible (RMS 5000 or more). It must lie at least 20
    // blocks, 200 ms, before the move.
    while (first < moved && level[first] < 5000)
        ++first;
    ASSERT_LT(first + 20, moved) << "the tone did not reach the sink before the slider moved";
    // The reference level is taken 50 ms before the move, clear of any change.
    const double before = level[moved - 5];
    EXPECT_NEAR(before, 16000 / std::sqrt(2.0), 600);
    // After it, the first block cut to about -15 dB (0.178).
    std::size_t cut = moved;
    // The cut is the first block below 0.3 of the reference. Since 0.3 is above 0.178, a block
    // that is only partly cut already counts.
    while (cut < level.size() && level[cut] > before * 0.3)
        ++cut;
    ASSERT_LT(cut, level.size()) << "the level never fell";
    // Blocks are 10 ms long, so 11 blocks between move and cut give 0.11 s.
    const double delaySeconds = (static_cast<double>(cut) - static_cast<double>(moved)) / 100.0;
    // Within one buffer length (the equalizer runs as audio is handed to the sound server,
    // which holds half a buffer), plus the recorder's latency: the audio the monitor has
    // captured but the recorder has not yet written (its 20 ms fragments) counts as delay
    // here, and the level is taken in 10 ms blocks. Measured over ten runs on a loaded
    // machine: 110-125 ms from the move to the cut.
    EXPECT_LE(delaySeconds, 0.2 + 0.05) << "the cut reached the sink " << delaySeconds << " s after the move";
    // Ten blocks (100 ms) after the cut, the level must have settled near the band's gain,
    // 10^(-15/20) ≈ 0.178 of the reference.
    EXPECT_NEAR(level[cut + 10] / before, 0.178, 0.03);
    // Stores the delay as a test property, which gtest adds to its reports.
    RecordProperty("band_change_delay_ms", static_cast<int>(delaySeconds * 1000));
}

TEST_F(SettingsWindows, ScreenshotsInEnglishAndJapanese)
{
    Start();
    TPlayMethodForm& dlg = *windows->PlaySetDlg;
    for (const char* language : {"English", "Japanese"}) {
        // The second pass switches the language from bin/Japanese.elf before taking its shots.
        if (std::string(language) == "Japanese")
            main->ChangeLanguage(dir.File("bin/Japanese.elf"));
        const std::string suffix = std::string("-") + language + ".png";
        // The equalizer and speed windows are shot under their object name plus the language
        // suffix.
        for (QWidget* w : {static_cast<QWidget*>(windows->EqForm.get()), static_cast<QWidget*>(windows->SpeedDlg.get())}) {
            w->show();
            QApplication::processEvents();
            Shot(*w, w->objectName().toStdString() + suffix);
            // Every caption fits: no control is smaller than it asks to be.
            for (QWidget* c : w->findChildren<QWidget*>()) {
                // Only visible controls are checked, and sliders are left out of the size check.
                if (c->isVisible() && !qobject_cast<QSlider*>(c)) {
                    EXPECT_GE(c->width(), c->minimumSizeHint().width()) << c->objectName().toStdString();
                }
            }
            w->hide();
        }
        dlg.show();
        // Both layouts are shot on each pass. reject closes the dialog before the output dialog is
        // shown on its ASIO target.
        dlg.SetAdvancedLayout(false);
        QApplication::processEvents();
        Shot(dlg, "playmethod-easy" + suffix);
        dlg.SetAdvancedLayout(true);
        QApplication::processEvents();
        Shot(dlg, "playmethod-advanced" + suffix);
        dlg.reject();
        windows->OutSetDlg->SetTarget(2);
        windows->OutSetDlg->show();
        QApplication::processEvents();
        Shot(*windows->OutSetDlg, "output-asio" + suffix);
        windows->OutSetDlg->reject();
    }
}

} // namespace
} // namespace vantrel
