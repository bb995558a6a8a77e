// The editor and the settings dialogs driven through their controls: what OK, Apply and
// Cancel hand to the main window, its settings and the player, and a picture of each
// dialog in English and Japanese.
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>

#include "AppFixture.h"
#include "app/CustomColors.h"
#include "app/DesktopAssociation.h"
#include "app/VolumePanel.h"
#include "common/FullDisk.h"
#include "dsp/NormParams.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {
namespace {



// Catches the addresses the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers this object as the handler for the scheme. The program's requests to open a URL
    // with that scheme then call Open by name instead of reaching the desktop, which is why Open
    // is Q_INVOKABLE.
    explicit UrlCatcher(const QString& scheme) : scheme_(scheme) { QDesktopServices::setUrlHandler(scheme, this, "Open"); }
    // Removes the handler when the catcher goes out of scope, so a later test's URLs never reach a
    // destroyed object. scheme_ is kept only for this.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }
    // Records each URL as it arrives, so tests can compare both the count and the order.
    Q_INVOKABLE void Open(const QUrl& url) { opened.push_back(url); }
    std::vector<QUrl> opened;

private:
    QString scheme_;
};

// Adds helpers for finding a dialog's controls by object name and pressing its standard buttons.
// SetUp also points the desktop association files into the test's folder.
class Dialogs : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The associations go to the test's own folders, never the user's.
        ::setenv("XDG_DATA_HOME", dir.File("xdg-data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.File("xdg-config").c_str(), 1);
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that
    // returns a value. A missing control is reported with its name, and the caller gets null back.
    template <class W> static W* Control(QWidget& dialog, const char* name)
    {
        W* w = dialog.findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Press(QWidget& dialog, QDialogButtonBox::StandardButton which)
    {
        // Takes the first button box in the dialog. processEvents lets anything the click posts to
        // the event loop finish before the caller checks its effects.
        dialog.findChild<QDialogButtonBox*>()->button(which)->click();
        QApplication::processEvents();
    }
    // Tests write the main window's settings through this before showing a dialog. They read it
    // back to see what OK or Apply stored.
    TMainSettings& S() { return main->EditSettings(); }
};

// Text as an input method commits it (how Japanese reaches an edit).
void TypeInto(QLineEdit* edit, const QString& text)
{
    // A QInputMethodEvent that carries only a commit string inserts its text as finished input,
    // with no preedit.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
}

// A check box of a dialog and where its value lands.
struct CheckRow {
    // The check box's object name in the dialog.
    const char* control;
    // Reads the value the box stands for from the main window's settings or player. It inverts the
    // value where the box shows the opposite of the stored flag.
    std::function<bool(TQvpMainFrm&)> value;
};

// Each box flipped and confirmed lands flipped; flipped and cancelled changes nothing.
void ExpectChecksApplyOnOkOnly(QDialog& dialog, TQvpMainFrm& main, const std::vector<CheckRow>& rows)
{
    // Each row goes through two rounds: first it is flipped and cancelled, then flipped and
    // confirmed. setChecked(!before) sets a fixed state, so the second round gives the same result
    // whether or not Cancel reset the box.
    for (const CheckRow& row : rows) {
        dialog.show();
        QCheckBox* box = dialog.findChild<QCheckBox*>(QString::fromUtf8(row.control));
        // An ASSERT inside this helper returns only from the helper, so the calling test goes on
        // after a missing box.
        ASSERT_NE(box, nullptr) << row.control;
        const bool before = row.value(main);
        EXPECT_EQ(box->isChecked(), before) << row.control << " shows the value";
        box->setChecked(!before);
        // Here the click is not followed by processEvents, unlike Press. The checks after it
        // expect Cancel and OK to take effect within the click itself.
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(row.value(main), before) << row.control << ": Cancel changes nothing";
        dialog.show();
        box->setChecked(!before);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(row.value(main), !before) << row.control;
        // OK hides the dialog, and the next row's show opens it again.
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(Dialogs, GeneralSettingsWriteEachBoxOnOk)
{
    Start();
    // The same dialog object is reused for the whole test, so each show starts from what the last
    // OK or Cancel left.
    TGeneralSettingForm& dialog = *windows->GenSetDlg;
    ExpectChecksApplyOnOkOnly(
        dialog, *main,
        {{"TrayAlwaysCk", [](TQvpMainFrm& m) { return m.Settings().TrayAlways; }},
         {"TrayAtRunCk", [](TQvpMainFrm& m) { return m.Settings().TrayAtRun; }},
         {"TrayClickCk", [](TQvpMainFrm& m) { return m.Settings().ClickTray; }},
         {"RestoreCk", [](TQvpMainFrm& m) { return m.Settings().SaveSelected; }},
         {"PauseCk", [](TQvpMainFrm& m) { return !m.Settings().SelectInPause; }},
         {"CdgCk", [](TQvpMainFrm& m) { return m.Player().CdgEnabled; }},
         {"DiskWriteCk", [](TQvpMainFrm& m) { return m.Player().DiskWriterEnable; }},
         {"DefCheckCk", [](TQvpMainFrm& m) { return m.Settings().CheckDefault; }}});

    // Auto play needs both auto load and checking: without them it is off and disabled.
    S().AutoLoad = S().CheckDefault = S().AutoPlay = true;
    dialog.show();
    auto* autoPlay = Control<QCheckBox>(dialog, "AutoPlayCk");
    EXPECT_TRUE(autoPlay->isEnabled());
    // The click turns auto load off. With it goes the only condition that kept auto play enabled,
    // so auto play is also unchecked, and OK then stores both as false.
    Control<QCheckBox>(dialog, "AutoLoadCk")->click();
    EXPECT_FALSE(autoPlay->isEnabled());
    EXPECT_FALSE(autoPlay->isChecked());
    // Choosing the combine option stores HdnTrkAsTrk0 as false.
    Control<QRadioButton>(dialog, "HdnTrkCombine")->setChecked(true);
    Control<QLineEdit>(dialog, "BmpDirEdit")->setText(QStringLiteral("/no/such/bmp"));
    Control<QLineEdit>(dialog, "FolderEdit")->setText(QStringLiteral("/no/such/wav"));
    Press(dialog, QDialogButtonBox::Ok);
    EXPECT_FALSE(S().AutoLoad);
    EXPECT_FALSE(S().AutoPlay);
    EXPECT_FALSE(S().HdnTrkAsTrk0);
    EXPECT_EQ(S().BmpDir, "/no/such/bmp") << "taken as typed";
    // The WAV folder is checked on OK. A path that does not exist falls back to the program's
    // folder, while the bitmap folder is kept as typed.
    EXPECT_EQ(main->Player().DiskWriterRootDir, paths.exeDir) << "a missing WAV folder gives the program's";
    dialog.show();
    // An existing folder, here the settings folder, is handed to the player unchanged.
    Control<QLineEdit>(dialog, "FolderEdit")->setText(QString::fromStdString(paths.settingsDir));
    Press(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(main->Player().DiskWriterRootDir, paths.settingsDir);

    // The window keeps its height and is never narrower than 350 pixels.
    dialog.show();
    const int height = dialog.height();
    // Asks for width 100 and 200 pixels more height. The dialog keeps its old height and widens
    // the width to at least 350.
    dialog.resize(100, height + 200);
    EXPECT_EQ(dialog.height(), height);
    EXPECT_GE(dialog.width(), 350);
    Press(dialog, QDialogButtonBox::Cancel);
}

TEST_F(Dialogs, TheAssociationBoxesRegisterTheProgramWithTheDesktopOnlyWhenChanged)
{
    Start();
    TGeneralSettingForm& dialog = *windows->GenSetDlg;
    // Reads the association state through the XDG folders that SetUp redirected. These are the
    // same files the dialog writes.
    const TDesktopAssociation association(paths.exeDir + "/vantrel", UserXdgDirs());
    dialog.show();
    EXPECT_FALSE(Control<QCheckBox>(dialog, "AsoDiscCk")->isChecked());
    Press(dialog, QDialogButtonBox::Ok);
    // OK with the boxes left unchecked does not even create the config folder.
    EXPECT_FALSE(std::filesystem::exists(dir.File("xdg-config"))) << "unchanged boxes write nothing";

    dialog.show();
    Control<QCheckBox>(dialog, "AsoDiscCk")->setChecked(true);
    Control<QCheckBox>(dialog, "AsoCdaCk")->setChecked(true);
    Press(dialog, QDialogButtonBox::Ok);
    EXPECT_TRUE(association.IsDiscAssociated());
    EXPECT_TRUE(association.IsCdaAssociated());
    dialog.show();
    // Showing the dialog again reads the boxes from the desktop files, not from the last OK.
    EXPECT_TRUE(Control<QCheckBox>(dialog, "AsoDiscCk")->isChecked()) << "shown as the desktop has it";
    Control<QCheckBox>(dialog, "AsoDiscCk")->setChecked(false);
    Control<QCheckBox>(dialog, "AsoCdaCk")->setChecked(false);
    // Unchecking both boxes removes the desktop entry and the mime-apps file altogether, not just
    // their entries.
    Press(dialog, QDialogButtonBox::Ok);
    EXPECT_FALSE(association.IsDiscAssociated());
    EXPECT_FALSE(std::filesystem::exists(association.DesktopEntryPath()));
    EXPECT_FALSE(std::filesystem::exists(association.MimeAppsPath()));
}

TEST_F(Dialogs, NormalizerHandsItsValuesToThePlayerOnApplyAndOk)
{
    Start();
    TNormSettingForm& dialog = *windows->NormSetDlg;
    // Gives the player known normalizer parameters before the dialog's first show, which fills the
    // controls from them.
    main->Player().SetNormParams(true, 50, 10, 20, 30, 200, 100, true, 75);
    dialog.show();
    EXPECT_TRUE(dialog.isModal()) << "modal while \"ModalDialog\" is on";
    EXPECT_TRUE(Control<QSpinBox>(dialog, "MaxCompEdit")->isEnabled());
    // Pairs each spin box with a pointer to the TNormParams field it feeds. One table drives both
    // the setting loop and the checking loop.
    struct Row {
        const char* control;
        int value;
        std::uint32_t TNormParams::*field;
    };
    // Ratio2Edit at 0 is the value that disables MaxCompEdit in the check below.
    const Row rows[] = {{"BlockEdit", 120, &TNormParams::blockSizeMilli}, {"AvgVolEdit", 40, &TNormParams::avgVolume},
                        {"Ratio1Edit", 70, &TNormParams::compRatio1},     {"Ratio2Edit", 0, &TNormParams::compRatio2},
                        {"MaxCompEdit", 900, &TNormParams::maxComp},      {"GainEdit", 300, &TNormParams::gain},
                        {"AvgCalcValEdit", 12, &TNormParams::avgVolFromVal}};
    for (const Row& row : rows)
        Control<QSpinBox>(dialog, row.control)->setValue(row.value);
    // With no upward ratio the maximum is disabled, yet still handed over.
    EXPECT_FALSE(Control<QSpinBox>(dialog, "MaxCompEdit")->isEnabled());
    // Choosing this radio button is stored as avgVolFromPeak false.
    Control<QRadioButton>(dialog, "AvgCalcRb")->setChecked(true);
    // Checking ModalCk is stored as NormModalDialog false. Apply already writes this, and the next
    // show opens the dialog modeless.
    Control<QCheckBox>(dialog, "ModalCk")->setChecked(true);
    Press(dialog, QDialogButtonBox::Apply);
    EXPECT_TRUE(dialog.isVisible()) << "Apply keeps the dialog open";
    const TNormParams applied = main->Player().GetNormParams();
    for (const Row& row : rows)
        EXPECT_EQ(applied.*row.field, static_cast<std::uint32_t>(row.value)) << row.control;
    EXPECT_FALSE(applied.avgVolFromPeak);
    EXPECT_FALSE(S().NormModalDialog);

    // Cancel leaves what Apply gave; OK gives the rest.
    Control<QSpinBox>(dialog, "GainEdit")->setValue(5);
    Press(dialog, QDialogButtonBox::Cancel);
    EXPECT_EQ(main->Player().GetNormParams(), applied);
    dialog.show();
    EXPECT_FALSE(dialog.isModal()) << "\"Enable main panel\" makes it modeless";
    EXPECT_EQ(Control<QSpinBox>(dialog, "GainEdit")->value(), 300);
    auto* enabled = Control<QCheckBox>(dialog, "NormEnabledCk");
    // The normalizer was enabled, so the click turns it off, and the panel of its values hides at
    // once, before OK.
    enabled->click();
    EXPECT_FALSE(Control<QWidget>(dialog, "Panel1")->isVisible());
    Press(dialog, QDialogButtonBox::Ok);
    EXPECT_FALSE(main->Player().GetNormParams().enabled);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(Dialogs, PanelDesignAppliesToTheMainWindow)
{
    Start();
    TPanelSettingForm& dialog = *windows->DesignDlg;
    // Slot B is missing from this list on purpose. The check after the next show needs a gap to
    // prove that slots are kept by position.
    S().CustomColors = {"ColorA=00E5AC", "ColorC=123456"};
    // The same changes, cancelled and then applied.
    const auto change = [&] {
        Control<QComboBox>(dialog, "Btn1Cmb")->setCurrentIndex(4);
        Control<QComboBox>(dialog, "Btn3Cmb")->setCurrentIndex(5);
        Control<QCheckBox>(dialog, "VolCk")->setChecked(true);
        Control<QCheckBox>(dialog, "EmphCk")->setChecked(false);
        Control<QCheckBox>(dialog, "StayTopCk")->setChecked(true);
        dialog.Pending().bgColor = 0x102030;
        dialog.Pending().titleFont.Color = 0x0000FF;
    };
    dialog.show();
    change();
    Press(dialog, QDialogButtonBox::Cancel);
    // The Cancel round leaves Btn1 at 1 and the background colour unset.
    EXPECT_EQ(S().Btn1, 1) << "Cancel changes nothing";
    EXPECT_NE(S().BgColor, 0x102030);

    dialog.show();
    // Kept by position in the file: the white slot between stays, or C would come back as B.
    EXPECT_EQ(CustomColorList(), (std::vector<std::string>{"ColorA=00E5AC", "ColorB=FFFFFF", "ColorC=123456"}));
    change();
    dialog.Pending().bgBitmap = "/pictures/bg.bmp";
    // Apply stores everything changed and keeps the dialog open, so the last part of the test can
    // still use it.
    Press(dialog, QDialogButtonBox::Apply);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(S().Btn1, 4);
    EXPECT_EQ(S().Btn3, 5);
    EXPECT_TRUE(S().DispVol);
    EXPECT_TRUE(main->VolumePanel().isVisibleTo(main.get())) << "the volume sliders show at the first Apply";
    EXPECT_FALSE(S().DeEmph);
    EXPECT_TRUE(S().StayOnTop);
    EXPECT_EQ(S().BgColor, 0x102030);
    EXPECT_EQ(S().TitleFont.Color, 0x0000FF);
    EXPECT_EQ(S().BgBitMap, "/pictures/bg.bmp");
    // StayOnTop is carried onto the main window as Qt's stay-on-top window flag.
    EXPECT_TRUE(main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The configurable tool buttons follow the lists.
    const auto actions = main->findChild<QToolBar*>(QStringLiteral("ToolBar"))->actions();
    EXPECT_TRUE(actions.contains(main->Action("FileSpeed")));
    EXPECT_TRUE(actions.contains(main->Action("FileCdg")));
    EXPECT_FALSE(actions.contains(main->Action("FileList")));
    Control<QCheckBox>(dialog, "StayTopCk")->setChecked(false);
    // OK with StayOnTop cleared removes the flag from the main window again.
    Press(dialog, QDialogButtonBox::Ok);
    EXPECT_FALSE(main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(dialog.isVisible());
    main->close();
    // The settings file is written with CRLF line ends, so the search includes them.
    EXPECT_NE(testing::TempDir::Read(paths.mainIni).find("Btn1=4\r\n"), std::string::npos) << "saved at exit";
}

TEST_F(Dialogs, DatabaseSettingsWriteTheFiveValuesOnOk)
{
    Start();
    TDatabaseSettingDlg& dialog = *windows->CddbSetDlg;
    ExpectChecksApplyOnOkOnly(dialog, *main,
                              {{"SaveToCk", [](TQvpMainFrm& m) { return m.Settings().SaveToDiscsTxt; }},
                               {"CdText2ndLngCk", [](TQvpMainFrm& m) { return m.Settings().CdText2ndLang; }},
                               {"CdtextEanbledCk", [](TQvpMainFrm& m) { return m.Settings().CdTextEnable; }}});
    dialog.show();
    // The second-language box is enabled only while CD-Text reading is on. Clicking that box
    // enables it.
    EXPECT_FALSE(Control<QCheckBox>(dialog, "CdText2ndLngCk")->isEnabled()) << "only with CD-Text read";
    Control<QCheckBox>(dialog, "CdtextEanbledCk")->click();
    EXPECT_TRUE(Control<QCheckBox>(dialog, "CdText2ndLngCk")->isEnabled());
    Control<QLineEdit>(dialog, "PathEdit")->setText(QStringLiteral("/db/discs.txt"));
    Control<QLineEdit>(dialog, "WinampPathEdit")->setText(QStringLiteral("/db/in_cdda.cdb"));
    Press(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(S().DiscsTxt, "/db/discs.txt");
    EXPECT_EQ(S().WinampCddb, "/db/in_cdda.cdb");
    // The dialog's layout keeps it at least 380 pixels wide.
    EXPECT_GE(dialog.minimumWidth(), 380);
}

// The database file may be one a save will create; the Winamp database the lookup finds
// in Wine's registry is named in its box, and OK with the box untouched keeps looking.
TEST_F(Dialogs, DatabaseBrowseNamesANewFileAndShowsTheFoundWinampDatabase)
{
    // Builds a Wine prefix whose registry names Winamp's command on drive D. The lookup maps that
    // drive through the prefix's dosdevices folder to the plugin database path expected below.
    fs::create_directories(dir.File("wine"));
    dir.Write("wine/system.reg", "WINE REGISTRY Version 2\n\n"
                                 "[Software\\\\Classes\\\\Applications\\\\WINAMP.EXE\\\\shell\\\\open\\\\command] 1\n"
                                 "@=\"\\\"D:\\\\Apps\\\\Winamp\\\\Winamp.exe\\\" \\\"%1\\\"\"\n");
    ::setenv("WINEPREFIX", dir.File("wine").c_str(), 1);
    Start();
    TDatabaseSettingDlg& dialog = *windows->CddbSetDlg;
    dialog.show();
    EXPECT_EQ(Control<QLineEdit>(dialog, "WinampPathEdit")->text().toStdString(),
              dir.File("wine/dosdevices/d:/Apps/Winamp/Plugins/in_cdda.cdb"));

    fs::create_directories(dir.File("db"));
    const QString fresh = QString::fromStdString(dir.File("db/discs.txt"));
    bool chosen = false;
    // Posted before the Browse click, so it runs inside the file dialog's modal loop. The dialog
    // as context drops the call if that window goes first. If the active modal widget is not a
    // file dialog, chosen stays false.
    QTimer::singleShot(0, &dialog, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files)
            return;
        files->selectFile(fresh);
        // QFileDialog declares accept as protected. Calling it through QDialog is allowed and
        // still runs QFileDialog's own override.
        static_cast<QDialog*>(files)->accept(); // as the dialog's own button does
        chosen = files->result() == QDialog::Accepted;
    });
    Control<QPushButton>(dialog, "BrowseBtn")->click();
    EXPECT_TRUE(chosen) << "a file that does not exist yet is accepted";
    EXPECT_EQ(Control<QLineEdit>(dialog, "PathEdit")->text(), fresh);
    // WINEPREFIX is cleared right after OK, so the lookup does not see it again later in the run.
    Press(dialog, QDialogButtonBox::Ok);
    ::unsetenv("WINEPREFIX");
    EXPECT_EQ(S().DiscsTxt, fresh.toStdString());
    EXPECT_FALSE(S().WinampCddbSet) << "the database found is looked for again at the next start";
    EXPECT_EQ(S().WinampCddb, "");
}

TEST_F(Dialogs, TheIdentifierDialogShowsThePlayingDisc)
{
    Start();
    TCddbIdForm& dialog = *windows->DiscIdDlg;
    dialog.show();
    // With no current track, both identifier boxes read "No track playing".
    EXPECT_EQ(Control<QLineEdit>(dialog, "CdpIniIdEdit")->text(), QStringLiteral("No track playing"));
    EXPECT_EQ(Control<QLineEdit>(dialog, "CddbIdEdit")->text(), QStringLiteral("No track playing"));
    dialog.hide();
    // The player keeps only the pointer, so row must outlive its use. SetCurrentTrack(nullptr) at
    // the end clears it before row goes out of scope.
    TTrackInfo row;
    row.DriveLetter = session.ImageLetter();
    row.CddbIdText = "0A0B0C02";
    row.CdPlayerIdText = "0";
    main->Player().SetCurrentTrack(&row);
    dialog.show();
    // A CD Player identifier of "0" is shown as "N/A".
    EXPECT_EQ(Control<QLineEdit>(dialog, "CdpIniIdEdit")->text(), QStringLiteral("N/A"));
    EXPECT_EQ(Control<QLineEdit>(dialog, "CddbIdEdit")->text(), QStringLiteral("0A0B0C02"));
    dialog.hide();
    // The row is changed without calling SetCurrentTrack again. The next show reads the new value
    // through the stored pointer.
    row.CdPlayerIdText = "1A2B3C";
    dialog.show();
    EXPECT_EQ(Control<QLineEdit>(dialog, "CdpIniIdEdit")->text(), QStringLiteral("1A2B3C"));
    main->Player().SetCurrentTrack(nullptr);
}

TEST_F(Dialogs, TheEditorSavesWhatIsTypedAndSaysWhenTheSaveFailed)
{
    Start();
    TEditForm& editor = *windows->EditForm;
    S().DiscsTxt = dir.File("conf/discs.txt");
    // Loads the disc in the session's image, which has two tracks. Saves go to the DiscsTxt file
    // set just above.
    ASSERT_TRUE(editor.SetDrive(session.ImageLetter()));
    const TCddbParams disc = editor.Editor().Disc();
    ASSERT_EQ(disc.NumTracks, 2u);
    // Titles are kept in Shift_JIS, as the list font's character set says.
    editor.SetListFont(editor.font(), 128);
    editor.show();
    auto* list = Control<QTreeWidget>(editor, "TrackList");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    TypeInto(Control<QLineEdit>(editor, "AlbumEdit"), QStringLiteral("アルバム"));
    Control<QComboBox>(editor, "GenreCmb")->setCurrentIndex(EditorGenreIndex("Anime"));
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice. Emitting
    // it runs the editor's handler as a pick from the list would.
    emit Control<QComboBox>(editor, "GenreCmb")->activated(EditorGenreIndex("Anime"));
    Control<QCheckBox>(editor, "CompilationCk")->click();
    // Selecting the second row points the track edits at track 1.
    list->setCurrentItem(list->topLevelItem(1));
    TypeInto(Control<QLineEdit>(editor, "TrkArtistEdit"), QStringLiteral("歌手"));
    QTest::keyClicks(Control<QLineEdit>(editor, "TrkTitleEdit"), QStringLiteral("Song"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("歌手")) << "the row shows the edit at once";
    ASSERT_TRUE(editor.SaveBtnClick());
    const std::string saved = testing::TempDir::Read(S().DiscsTxt);
    // The file is compared as raw bytes, with CRLF line ends.
    EXPECT_NE(saved.find("title=\x83\x41\x83\x8B\x83\x6F\x83\x80\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("compilationdisc=yes\r\ngenre=Anime\r\n"), std::string::npos);
    // Track lines are numbered from 0 and hold artist and title joined by " / ". The untouched
    // first track is therefore saved as an empty pair.
    EXPECT_NE(saved.find("0= / \r\n1=\x89\xCC\x8E\xE8 / Song\r\n"), std::string::npos) << saved;
    // A successful save leaves the status label empty.
    EXPECT_EQ(Control<QLabel>(editor, "StatusLbl")->text(), QString());

    // Each showing reloads the record from the file.
    editor.hide();
    editor.show();
    EXPECT_TRUE(Control<QCheckBox>(editor, "CompilationCk")->isChecked());
    EXPECT_EQ(Control<QLineEdit>(editor, "AlbumEdit")->text(), QStringLiteral("アルバム"));

    // A save that fails leaves the file and says so.
    std::string large = saved;
    // Adds 200 more records after the saved one, each with an eight-digit identifier counting up
    // from 10000000. The comparison below checks that all of them survive the failed save
    // unchanged.
    for (int i = 0; i < 200; ++i)
        large += "CDDBID:" + std::to_string(10000000 + i) + "\r\nartist=Someone\r\ntitle=Something\r\n\r\n";
    dir.Write("conf/discs.txt", large);
    // Typing a year gives the editor a change to save.
    QTest::keyClicks(Control<QLineEdit>(editor, "YearEdit"), QStringLiteral("2001"));
    EXPECT_FALSE(testing::SaveOnAFullDisk([&] { return editor.SaveBtnClick(); }));
    EXPECT_EQ(testing::TempDir::Read(S().DiscsTxt), large);
    const QString status = Control<QLabel>(editor, "StatusLbl")->text();
    // The failure message starts with the current language's SaveFailed caption and also names the
    // file.
    EXPECT_TRUE(status.startsWith(Caption(main->Texts(), "EditForm", "SaveFailed"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QString::fromStdString(S().DiscsTxt))) << "the file is named";
    ScreenshotOf(editor, "EditForm-failed-save");
}

TEST_F(Dialogs, AboutBoxAndHelpOpenTheirPages)
{
    // Both catchers are made before Start, so every URL the program opens from then on is caught.
    UrlCatcher web(QStringLiteral("https"));
    UrlCatcher files(QStringLiteral("file"));
    Start();
    // The Help action stays disabled while no manual exists beside the program.
    EXPECT_FALSE(main->Action("HelpHelp")->isEnabled()) << "no manual beside the program";
    TAboutBox& about = *windows->AboutDlg;
    about.show();
    EXPECT_EQ(Control<QLabel>(about, "MessageLbl")->text().count(QLatin1Char('\n')), 1);
    // Button1 opens the page WebPage(false) gives. The true variant is a different address.
    Control<QPushButton>(about, "Button1")->click();
    ASSERT_EQ(web.opened.size(), 1u);
    EXPECT_EQ(web.opened[0], TAboutBox::WebPage(false));
    EXPECT_NE(TAboutBox::WebPage(true), TAboutBox::WebPage(false));
    Press(about, QDialogButtonBox::Ok);
    EXPECT_FALSE(about.isVisible());
    // The main window is destroyed before the dialogs. Start then builds both again with the
    // manual in place.
    main.reset();
    windows.reset();

    std::filesystem::create_directories(dir.File("bin/manual"));
    dir.Write("bin/manual/index.html", "<html></html>");
    Start();
    ASSERT_TRUE(main->Action("HelpHelp")->isEnabled());
    // The keyboard help opens the manual's index as a local file with the "keywords" anchor.
    main->Action("HelpKey")->trigger();
    ASSERT_EQ(files.opened.size(), 1u);
    EXPECT_EQ(files.opened[0].toLocalFile(), QString::fromStdString(dir.File("bin/manual/index.html")));
    EXPECT_EQ(files.opened[0].fragment(), QStringLiteral("keywords"));
}

TEST_F(Dialogs, EveryDialogInEnglishAndJapanese)
{
    Start();
    S().DiscsTxt = dir.File("conf/discs.txt");
    ASSERT_TRUE(windows->EditForm->SetDrive(session.ImageLetter()));
    main->Player().SetNormParams(true, 50, 50, 33, 0, 180, 100, false, 75); // its controls shown
    const std::vector<QDialog*> dialogs = {windows->EditForm.get(),  windows->GenSetDlg.get(), windows->NormSetDlg.get(),
                                           windows->DesignDlg.get(), windows->CddbSetDlg.get(), windows->DiscIdDlg.get(),
                                           windows->AboutDlg.get()};
    for (const char* language : {"English", "Japanese"}) {
        // Loads the language from its .elf file in the program's bin folder. The same dialog
        // objects are then shown and pictured again.
        main->ChangeLanguage(dir.File("bin/") + language + ".elf");
        for (QDialog* d : dialogs) {
            d->show();
            // Lets pending layout work finish before the window's size is measured.
            QApplication::processEvents();
            // Nothing is cut: each window is at least as large as its layout asks.
            EXPECT_GE(d->width(), d->minimumSizeHint().width()) << d->objectName().toStdString();
            ScreenshotOf(*d, d->objectName().toStdString() + "-" + language);
            d->hide();
        }
    }
}

} // namespace
} // namespace vantrel

#include "SettingsDialogsTest.moc"
