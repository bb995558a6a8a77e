// The windows started as the program starts them, on the offscreen platform: their texts
// from the language table, a language change at run time, and what closing writes.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "AppFixture.h"
#include "session/DriveSession.h"
#include "AppFixture.h"
#include "app/AppWindows.h"
#include "app/DisplayPanel.h"
#include "app/PlayListForm.h"
#include "app/QvpMainFrm.h"
#include "common/TempDir.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {
namespace {


TEST_F(AppFixture, EveryTextOfTheMainFormAndEachWindowsOwnShowsWhereItBelongs)
{
    // Start waits until the controller is idle, so the deferred start-up is over and every window
    // already shows texts from the table loaded at start.
    Start();
    ASSERT_TRUE(main->StartupDone());
    EXPECT_EQ(main->Panel().TimeText(), QStringLiteral("00:00/00:00")) << "idle, before any track";
    // The fixture copies English.elf into its own bin folder, and the texts are expected to come
    // from that copy rather than the share folder.
    EXPECT_EQ(main->Texts().Path(), dir.File("bin") + "/English.elf");
    const TLanguageTexts& texts = main->Texts();
    ExpectEveryBoundTextShown(texts);

    // Every binding names a text of the table, and the main window owns its whole section.
    std::set<std::pair<std::string, std::string>> bound;
    // Gathers every section and key bound anywhere, including the on-demand windows that
    // AllWindows makes through MakeAll, so a binding to a key missing from the built-in table
    // fails below.
    for (const auto& [widget, lang] : AllWindows())
        for (const auto& b : lang->LanguageBindings().Bindings())
            bound.emplace(b.section, b.key);
    std::set<std::pair<std::string, std::string>> table;
    for (const auto& e : BuiltInLanguageTable())
        table.emplace(e.section, e.key);
    for (const auto& key : bound)
        EXPECT_TRUE(table.count(key)) << key.first << "/" << key.second << " is not in the table";
    // The reverse check, for MainForm alone: each entry of that section must be among the main
    // window's texts, with TextsOf also counting the texts of other states that the window lists
    // in otherStateTexts.
    const auto mainTexts = TextsOf(*main);
    for (const auto& e : BuiltInLanguageTable()) {
        if (e.section == "MainForm") {
            EXPECT_TRUE(mainTexts.count(QString::fromUtf8(e.text.data(), static_cast<int>(e.text.size()))))
                << "MainForm/" << e.key;
        }
    }
    // The dialogs have OK and Cancel, the About box OK alone.
    for (QWidget* dialog : {static_cast<QWidget*>(windows->GenSetDlg.get()), static_cast<QWidget*>(windows->OutSetDlg.get())}) {
        // TextsOf collects button texts, so these find the buttons by their captions with the
        // accelerator ampersand.
        EXPECT_TRUE(TextsOf(*dialog).count(QStringLiteral("&OK")));
        EXPECT_TRUE(TextsOf(*dialog).count(QStringLiteral("&Cancel")));
    }
    // Screenshot also saves the open Play menu as menu-main-English.png, and adds @2x to both
    // names at a device-pixel ratio above 1.5.
    Screenshot("main-English.png");
}

TEST_F(AppFixture, SwitchingToJapaneseAtRunTimeChangesEveryOpenWindow)
{
    Start();
    windows->PlayListForm->show();
    windows->EqForm->show();
    // The language menu lists the files found, and choosing one loads it.
    QAction* japanese = nullptr;
    // The action is found by its shown caption; the ASSERT below stops the test before trigger
    // would be called through a null pointer.
    for (QAction* a : main->LanguageMenu()->actions())
        if (a->text() == QStringLiteral("&Japanese"))
            japanese = a;
    ASSERT_NE(japanese, nullptr);
    japanese->trigger();
    EXPECT_EQ(main->Texts().Path(), dir.File("bin") + "/Japanese.elf");
    // Under the Japanese table the main title is expected to stay as it is while the track list's
    // title changes.
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Vantrel CD Player"));
    EXPECT_EQ(windows->PlayListForm->windowTitle(), QStringLiteral("トラックセレクタ"));
    // The caption must match the table and differ from the English one, which proves the action
    // was relabelled and did not keep its old text.
    EXPECT_EQ(main->Action("PlayStop")->text(), Caption(main->Texts(), "MainForm", "PlayStop"));
    EXPECT_NE(main->Action("PlayStop")->text(), QStringLiteral("St&op"));
    ExpectEveryBoundTextShown(main->Texts());
    // A language switch also applies the table's font, here to the equalizer window shown before
    // the switch.
    EXPECT_EQ(windows->EqForm->font().family(), QStringLiteral("IPAGothic"));
    Screenshot("main-Japanese.png");

    // The default command brings back the built-in English.
    main->Action("FileLangDef")->trigger();
    EXPECT_EQ(windows->PlayListForm->windowTitle(), QStringLiteral("Track Selector"));
    // An empty path means the built-in English table is in use, not a file.
    EXPECT_EQ(main->Texts().Path(), "");
}

// A dialog is made when it is first opened, in the language chosen by then and at the
// place the settings keep for it; the closing settings keep the places of dialogs never made.
TEST_F(AppFixture, ADialogIsMadeOnFirstUseInTheLanguageAndPlaceOfThatTime)
{
    // The settings use CRLF line ends as the program writes them; PlayMethodDlg's place serves the
    // dialog opened here, and AboutDlg's the one never made.
    dir.Write("conf/vantrel.ini", "[PlayMethodDlg]\r\nTop=120\r\nLeft=130\r\n[AboutDlg]\r\nTop=77\r\nLeft=88\r\n");
    Start();
    EXPECT_EQ(windows->PlaySetDlg.IfMade(), nullptr);
    EXPECT_EQ(windows->AboutDlg.IfMade(), nullptr);
    // The language changes before the dialog exists, so its OK caption shows that it took the
    // language in force when it was first made.
    main->ChangeLanguage(dir.File("bin/Japanese.elf"));
    main->Action("SetPlay")->trigger();
    TPlayMethodForm* dialog = windows->PlaySetDlg.IfMade();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The place is Left then Top: Left=130 and Top=120 give QPoint(130, 120).
    EXPECT_EQ(dialog->pos(), QPoint(130, 120));
    EXPECT_TRUE(TextsOf(*dialog).count(Caption(main->Texts(), "General", "OKBtn")));
    EXPECT_NE(Caption(main->Texts(), "General", "OKBtn"), QStringLiteral("&OK"));
    dialog->hide();
    main->close();
    const std::string written = testing::TempDir::Read(dir.File("conf/vantrel.ini"));
    // The About dialog was never made, yet its place, as read at start, must be written back
    // unchanged.
    EXPECT_NE(written.find("[AboutDlg]\r\nTop=77\r\nLeft=88\r\n"), std::string::npos) << written;
}

TEST_F(AppFixture, TheTableOfWindowsMakesOpensAndListsEachWindowOnce)
{
    Start();
    std::set<const TOnDemandWindow*> seen;
    for (const TWindowRow& row : windows->Rows()) {
        // insert's second member is false when a window is already in the set, which means the
        // table lists it twice.
        EXPECT_TRUE(seen.insert(row.window).second) << "a window listed twice";
        EXPECT_EQ(row.window->MadeWidget() != nullptr, row.atStart)
            << (row.action ? row.action : "(no action)") << ": made at start-up only if the table says so";
    }
    // The table is expected to hold exactly 16 distinct windows.
    EXPECT_EQ(seen.size(), 16u);
    // Each menu action shows its own window, made on first use, and hides it again.
    for (const TWindowRow& row : windows->Rows()) {
        // Rows without a menu action cannot be opened from the menu and are skipped.
        if (!row.action)
            continue;
        QAction* action = main->Action(row.action);
        ASSERT_NE(action, nullptr) << row.action;
        // The action toggles: the first trigger shows the window, making it if needed, and the
        // second hides it.
        action->trigger();
        QWidget* window = row.window->MadeWidget();
        ASSERT_NE(window, nullptr) << row.action;
        EXPECT_TRUE(window->isVisible()) << row.action;
        action->trigger();
        EXPECT_FALSE(window->isVisible()) << row.action;
    }
    EXPECT_EQ(windows->ToolWindows().size(), 5u);
}

// Makes a CP932 twin of a UTF-8 language file: it renames the charset entry (23 characters, the
// length of "Charset=DEFAULT_CHARSET"), then converts with iconv into a buffer twice the input
// size.
std::string ShiftJisOf(std::string utf8)
{
    utf8.replace(utf8.find("Charset=DEFAULT_CHARSET"), 23, "Charset=SHIFTJIS_CHARSET");
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* in = utf8.data();
    char* dst = out.data();
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    ::iconv(cd, &in, &inLeft, &dst, &outLeft);
    ::iconv_close(cd);
    // The last outLeft bytes of the buffer were never written, so they are cut off.
    out.resize(out.size() - outLeft);
    return out;
}

TEST_F(AppFixture, AShiftJisLanguageFileShowsTheSameCaptionsAsItsUtf8Twin)
{
    Start();
    main->ChangeLanguage(dir.File("bin/Japanese.elf"));
    std::vector<std::set<QString>> utf8;
    for (const auto& [widget, lang] : AllWindows())
        utf8.push_back(TextsOf(*widget));
    main->ChangeLanguage(dir.Write("bin/Nihongo.elf", ShiftJisOf(testing::TempDir::Read(dir.File("bin/Japanese.elf")))));
    // 128 is the SHIFTJIS_CHARSET value that the rewrite above put in the file.
    ASSERT_EQ(main->Texts().Font().Charset, 128);
    std::size_t i = 0;
    for (const auto& [widget, lang] : AllWindows())
        EXPECT_EQ(TextsOf(*widget), utf8[i++]) << widget->objectName().toStdString();
}

TEST_F(AppFixture, AFileWithOnlyTheOkButtonChangesTheOkButtonsAndNothingElse)
{
    Start();
    std::vector<std::set<QString>> before;
    for (const auto& [widget, lang] : AllWindows())
        before.push_back(TextsOf(*widget));
    // A file with one entry: every other text falls back, so each window's set may differ only by
    // &OK becoming &Ja.
    main->ChangeLanguage(dir.Write("bin/Ok.elf", "[General]\r\nOKBtn=&Ja\r\n"));
    std::size_t i = 0;
    for (const auto& [widget, lang] : AllWindows()) {
        auto after = TextsOf(*widget);
        auto expected = before[i++];
        // erase returns how many it removed, so only windows that showed &OK expect &Ja in its
        // place.
        if (expected.erase(QStringLiteral("&OK")))
            expected.insert(QStringLiteral("&Ja"));
        EXPECT_EQ(after, expected) << widget->objectName().toStdString();
    }
    // AllWindows has made every on-demand window, so NormSetDlg exists and must carry the new
    // caption.
    EXPECT_TRUE(TextsOf(*windows->NormSetDlg).count(QStringLiteral("&Ja")));
}

TEST_F(AppFixture, ClosingWritesBothFilesWithTheWindowsAsTheyWere)
{
    // Mode=2 is expected to come back as the checked random action, and Equalizer=True as a shown
    // equalizer.
    dir.Write("conf/vantrel.ini", "[Showed]\r\nEqualizer=True\r\n[Playback]\r\nMode=2\r\n[ListForm]\r\nTop=40\r\nLeft=50\r\n");
    Start();
    EXPECT_TRUE(windows->EqForm->isVisible()) << "the saved visibility is restored";
    EXPECT_FALSE(windows->PlayListForm->isVisible());
    EXPECT_TRUE(main->Action("PlayRandom")->isChecked());
    // These flip saved state: the list is shown, the equalizer hidden and repeat turned on, so the
    // written file must differ from the one read.
    main->Action("FileList")->trigger();
    main->Action("FileEqalizer")->trigger();
    main->Action("PlayRepeat")->trigger();
    main->Action("EfeLeft")->trigger();
    main->close();

    const std::string ini = testing::TempDir::Read(paths.mainIni);
    // Each section is written whole, in a fixed key order, including keys absent from the file
    // read at start, such as LyricsForm.
    EXPECT_NE(ini.find("[Showed]\r\nListForm=True\r\nLyricsForm=False\r\nEqualizer=False\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Playback]\r\nMode=2\r\nRepeat=True\r\nReverse=False\r\nStereo=1\r\n"), std::string::npos);
    EXPECT_NE(ini.find("[ListForm]\r\nTop=40\r\nLeft=50\r\n"), std::string::npos);
    const std::string drives = testing::TempDir::Read(paths.driveIni);
    // The emulated drive had no section: it played by digital extraction, and says so now.
    EXPECT_NE(drives.find("[" + session.ImageLetter() + "]\r\nPlayMode=3\r\n"), std::string::npos) << drives;
}

// Every WAV file under folder, by name.
std::vector<std::string> WavFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // Errors end the walk instead of throwing, so a missing folder gives an empty list; sorting
    // makes the result independent of walk order.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".wav")
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(AppFixture, PlayFromTheWindowGoesThroughTheListAndStops)
{
    // The image's drive plays digitally into WAV files, in list order.
    dir.Write("conf/vantrel.ini", "[Playback]\r\nMode=1\r\n[DiskWriter]\r\nEnable=True\r\nRootDir=" + dir.File("wav") + "\r\n");
    // PlayMode=3 selects digital extraction for the image's drive, so with the DiskWriter section
    // enabled each track played becomes a WAV file.
    dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=3\r\n");
    TStartupArgs args;
    args.image = "loaded";
    Start(args);
    ASSERT_EQ(windows->PlayListForm->RowCount(), 2) << "the image's disc is loaded as an inserted disc";

    main->Action("PlayPlay")->trigger();
    EXPECT_TRUE(main->Player().IsPlaying());
    EXPECT_EQ(main->Panel().Line(0), QStringLiteral("Track 01"));
    // Until both rows have started and the play has stopped after the last one.
    EXPECT_TRUE(WaitFor(
        [&] {
            // All three conditions must hold together, since each of them alone can already be
            // true before the last row ends.
            return !main->Player().IsPlaying() && main->CurrentRow() == -1 && WavFilesIn(dir.File("wav")).size() == 2;
        },
        std::chrono::seconds(30)))
        << "the list ends after its last row";
    // Times the timer posted before the end must not show once the play has stopped.
    const auto drained = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Runs events for 300 ms so that timer events posted before the stop are handled before the
    // panel is checked.
    while (std::chrono::steady_clock::now() < drained)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(main->CurrentRow(), -1);
    EXPECT_EQ(main->Panel().Line(0), QString()) << "a stopped play clears the panel";
    EXPECT_EQ(main->Panel().TimeText(), QStringLiteral("00:00/00:00"));
    // The file names follow the track titles, and each track is written once.
    EXPECT_EQ(WavFilesIn(dir.File("wav")), (std::vector<std::string>{"Track 01.wav", "Track 02.wav"}));
    Screenshot("main-played.png");
}

} // namespace
} // namespace vantrel
