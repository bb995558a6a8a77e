// The editor's model: loading a disc's record, the several-artists switch, and saves
// compared byte for byte with the record the database files keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/DiscEditor.h"
#include "common/FullDisk.h"
#include "common/TempDir.h"
#include "discinfo/DiscsTxt.h"

namespace vantrel {
namespace {

TCddbParams ThreeTracks()
{
    TCddbParams p;
    p.NumTracks = 3;
    p.CddbId = 0x1F02A803;
    p.CdPlayerId = 0x2B3C4;
    p.Frames = "150,20000,40000,60000";
    return p;
}

// "テスト" and "表" (whose second byte is a backslash) in Shift_JIS.
const std::string kSjisTest = "\x83\x65\x83\x58\x83\x67";
const std::string kSjisHyo = "\x95\x5C";

// A record of another disc placed before the edited one, to show a save touches only its own
// record.
const std::string kOtherDisc = "CDDBID:00000001\r\nartist=Other\r\ntitle=Disc\r\n\r\n";

TEST(DiscEditor, EditingACompilationSavesTheRecordInPlaceByteForByte)
{
    testing::TempDir dir;
    // The edited record sits between two others, and the last of those has no closing blank line.
    // Its unknown keys (comment2, Custom) and its order line must all survive the save.
    const std::string file = dir.Write(
        "discs.txt", kOtherDisc +
                         "CDDBID:1F02A803\r\n[2B3C4]\r\nartist=Various\r\ntitle=Hits\r\nnumtracks=3\r\n"
                         "compilationdisc=yes\r\ngenre=pop\r\nyear=1999\r\ncomment=kept\r\n"
                         "0=A / One\r\n1=" + kSjisTest + " / " + kSjisHyo + "\r\n2=Plain\r\ncomment2=note\r\n"
                         "Custom=value\r\nframes=1,2\r\norder=2,1,0\r\n\r\n" + "CDDBID:00000002\r\ntitle=After\r\n");
    TDiscEditor editor;
    editor.SetDisc(ThreeTracks(), true);
    ASSERT_TRUE(editor.Load(file));
    EXPECT_TRUE(editor.SeveralArtists());
    EXPECT_EQ(editor.Album, "Hits");
    // The file says "pop" and the editor shows "Pop"; the save then writes the list's spelling.
    EXPECT_EQ(editor.GenreIndex, EditorGenreIndex("Pop")) << "genre found ignoring case";
    EXPECT_EQ(editor.TrackArtist(1), kSjisTest);
    // The Shift_JIS title whose second byte is a backslash still splits cleanly on " / ".
    EXPECT_EQ(editor.TrackTitle(1), kSjisHyo);
    EXPECT_EQ(editor.TrackArtist(2), "");

    editor.Album = kSjisHyo + "Hits";
    editor.TrackTitle(0) = "Uno";
    ASSERT_TRUE(editor.Save(file, dir.File("")));
    // The changes traced: the new title, "A / Uno", "2= / Plain" (an empty artist joined back in),
    // the genre recased, and frames replaced by the disc's own. Every other line, including the
    // record after it with no closing blank line, is unchanged.
    EXPECT_EQ(testing::TempDir::Read(file),
              kOtherDisc +
                  "CDDBID:1F02A803\r\n[2B3C4]\r\nartist=Various\r\ntitle=" + kSjisHyo + "Hits\r\nnumtracks=3\r\n"
                  "compilationdisc=yes\r\ngenre=Pop\r\nyear=1999\r\ncomment=kept\r\n"
                  "0=A / Uno\r\n1=" + kSjisTest + " / " + kSjisHyo + "\r\n2= / Plain\r\ncomment2=note\r\n"
                  "Custom=value\r\nframes=150,20000,40000,60000\r\norder=2,1,0\r\n\r\n" +
                  "CDDBID:00000002\r\ntitle=After\r\n");
}

TEST(DiscEditor, ADiscNotInTheFileIsAppendedAndAMissingFileIsCreated)
{
    testing::TempDir dir;
    const std::string file = dir.Write("discs.txt", kOtherDisc);
    TDiscEditor editor;
    editor.SetDisc(ThreeTracks(), true);
    // Load returns false when the disc has no record, but the editor stays usable for a new one.
    EXPECT_FALSE(editor.Load(file));
    editor.Artist = "Band";
    editor.Album = "Album";
    editor.GenreIndex = EditorGenreIndex("JPop");
    editor.TrackTitle(2) = "Three";
    // A new record writes every field in a fixed order, empty ones as "key=". With several artists
    // off, titles carry no " / ".
    const std::string record = "CDDBID:1F02A803\r\n[2B3C4]\r\nartist=Band\r\ntitle=Album\r\nnumtracks=3\r\n"
                               "compilationdisc=no\r\ngenre=JPop\r\nyear=\r\ncomment=\r\n0=\r\n1=\r\n2=Three\r\n"
                               "frames=150,20000,40000,60000\r\norder=\r\n\r\n";
    ASSERT_TRUE(editor.Save(file, dir.File("")));
    EXPECT_EQ(testing::TempDir::Read(file), kOtherDisc + record);

    const std::string fresh = dir.File("new/discs.txt");
    std::filesystem::create_directories(dir.File("new"));
    // A missing file is created holding only this record; its folder must already exist.
    ASSERT_TRUE(editor.Save(fresh, dir.File("")));
    EXPECT_EQ(testing::TempDir::Read(fresh), record);
    // A database path of a cdplayer.ini file saves into the settings folder's one.
    ASSERT_TRUE(editor.Save(dir.File("elsewhere/CDPlayer.INI"), dir.File("")));
    EXPECT_NE(testing::TempDir::Read(dir.File("cdplayer.ini")).find("[2B3C4]\r\nartist=Band\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));
    EXPECT_FALSE(editor.Save("", dir.File(""))) << "no file named: nothing saved, and it says so";
}

// The code the editor shows and saves in: the record's own texts, else (a disc not in the
// file yet, or a plain-ASCII record) the rest of the file, else the list's, else UTF-8.
TEST(DiscEditor, TextsAreReadAndSavedInTheDatabasesOwnCode)
{
    const std::string sjisOther = "CDDBID:00000001\r\nartist=" + kSjisTest + "\r\n\r\n";
    const std::string utf8Other = "CDDBID:00000001\r\nartist=テスト\r\n\r\n";
    const std::string asciiMine = "CDDBID:1F02A803\r\nartist=Band\r\nnumtracks=3\r\n\r\n";
    const struct {
        const char* name;
        std::string file;
        TTextCoding list, expected;
    } cases[] = {
        {"new disc, Shift_JIS file", sjisOther, TTextCoding::Unknown, TTextCoding::ShiftJis},
        {"new disc, UTF-8 file", utf8Other, TTextCoding::ShiftJis, TTextCoding::Utf8},
        {"ASCII record, Shift_JIS elsewhere", sjisOther + asciiMine, TTextCoding::Unknown, TTextCoding::ShiftJis},
        {"own Shift_JIS record in a UTF-8 file", utf8Other + "CDDBID:1F02A803\r\nartist=" + kSjisHyo + "\r\n",
         TTextCoding::Unknown, TTextCoding::ShiftJis},
        {"all ASCII, list names Shift_JIS", asciiMine, TTextCoding::ShiftJis, TTextCoding::ShiftJis},
        {"all ASCII, nothing named", asciiMine, TTextCoding::Unknown, TTextCoding::Utf8},
        {"no file", "", TTextCoding::Unknown, TTextCoding::Utf8},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        const std::string file = c.file.empty() ? dir.File("discs.txt") : dir.Write("discs.txt", c.file);
        TDiscEditor editor;
        editor.SetDisc(ThreeTracks(), true);
        editor.SetListCoding(c.list);
        // The result of Load is ignored, since several cases have no record or no file at all.
        editor.Load(file);
        EXPECT_EQ(editor.Coding(), c.expected) << c.name;
    }
}

TEST(DiscEditor, AFailedSaveLeavesTheOldFileWhole)
{
    testing::TempDir dir;
    std::string old;
    // 200 records of 52 bytes, 10,400 bytes in all, that the failed save must leave exactly as
    // they were.
    for (int i = 0; i < 200; ++i)
        old += "CDDBID:" + std::to_string(10000000 + i) + "\r\nartist=Someone\r\ntitle=Something\r\n\r\n";
    const std::string file = dir.Write("discs.txt", old);
    TDiscEditor editor;
    editor.SetDisc(ThreeTracks(), true);
    editor.Album = "New";
    // The save runs under full-disk conditions and must report failure rather than claim success.
    EXPECT_FALSE(testing::SaveOnAFullDisk([&] { return editor.Save(file, dir.File("")); }));
    EXPECT_EQ(testing::TempDir::Read(file), old);
}

TEST(DiscEditor, SeveralArtistsSplitsTitlesAndJoinsThemBack)
{
    struct Case {
        std::string title, artist, split, back;
    };
    const Case cases[] = {
        {"A / B", "A", "B", "A / B"},
        {"No separator", "", "No separator", "No separator"},
        {"X - Y", "X", "Y", "X / Y"},     // the dash splits too, and comes back as the slash
        {"/ Lead", "", "Lead", "Lead"},   // a leading "/ " gives no artist
        {"A / B / C", "A", "B / C", "A / B / C"},
        {"", "", "", ""},
    };
    TDiscEditor editor;
    TCddbParams params = ThreeTracks();
    // One track per case, six in all.
    params.NumTracks = static_cast<std::uint32_t>(std::size(cases));
    editor.SetDisc(params, false);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        editor.TrackTitle(i) = cases[i].title;
    // Switching to the state it is already in must leave the titles alone.
    editor.SetSeveralArtists(false);
    EXPECT_EQ(editor.TrackTitle(0), "A / B") << "the same state changes nothing";
    editor.SetSeveralArtists(true);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        EXPECT_EQ(editor.TrackArtist(i), cases[i].artist) << cases[i].title;
        EXPECT_EQ(editor.TrackTitle(i), cases[i].split) << cases[i].title;
    }
    // Switching back gives "No separator" without a slash, yet the record built while several
    // artists is on keeps the empty artist and its separator.
    EXPECT_EQ(editor.BuildRecord().TrackTitles[1], " / No separator") << "an empty artist is still saved";
    editor.SetSeveralArtists(false);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        EXPECT_EQ(editor.TrackTitle(i), cases[i].back) << cases[i].title;
        EXPECT_EQ(editor.TrackArtist(i), "");
    }
}

TEST(DiscEditor, GenresOutsideTheListAreShownAndSavedEmpty)
{
    // Index 0 is the empty "no genre" entry, followed by 150 named genres.
    EXPECT_EQ(EditorGenres().size(), 151u);
    EXPECT_EQ(EditorGenres()[0], "");
    EXPECT_EQ(EditorGenres()[150], "Vocal");
    testing::TempDir dir;
    const std::string file =
        dir.Write("discs.txt", "CDDBID:1F02A803\r\ntitle=T\r\ngenre=Polka Fusion\r\nnumtracks=3\r\n\r\n");
    TDiscEditor editor;
    editor.SetDisc(ThreeTracks(), true);
    ASSERT_TRUE(editor.Load(file));
    // A genre not in the list maps to index 0, which is saved as an empty genre line.
    EXPECT_EQ(editor.GenreIndex, 0);
    ASSERT_TRUE(editor.Save(file, dir.File("")));
    EXPECT_NE(testing::TempDir::Read(file).find("\r\ngenre=\r\n"), std::string::npos);
}

TEST(DiscEditor, A99TrackDiscIsEditedInFull)
{
    testing::TempDir dir;
    TCddbParams params = ThreeTracks();
    params.NumTracks = 99;
    TDiscEditor editor;
    editor.SetDisc(params, true);
    for (int i = 0; i < 99; ++i)
        editor.TrackTitle(i) = "T" + std::to_string(i + 1);
    const std::string file = dir.File("discs.txt");
    ASSERT_TRUE(editor.Save(file, dir.File("")));
    TDiscEditor again;
    again.SetDisc(params, true);
    ASSERT_TRUE(again.Load(file));
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(again.TrackTitle(i), "T" + std::to_string(i + 1));
    // Reading past the 99 tracks yields an empty title rather than failing.
    EXPECT_EQ(again.TrackTitle(100), "") << "no slot past 100";
}

} // namespace
} // namespace vantrel
