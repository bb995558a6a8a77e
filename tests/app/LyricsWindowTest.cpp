// The lyrics window and its two dialogs, started as the program starts them: the window
// following a generated disc's play, Shift_JIS lyrics with their @-tags, the pop-up menu's
// toggles, and the dialogs' settings. What is checked is the window's model and the
// settings; the screenshots are for a person to look at.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "session/DriveSession.h"
#include "app/AppWindows.h"
#include "app/DisplayPanel.h"
#include "app/LyricsDisplayer.h"
#include "app/LyricsOptionForm.h"
#include "app/LyricsSettingForm.h"
#include "app/QvpMainFrm.h"
#include "AppFixture.h"
#include "app/PlayListForm.h"
#include "common/TempDir.h"
#include "engine/KsCdPlayer.h"
#include "lyrics/LyricsFiles.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Shift_JIS: 夜空の星 (starry night sky), 明日へ (to tomorrow), 歌 (song).
const std::string kNightSky = "\x96\xE9\x8B\xF3\x82\xCC\x90\xAF", kTomorrow = "\x96\xBE\x93\xFA\x82\xD6",
                  kSong = "\x89\xCC";

// The program's windows on a generated two-track disc in an emulated drive, with the
// settings file a test writes first.
class LyricsWindowFixture : public AppFixture {
protected:
    // Replaces the fixture's disc plan with a two-track disc of three and two minutes.
    std::string Plan() const override { return "disc\ntrack length=00:03:00\ntrack length=00:02:00"; }

    // The settings file is written before AppFixture::Start so the program reads it at start-up.
    // The 8-character disc identifier from the first playlist row then names the lyrics files the
    // tests write.
    void Start(const std::string& settings)
    {
        fs::create_directories(dir.File("lyrics"));
        dir.Write("conf/vantrel.ini", settings);
        TStartupArgs args;
        args.image = "loaded";
        AppFixture::Start(args);
        ASSERT_EQ(windows->PlayListForm->RowCount(), 2);
        cddbId = windows->PlayListForm->Row(0)->CddbIdText;
        ASSERT_EQ(cddbId.size(), 8u);
    }

    TLyricsDisplayer& Lyrics() { return *windows->LyricsForm; }

    void Screenshot(QWidget& w, std::string name)
    {
        if (w.devicePixelRatio() > 1.5)
            name.insert(name.rfind('.'), "@2x");
        QDir().mkpath(QStringLiteral(SCREENS_DIR));
        w.grab().save(QString::fromStdString(std::string(SCREENS_DIR) + "/" + name));
    }

    std::string cddbId;
};

// The line the lyrics file below highlights at a position: a line's tag time must have
// passed, not merely come.
int ExpectedLine(int position)
{
    return position > 200 ? 3 : position > 120 ? 2 : position > 50 ? 1 : -1;
}

TEST_F(LyricsWindowFixture, DuringPlayTheWindowOpensByItselfAndFollowsThePosition)
{
    // Analog play on the emulated drive's real-time clock, in list order; per-track lyrics
    // for track 1 only.
    dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=2\r\n");
    // LyricsAuto lets the window open by itself. AgStyle=False selects per-track files named <disc
    // id>_<track>.lrc in LyricsDir, like the one written below.
    Start("[Playback]\r\nMode=1\r\n[Lyrics]\r\nAgStyle=False\r\nLyricsAuto=True\r\nLyricsDir=" + dir.File("lyrics") +
          "\r\n");
    ASSERT_EQ(main->Player().GetDriveSettings(main->Player().GetDriveIndex(session.ImageLetter())).PlayMode, pmAnalog);
    // Written after start-up but before play, so the file is looked up when track 1 begins.
    dir.Write("lyrics/" + cddbId + "_01.lrc",
              "@title=Night\r\nbefore any tag\r\n[00:00:50]one\r\n[00:01:20]two\r\n[00:02]three\r\n");
    ASSERT_FALSE(Lyrics().isVisible());

    // Each position the window is told, with the line it then highlights.
    std::map<int, int> seen;
    std::vector<bool> visibleWhilePlaying;
    // Records only while track 1 is playing, so positions from track 2 or after stop stay out. A
    // repeated position overwrites its earlier entry.
    QObject::connect(&main->Context(), &TAppContext::PlayTimeChanged, &Lyrics(), [&](int position) {
        if (main->Player().GetCurrentTrack() == windows->PlayListForm->Row(0) && main->Player().IsPlaying()) {
            seen[position] = Lyrics().CurrentLine();
            visibleWhilePlaying.push_back(Lyrics().isVisible());
        }
    });
    main->Action("PlayPlay")->trigger();
    ASSERT_TRUE(main->Player().IsPlaying());
    EXPECT_TRUE(Lyrics().isVisible()) << "lyrics were found for track 1";
    EXPECT_EQ(Lyrics().Lyrics().Tags().Title, "Night");
    // Waits up to 30 seconds for play to reach track 2, pumping events so the player clock and the
    // lyrics window keep running.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end && main->Player().GetCurrentTrack() != windows->PlayListForm->Row(1))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(main->Player().GetCurrentTrack(), windows->PlayListForm->Row(1));
    EXPECT_FALSE(Lyrics().isVisible()) << "track 2 has no lyrics: the window closes";
    EXPECT_TRUE(Lyrics().Lyrics().Lines().empty());

    std::set<int> linesSeen;
    for (const auto& [position, line] : seen) {
        EXPECT_EQ(line, ExpectedLine(position)) << "at " << position;
        linesSeen.insert(line);
    }
    EXPECT_EQ(linesSeen, (std::set<int>{-1, 1, 2, 3})) << "every state of the highlight was reached";
    // The window stayed open at every position recorded for track 1.
    EXPECT_EQ(std::count(visibleWhilePlaying.begin(), visibleWhilePlaying.end(), false), 0);
    main->Action("PlayStop")->trigger();
}

TEST_F(LyricsWindowFixture, JapaneseLyricsWithTheirTagsScrollAndShow)
{
    Start("[Lyrics]\r\nAtMarkTag=True\r\nAutoScroll=True\r\n[LyricsForm]\r\nWidth=420\r\nHeight=300\r\n");
    TLyricsDisplayer& lyrics = Lyrics();
    // The @-tags come before the timed lines. @charset switches the text's charset while AtCharset
    // is on, as the end of this test shows by turning it off.
    std::vector<std::string> file{"@Title=" + kNightSky, "@artist=" + kSong + " Band", "@album=" + kTomorrow,
                                  "@TaggingBy=someone", "@charset=SHIFTJIS_CHARSET"};
    // Thirty lines tagged at 0 to 29 seconds alternate two phrases and end with their index, so
    // each line is distinct.
    for (int i = 0; i < 30; ++i) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "[00:%02d]", i);
        file.push_back(tag + (i % 2 ? kNightSky : kTomorrow) + " " + std::to_string(i));
    }
    lyrics.LoadLyrics(file);
    // 128 is the Shift_JIS charset number, taken here from the file's @charset tag.
    ASSERT_EQ(lyrics.TextCharset(), 128);
    EXPECT_EQ(lyrics.DisplayLine(0), QStringLiteral("明日へ 0"));
    EXPECT_EQ(lyrics.DisplayLine(1), QStringLiteral("夜空の星 1"));
    // The tag panel lists title, album, artist and tagger in that order, not in the file's order.
    EXPECT_EQ(lyrics.TagLines(), (QStringList{QStringLiteral("夜空の星"), QStringLiteral("明日へ"),
                                              QStringLiteral("歌 Band"), QStringLiteral("someone")}));
    lyrics.show();
    QApplication::processEvents();
    EXPECT_TRUE(lyrics.TagPanelShown());
    EXPECT_TRUE(lyrics.AutoScrolling());

    // The current line stays in the middle: the field shows from h * (line + 2) - half its height.
    lyrics.TimeChanged(1250);
    ASSERT_EQ(lyrics.CurrentLine(), 12);
    auto* field = lyrics.findChild<QAbstractScrollArea*>(QStringLiteral("LyricsField"));
    ASSERT_NE(field, nullptr);
    const int half = field->viewport()->height() / 2;
    // For example, with 20-pixel lines and a 200-pixel viewport: 20 * 14 - 100 = 180.
    EXPECT_EQ(lyrics.TopOffset(), lyrics.LineHeight() * 14 - half);
    Screenshot(lyrics, "lyrics-English.png");
    // Changing the language retitles the already open window from the Japanese file's
    // LyricsForm/Title.
    main->ChangeLanguage(dir.File("bin/Japanese.elf"));
    EXPECT_EQ(lyrics.windowTitle(), Caption(main->Texts(), "LyricsForm", "Title"));
    EXPECT_NE(lyrics.windowTitle(), QStringLiteral("Lyrics Displayer"));
    Screenshot(lyrics, "lyrics-Japanese.png");
    lyrics.PopupMenu()->popup(lyrics.mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    // The pop-up's first entry is the options item, captioned from the language file.
    EXPECT_EQ(lyrics.PopupMenu()->actions()[0]->text(), Caption(main->Texts(), "LyricsForm", "Option"));
    Screenshot(*lyrics.PopupMenu(), "lyrics-menu-Japanese.png");
    lyrics.PopupMenu()->hide();

    // The pop-up menu's toggles change the settings; leaving automatic scrolling keeps the
    // scroll where it was.
    const int top = lyrics.TopOffset();
    const QList<QAction*> actions = lyrics.PopupMenu()->actions();
    // The options item comes first, then the toggles for @-tags and automatic scrolling. Both are
    // checked because the settings file turned them on.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_TRUE(actions[2]->isChecked());
    actions[2]->trigger();
    EXPECT_FALSE(main->Settings().AutoScroll);
    EXPECT_FALSE(lyrics.AutoScrolling());
    // Switching automatic scrolling off does not move the view.
    EXPECT_EQ(lyrics.TopOffset(), top);
    actions[1]->trigger();
    EXPECT_FALSE(main->Settings().AtMarkTag);
    EXPECT_FALSE(lyrics.TagPanelShown());
    Screenshot(lyrics, "lyrics-scrolled-no-tags.png");

    // Without "AtCharset" the @charset is not taken: the bytes are no Japanese then.
    main->EditSettings().AtCharset = false;
    lyrics.LoadLyrics(file);
    // Without @charset, the lyrics font's charset decodes the text.
    EXPECT_EQ(lyrics.TextCharset(), main->Settings().LyricsFont.Charset);
    EXPECT_NE(lyrics.DisplayLine(0), QStringLiteral("明日へ 0"));
    // Clearing resets the highlight to -1 and empties the lines.
    lyrics.ClearLyrics();
    EXPECT_EQ(lyrics.CurrentLine(), -1);
    EXPECT_TRUE(lyrics.Lyrics().Lines().empty());
}

TEST_F(LyricsWindowFixture, ADamagedOrHugeFileOpensWithWhatCanBeRead)
{
    // AgStyle=True reads one file per disc, <disc id>.lyr, holding [TRACK n] sections.
    Start("[Lyrics]\r\nAgStyle=True\r\nAgLyricsDir=" + dir.File("lyrics") + "\r\n");
    // 50 MB: one section header, tags out of order, then a line without an end.
    std::string bytes = "[TRACK 1]\r\n[00:02]late\r\n[00:01]early\r\n[00:0";
    // 50u << 20 appends 52,428,800 copies of one non-ASCII byte with no line end, so the third
    // line never terminates.
    bytes.append(50u << 20, '\x82');
    dir.Write("lyrics/" + cddbId + ".lyr", bytes);
    const TLyricsSource source{true, dir.File("lyrics"), ""};
    // Reads track 1's section. The unterminated tail still becomes a line, index 2, checked below.
    const auto lines = FindLyrics(source, cddbId, 1);
    ASSERT_TRUE(lines);
    Lyrics().LoadLyrics(*lines);
    Lyrics().show();
    Lyrics().TimeChanged(150);
    EXPECT_EQ(Lyrics().CurrentLine(), -1) << "list order: 'late' comes first";
    Lyrics().TimeChanged(250);
    EXPECT_EQ(Lyrics().CurrentLine(), 1);
    // Rendering must still give an image while the huge line is loaded.
    const QImage shown = Lyrics().RenderText(QSize(400, 200), 1.0, 0);
    EXPECT_FALSE(shown.isNull());
    // Windows-1252: one character a byte, as far as the cut.
    EXPECT_EQ(Lyrics().DisplayLine(2).size(), 4096) << "a huge line is cut before it is shown";
}

TEST_F(LyricsWindowFixture, TheSettingsDialogEditsTheLyricsSettings)
{
    // AgStyle=False means the per-disc path edit starts disabled and the per-track path edit
    // enabled.
    Start("[Lyrics]\r\nAgStyle=False\r\nLyricsDir=/music/lrc\r\nAgLyricsDir=/music/ag\r\nAtFontName=True\r\n");
    TLyricsSettingForm& form = *windows->LyrSetDlg;
    form.show();
    QApplication::processEvents();
    // Controls are found by object name. Renaming a widget breaks these lookups, so all of them
    // are asserted before use.
    auto* perDisc = form.findChild<QAbstractButton*>(QStringLiteral("RadioButton1"));
    auto* agPath = form.findChild<QLineEdit*>(QStringLiteral("AgLyrPathEdit"));
    auto* lyrPath = form.findChild<QLineEdit*>(QStringLiteral("LyrPathEdit"));
    auto* atCharset = form.findChild<QCheckBox*>(QStringLiteral("UseAtCharset"));
    auto* atFontName = form.findChild<QCheckBox*>(QStringLiteral("UseAtFontName"));
    auto* offset = form.findChild<QSpinBox*>(QStringLiteral("Edit1"));
    auto* useLyrics = form.findChild<QCheckBox*>(QStringLiteral("UseLyrics"));
    ASSERT_TRUE(perDisc && agPath && lyrPath && atCharset && atFontName && offset && useLyrics);
    EXPECT_FALSE(agPath->isEnabled());
    EXPECT_TRUE(lyrPath->isEnabled());
    EXPECT_EQ(lyrPath->text(), QStringLiteral("/music/lrc"));
    Screenshot(form, "lyrics-settings.png");

    // Choosing per-disc lyrics swaps which path edit is enabled.
    perDisc->click();
    EXPECT_TRUE(agPath->isEnabled());
    EXPECT_FALSE(lyrPath->isEnabled());
    // Turning AtCharset off disables UseAtFontName but keeps its tick, which is saved as true
    // below.
    atCharset->click();
    EXPECT_FALSE(atFontName->isEnabled());
    EXPECT_TRUE(atFontName->isChecked()) << "disabled, the tick stays";
    // The spin box clamps values below its minimum of -10000.
    offset->setValue(-10010);
    EXPECT_EQ(offset->value(), -10000);
    // A chosen folder replaces the edit's text; the prompt is the language text.
    std::string prompt;
    // Replaces the folder dialog: it receives the prompt, and returning true makes the folder it
    // sets the new text.
    form.ChooseFolder = [&prompt](const std::string& p, std::string& folder) {
        prompt = p;
        folder = "/chosen";
        return true;
    };
    // BrowseBtn1 belongs to the per-disc path edit, which is why agPath takes the folder.
    form.findChild<QAbstractButton*>(QStringLiteral("BrowseBtn1"))->click();
    EXPECT_EQ(prompt, "Select a folder of the Audiogabber's lyrics database");
    EXPECT_EQ(agPath->text(), QStringLiteral("/chosen"));
    // Accept copies the controls into the settings. The disabled per-track path keeps its earlier
    // value.
    form.accept();
    const TMainSettings& s = main->Settings();
    EXPECT_TRUE(s.AgStyle);
    EXPECT_EQ(s.AgLyricsDir, "/chosen");
    EXPECT_EQ(s.LyricsDir, "/music/lrc");
    EXPECT_FALSE(s.AtCharset);
    EXPECT_TRUE(s.AtFontName);
    EXPECT_EQ(s.LyricsOffset, -10000);

    // Cancel changes nothing; "UseLyrics" off hides every other control.
    form.show();
    useLyrics->click();
    EXPECT_FALSE(form.findChild<QWidget*>(QStringLiteral("Panel1"))->isVisible());
    // Reject discards the UseLyrics change made since the dialog was shown.
    form.reject();
    EXPECT_TRUE(s.UseLyrics);
    // Closing the main window writes the settings file; the new values must appear as CRLF lines.
    main->close();
    const std::string ini = testing::TempDir::Read(paths.mainIni);
    EXPECT_NE(ini.find("AgLyricsDir=/chosen\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Offset=-10000\r\n"), std::string::npos);
}

TEST_F(LyricsWindowFixture, OptionsApplyAtOnceAndCancelKeepsWhatWasApplied)
{
    // A white background to start from, so the applied colour can be told apart.
    Start("[Lyrics\\Clor]\r\nBgColor=$00FFFFFF\r\n");
    TLyricsOptionForm& form = *windows->LyrDesignDlg;
    std::optional<QColor> next;
    // Returns whatever next holds. An empty optional makes the form behave as if the chooser was
    // cancelled.
    form.ChooseColor = [&next](const QColor&) { return next; };
    // Every font choice comes back as the offered font at 20 points.
    form.ChooseFont = [](const QFont& f) {
        QFont bigger = f;
        bigger.setPointSize(20);
        return std::optional<QFont>(bigger);
    };
    Lyrics().PopupMenu()->actions()[0]->trigger(); // options
    ASSERT_TRUE(form.isVisible());
    next = QColor(0x10, 0x20, 0x30);
    form.findChild<QAbstractButton*>(QStringLiteral("BgColorBtn"))->click();
    form.findChild<QAbstractButton*>(QStringLiteral("FontBtn"))->click();
    EXPECT_EQ(main->Settings().LyrBgColor, 0xFFFFFF) << "not before Apply";
    const int before = Lyrics().LineHeight();
    form.findChild<QAbstractButton*>(QStringLiteral("ApplyBtn"))->click();
    // QColor(0x10, 0x20, 0x30) is stored as 0x302010: red in the low byte, blue in the high byte.
    EXPECT_EQ(main->Settings().LyrBgColor, 0x302010);
    EXPECT_EQ(main->Settings().LyricsFont.Size, 20);
    EXPECT_GT(Lyrics().LineHeight(), before) << "the window took the font at once";
    // The background pixel at (5, 5) shows the applied colour.
    EXPECT_EQ(Lyrics().RenderText(QSize(50, 50), 1.0, 0).pixelColor(5, 5), QColor(0x10, 0x20, 0x30));
    Screenshot(form, "lyrics-options.png");

    next = QColor(0xFF, 0, 0);
    form.findChild<QAbstractButton*>(QStringLiteral("SelectedColorBtn"))->click();
    next.reset(); // the chooser cancelled: the working colour stays
    form.findChild<QAbstractButton*>(QStringLiteral("TextColor1Btn"))->click();
    // Red was stored as 0x0000FF, but only in the form's working copy.
    EXPECT_EQ(form.WorkingColor(TLyricsOptionForm::SelectedBgColor), 0x0000FF);
    EXPECT_EQ(form.WorkingColor(TLyricsOptionForm::TextColor), main->Settings().LyrTextColor);
    form.reject();
    EXPECT_EQ(main->Settings().LyrBgColor, 0x302010) << "applied before Cancel, so it stays";
    // The selected colour was never applied, so Cancel drops it.
    EXPECT_NE(main->Settings().LyrSelectedBgColor, 0x0000FF);
}

} // namespace
} // namespace vantrel
