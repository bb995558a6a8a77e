// Japanese disc texts in the windows: a database record and a CD-Text disc in Shift_JIS
// show the same titles as their UTF-8 twins in the track list, the panel and the editor,
// and the editor writes back in the database's own code. Screenshots go to SCREENS_DIR.
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTreeWidget>

#include <cstdio>
#include <fstream>

#include "AppFixture.h"
#include "app/DisplayPanel.h"
#include "app/EditForm.h"
#include "discinfo/CdTextFixture.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

// 山田花子, 春の歌, 桜 in Shift_JIS.
const std::string kSjisArtist = "\x8E\x52\x93\x63\x89\xD4\x8E\x71", kSjisAlbum = "\x8F\x74\x82\xCC\x89\xCC",
                  kSjisTrack = "\x8D\xF7";

class DiscTexts : public AppFixture {
protected:
    std::string Plan() const override
    {
        return "disc\ntrack length=00:20:00\ntrack length=00:20:00\ntrack length=00:20:00";
    }

    void StartPlayingAnalog()
    {
        dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=2\r\n");
        Start();
    }

    TPlayListForm& List() { return *windows->PlayListForm; }
    QString Cell(int row, int column) { return TTrackListModel::Text(*List().Row(row), column); }

    // Unloads and loads the drive again: the disc is looked up anew.
    void Reload()
    {
        WaitForLoads(); // the stop of the play before has run
        const std::string letter = session.ImageLetter();
        if (List().IsLoaded(letter))
            List().ToggleDrive(letter);
        List().ToggleDrive(letter);
        WaitForLoads();
        ASSERT_EQ(List().RowCount(), 3);
    }

    // The titles as the list, the panel (playing the first row) and the editor show them.
    void ExpectJapaneseShown(const std::string& shot)
    {
        EXPECT_EQ(Cell(0, 0), QStringLiteral("桜"));
        EXPECT_EQ(Cell(0, 1), QStringLiteral("山田花子"));
        EXPECT_EQ(Cell(0, 2), QStringLiteral("春の歌"));
        List().show();
        QApplication::processEvents();
        ScreenshotOf(List(), "disc-texts-list-" + shot);
        main->Controller().PlayRow(0);
        EXPECT_TRUE(WaitFor([&] { return main->Panel().Line(0) == QStringLiteral("桜"); })) << shot;
        EXPECT_EQ(main->Panel().Line(2), QStringLiteral("山田花子"));
        EXPECT_TRUE(main->Panel().Line(1).contains(QStringLiteral("春の歌"))) << main->Panel().Line(1).toStdString();
        ScreenshotOf(*main, "disc-texts-panel-" + shot);
        main->Controller().Stop();
    }

    TEditForm& OpenEditor()
    {
        TEditForm& editor = *windows->EditForm;
        editor.SetListFont(List().View().font(), main->Settings().ListFont.Charset);
        EXPECT_TRUE(editor.SetDrive(session.ImageLetter()));
        editor.show();
        return editor;
    }

    static std::string Record(const TCddbParams& disc, const std::string& artist, const std::string& album,
                              const std::string& track)
    {
        char ids[64];
        std::snprintf(ids, sizeof ids, "CDDBID:%08X\r\n[%X]\r\n", disc.CddbId, disc.CdPlayerId);
        return ids + "artist="s + artist + "\r\ntitle=" + album + "\r\nnumtracks=3\r\n0=" + track + "\r\n\r\n";
    }
};

TEST_F(DiscTexts, ShiftJisAndUtf8RecordsShowTheSameAndAnEditKeepsTheFileShiftJis)
{
    StartPlayingAnalog();
    const TCddbParams disc = OpenEditor().Editor().Disc();
    windows->EditForm->hide();
    const struct {
        const char* name;
        std::string artist, album, track;
    } files[] = {{"sjis", kSjisArtist, kSjisAlbum, kSjisTrack}, {"utf8", "山田花子", "春の歌", "桜"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        main->EditSettings().DiscsTxt = dir.Write("conf/"s + f.name + ".txt", Record(disc, f.artist, f.album, f.track));
        Reload();
        EXPECT_EQ(Cell(1, 0), QString()) << "an empty title stays empty";
        ExpectJapaneseShown(f.name);

        TEditForm& editor = OpenEditor();
        EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("AlbumEdit"))->text(), QStringLiteral("春の歌"));
        EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("ArtistEdit"))->text(), QStringLiteral("山田花子"));
        EXPECT_EQ(editor.findChild<QTreeWidget*>(QStringLiteral("TrackList"))->topLevelItem(0)->text(2),
                  QStringLiteral("桜"));
        ScreenshotOf(editor, "disc-texts-editor-"s + f.name);
        // Typed as an input method commits it: the whole album text replaced.
        QLineEdit* album = editor.findChild<QLineEdit*>(QStringLiteral("AlbumEdit"));
        album->selectAll();
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("夏の歌"));
        QApplication::sendEvent(album, &typed);
        ASSERT_TRUE(editor.SaveBtnClick());
        editor.hide();
        const std::string saved = testing::TempDir::Read(main->Settings().DiscsTxt);
        const std::string summer = f.name == "sjis"s ? "\x89\xC4\x82\xCC\x89\xCC" : "夏の歌";
        EXPECT_NE(saved.find("title=" + summer + "\r\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("artist=" + f.artist + "\r\n"), std::string::npos) << "the rest keeps its bytes";
    }
}

TEST_F(DiscTexts, ShiftJisAndUtf8CdTextShowTheSame)
{
    // The UTF-8 twin is a single-byte block holding UTF-8, as some authoring programs write.
    testing::Block utf8;
    utf8.last = 3;
    utf8.texts[0x80] = "春の歌\0桜\0\0\0"s;
    utf8.texts[0x81] = "山田花子\0\0\0\0"s;
    testing::Block sjis;
    sjis.charCode = 0x80;
    sjis.language = 0x69;
    sjis.last = 3;
    sjis.texts[0x80] = kSjisAlbum + "\0\0"s + kSjisTrack + "\0\0\0\0\0\0"s;
    sjis.texts[0x81] = kSjisArtist + "\0\0\0\0\0\0\0\0"s;
    const std::string cue = testing::TempDir::Read(image);
    for (const auto& [name, block] : {std::pair{"sjis", sjis}, std::pair{"utf8", utf8}}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> packs = testing::Packs({block});
        dir.Write("disc/"s + name + ".cdt", std::string(packs.begin(), packs.end()));
        std::ofstream(image, std::ios::binary) << "CDTEXTFILE \"" << dir.File("disc/"s + name + ".cdt") << "\"\n"
                                               << cue;
        if (main)
            CloseProgram();
        std::string error;
        ASSERT_TRUE(session.LoadImage(image, error)) << error;
        StartPlayingAnalog();
        Reload();
        EXPECT_EQ(Cell(1, 0), QStringLiteral("Track 02")) << "CD-Text's empty title is named";
        ExpectJapaneseShown("cdtext-"s + name);
    }
}

} // namespace
} // namespace vantrel
