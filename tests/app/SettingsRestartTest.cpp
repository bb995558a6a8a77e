// Settings changed in their windows as a person changes them, the program closed and
// started again: each value is found in the settings file and back in its window.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTimer>

#include "AppFixture.h"
#include "app/GeneralSettingForm.h"
#include "app/LyricsOptionForm.h"
#include "app/LyricsSettingForm.h"
#include "app/OutputDlg.h"
#include "app/PanelSettingForm.h"
#include "app/PlayMethodForm.h"
#include "app/SpeedDlg.h"
#include "app/VolumePanel.h"
#include "engine/KsCdPlayer.h"
#include "support/KsFastIniReader.h"

namespace vantrel {
namespace {

class SettingsRestart : public AppFixture {
protected:
    template <class W> static W* Child(QWidget& window, const char* name)
    {
        W* w = window.findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Press(QWidget& dialog, QDialogButtonBox::StandardButton which)
    {
        dialog.findChild<QDialogButtonBox*>()->button(which)->click();
        QApplication::processEvents();
    }
    // What the settings file holds after the program closed.
    std::string Saved(std::string_view section, std::string_view key) const
    {
        TKsFastIniReader reader(paths.mainIni);
        return reader.OpenSection(section) ? reader.ReadString(key, "(missing)") : "(no section)";
    }
    // Runs act on the dialog of type D the next modal loop shows (a chooser the window opens).
    template <class D> static void OnNextModal(std::function<void(D&)> act, bool* ran)
    {
        QTimer::singleShot(0, [act = std::move(act), ran] {
            if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
                act(*dialog);
                *ran = true;
            }
        });
    }
};

// The sound device is kept by its name, not by its place in this run's list.
TEST_F(SettingsRestart, TheSoundDeviceChosenIsKeptByName)
{
    const int count = TKsCdPlayer::GetWaveOutNumDevs();
    ASSERT_GE(count, 2) << "ALSA lists the default device and its plugins";
    const std::string wanted = TKsCdPlayer::GetWaveOutDevName(count - 1);
    Start();
    main->Action("SetPlay")->trigger();
    TPlayMethodForm& dialog = *windows->PlaySetDlg;
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog) << "the play method dialog is modal";
    Child<QComboBox>(dialog, "OutputModeCmb")->setCurrentIndex(0);
    QComboBox* devices = Child<QComboBox>(dialog, "DeviceCmb");
    devices->setCurrentIndex(count - 1);
    emit devices->activated(count - 1);
    Press(dialog, QDialogButtonBox::Ok);
    ASSERT_FALSE(dialog.isVisible());

    CloseProgram();
    EXPECT_EQ(Saved("WaveOut", "Device"), wanted);
    Start();
    EXPECT_EQ(main->Player().GetOutputSettings().WaveDevIndex, static_cast<std::uint32_t>(count - 1));
    main->Action("SetPlay")->trigger();
    EXPECT_EQ(Child<QComboBox>(*windows->PlaySetDlg, "DeviceCmb")->currentText().toStdString(), wanted);
    Press(*windows->PlaySetDlg, QDialogButtonBox::Cancel);

    // Untouched, a device missing at the next start keeps its name for when it is back.
    CloseProgram();
    dir.Write("conf/vantrel.ini", "[WaveOut]\r\nDevice=usb-headset-unplugged\r\n");
    Start();
    EXPECT_EQ(main->Player().GetOutputSettings().WaveDevIndex, 0u) << "meanwhile the first device plays";
    CloseProgram();
    EXPECT_EQ(Saved("WaveOut", "Device"), "usb-headset-unplugged");
}

// The list's font from its Font command and the widths dragged survive a language change
// and the next start.
TEST_F(SettingsRestart, TheListFontAndColumnWidthsAreKept)
{
    Start();
    TPlayListForm& list = *windows->PlayListForm;
    list.show();
    QFont chosen(QStringLiteral("Liberation Serif"));
    chosen.setPointSize(15);
    chosen.setItalic(true);
    bool ran = false;
    OnNextModal<QFontDialog>(
        [&](QFontDialog& d) {
            d.setCurrentFont(chosen);
            static_cast<QDialog&>(d).accept();
        },
        &ran);
    list.findChild<QAction*>(QStringLiteral("Font"))->trigger();
    ASSERT_TRUE(ran);
    list.View().horizontalHeader()->resizeSection(0, 277);
    list.View().horizontalHeader()->resizeSection(2, 133);

    main->ChangeLanguage(dir.File("bin/Japanese.elf"));
    EXPECT_EQ(list.View().font().family(), QStringLiteral("Liberation Serif")) << "a language change keeps it";
    EXPECT_EQ(list.View().columnWidth(0), 277);
    EXPECT_EQ(list.View().columnWidth(2), 133);

    CloseProgram();
    EXPECT_EQ(Saved("ListFont", "Name"), "Liberation Serif");
    EXPECT_EQ(Saved("ListFont", "Size"), "15");
    EXPECT_EQ(Saved("ListFont\\Style", "IsItalic"), "True");
    Start();
    const QFont shown = windows->PlayListForm->View().font();
    EXPECT_EQ(shown.family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(shown.pointSize(), 15);
    EXPECT_TRUE(shown.italic());
    EXPECT_EQ(windows->PlayListForm->View().columnWidth(0), 277);
    EXPECT_EQ(windows->PlayListForm->View().columnWidth(2), 133);
}

TEST_F(SettingsRestart, TheVolumeSlidersStayShown)
{
    Start();
    main->Action("SetDesign")->trigger();
    TPanelSettingForm& design = *windows->DesignDlg;
    Child<QCheckBox>(design, "VolCk")->setChecked(true);
    Press(design, QDialogButtonBox::Ok);
    EXPECT_TRUE(main->VolumePanel().isVisibleTo(main.get()));

    Restart();
    EXPECT_EQ(Saved("Form", "DispVol"), "True");
    EXPECT_TRUE(main->VolumePanel().isVisibleTo(main.get()));
    main->Action("SetDesign")->trigger();
    EXPECT_TRUE(Child<QCheckBox>(*windows->DesignDlg, "VolCk")->isChecked());
}

// The WAV writer's format is set through the general settings' Format button.
TEST_F(SettingsRestart, TheWavFormatFromTheGeneralSettingsIsKept)
{
    Start();
    main->Action("SetGen")->trigger();
    TGeneralSettingForm& general = *windows->GenSetDlg;
    bool ran = false;
    int shownTarget = -1;
    OnNextModal<TOutputDlg>(
        [&](TOutputDlg& out) {
            shownTarget = out.Target();
            Child<QComboBox>(out, "OutFmtCmb")->setCurrentIndex(4);
            Child<QCheckBox>(out, "ExtensibleCk")->setChecked(true);
            Press(out, QDialogButtonBox::Ok);
        },
        &ran);
    Child<QPushButton>(general, "OutFormatBtn")->click();
    ASSERT_TRUE(ran);
    EXPECT_EQ(shownTarget, 3) << "the output dialog shows the WAV writer's values";
    Press(general, QDialogButtonBox::Ok);
    EXPECT_EQ(main->Player().GetOutputSettings().DiskOutputFormat, 4);

    CloseProgram();
    EXPECT_EQ(Saved("DiskWriter", "OutputFormat"), "4");
    EXPECT_EQ(Saved("DiskWriter", "OutputExtensible"), "True");
    Start();
    EXPECT_EQ(main->Player().GetOutputSettings().DiskOutputFormat, 4);
    main->Action("SetGen")->trigger();
    int shownFormat = -1;
    ran = false;
    OnNextModal<TOutputDlg>(
        [&](TOutputDlg& out) {
            shownFormat = Child<QComboBox>(out, "OutFmtCmb")->currentIndex();
            Press(out, QDialogButtonBox::Cancel);
        },
        &ran);
    Child<QPushButton>(*windows->GenSetDlg, "OutFormatBtn")->click();
    ASSERT_TRUE(ran);
    EXPECT_EQ(shownFormat, 4);
    Press(*windows->GenSetDlg, QDialogButtonBox::Cancel);
}

// A custom colour added in the lyrics options' chooser comes back in its slot, also for the
// panel design dialog's chooser; an OK that never opened the chooser keeps the saved list.
TEST_F(SettingsRestart, CustomColoursComeBackInTheirSlots)
{
    Start();
    windows->LyrDesignDlg->show();
    TLyricsOptionForm& lyrics = *windows->LyrDesignDlg;
    bool ran = false;
    OnNextModal<QColorDialog>(
        [&](QColorDialog& d) {
            QColorDialog::setCustomColor(3, QColor(0x12, 0x34, 0x56)); // "Add to Custom Colors" in slot D
            d.setCurrentColor(QColor(0x12, 0x34, 0x56));
            static_cast<QDialog&>(d).accept();
        },
        &ran);
    Child<QPushButton>(lyrics, "BgColorBtn")->click();
    ASSERT_TRUE(ran);
    Press(lyrics, QDialogButtonBox::Ok);

    CloseProgram();
    EXPECT_EQ(Saved("Form\\Color", "Dialog3"), "563412");
    // Qt's own list is white again, as at any start; the saved one must win.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, Qt::white);
    Start();
    windows->LyrDesignDlg->show();
    Press(*windows->LyrDesignDlg, QDialogButtonBox::Ok);
    main->Action("SetDesign")->trigger();
    EXPECT_EQ(QColorDialog::customColor(3), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(QColorDialog::customColor(0), QColor(0xAC, 0xE5, 0x00)) << "the first-run colours stay in A and B";
    Press(*windows->DesignDlg, QDialogButtonBox::Ok);
    CloseProgram();
    EXPECT_EQ(Saved("Form\\Color", "Dialog3"), "563412");
}

// The free speed: 1.001 is 100099.99... hundred-thousandths in binary; kept rounded it
// reads back as 1.001, where a truncated value would lose a step at every start.
TEST_F(SettingsRestart, TheFreeSpeedReadsBackTheSame)
{
    Start();
    TSpeedDlg& speed = *windows->SpeedDlg;
    speed.show();
    speed.SetFineMode(true);
    Child<QSlider>(speed, "SpeedEx2Bar")->setValue(1001);
    for (int run = 0; run < 2; ++run) {
        Restart();
        EXPECT_EQ(Saved("Playback", "SpeedEx"), "100100") << run;
        windows->SpeedDlg->show();
        EXPECT_EQ(Child<QSlider>(*windows->SpeedDlg, "SpeedEx2Bar")->value(), 1001) << run;
    }
}

TEST_F(SettingsRestart, TheLyricsSettingsDialogIsModal)
{
    Start();
    main->Action("SetLyrics")->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), windows->LyrSetDlg.get());
    Press(*windows->LyrSetDlg, QDialogButtonBox::Cancel);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace vantrel
