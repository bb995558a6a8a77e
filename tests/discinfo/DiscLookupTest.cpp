/*
 * Tests the disc lookup across three sources: a text database, a Winamp in_cdda.cdb file, and
 * CD-Text read through a callback. The fixture builds each source in a temporary folder and
 * queries one disc with exact matching. The cases check the order in which the sources win and how
 * record titles split for compilations. They also check that texts come back as UTF-8 whatever the
 * file holds, which CD-Text language block is used, and where found titles get saved.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CdTextFixture.h"
#include "common/TempDir.h"
#include "discinfo/CdText.h"
#include "discinfo/DiscLookup.h"
#include "discinfo/DiscsTxt.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

// Every test looks up this disc. Database sections are named by CdPlayerId, so [1A2B3C] matches
// it, and the Winamp file carries the same CddbId and 2400 seconds.
TCddbParams Params()
{
    TCddbParams p;
    p.CddbId = 0x0A0B0C03;
    p.CdPlayerId = 0x1A2B3C;
    p.NumTracks = 3;
    p.TotalSeconds = 2400;
    return p;
}

// The file is three little-endian header words, then the record text. The record holds the album,
// artist, a 4-byte track count of 3 and three titles. It is followed by words holding the CddbId,
// 2400 and 0.
std::string WinampFile(const std::string& album)
{
    std::string out;
    const auto le32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    const std::string record = album + "\0Winamp Artist\0\x03\0\0\0W1\0W2\0W3\0"s;
    le32(0xDEADBEAD);
    le32(static_cast<std::uint32_t>(12 + record.size()));
    le32(12);
    out += record;
    le32(0x0A0B0C03);
    le32(2400);
    le32(0);
    return out;
}

// The answer of READ TOC format 5 for these blocks: header and packs.
TCdTextReader CdTextOf(std::vector<testing::Block> blocks)
{
    return [packs = testing::Packs(blocks)](std::uint8_t* buffer, std::size_t size, std::size_t& length) {
        // The length is set before the size check, so even a refused read reports how many bytes
        // the answer needs.
        length = 4 + packs.size();
        if (length > size)
            return false;
        std::memset(buffer, 0, 4);
        std::memcpy(buffer + 4, packs.data(), packs.size());
        return true;
    };
}

testing::Block English()
{
    testing::Block b;
    b.last = 3;
    // Track 2 has an empty title, and the performer texts name only the album performer. The 0x85
    // texts carry a note for track 1 only.
    b.texts[0x80] = "CD-Text Album\0E1\0\0E3\0"s;
    b.texts[0x81] = "CD-Text Band\0\0\0\0"s;
    b.texts[0x85] = "\0note 1\0\0\0"s;
    return b;
}

testing::Block Japanese()
{
    testing::Block b;
    b.charCode = kCdTextShiftJis;
    b.last = 3;
    b.texts[0x80] = "\x83\x65\0\0J1\0\0J2\0\0J3\0\0"s;
    // Each entry ends in a NUL pair. The performers of tracks 2 and 3 are the tab-pair repeat
    // mark, so all three tracks become P1.
    b.texts[0x81] = "\x83\x58\0\0P1\0\0\t\t\0\0\t\t\0\0"s;
    return b;
}

class DiscLookup : public ::testing::Test {
protected:
    testing::TempDir dir;
    TLookupSettings settings;
    TDiscQuery query;

    void SetUp() override
    {
        // dir.File only names a path, so neither file exists until a test writes it, and each
        // source starts absent.
        settings.database = dir.File("discs.txt");
        settings.winampDatabase = dir.File("in_cdda.cdb");
        settings.settingsDir = dir.Path().string();
        query.params = Params();
        query.exact = true;
    }
    void WriteDatabase(const std::string& text) { dir.Write("discs.txt", text); }
};

TEST_F(DiscLookup, SourcesAloneAndInOrder)
{
    const std::string database = "[1A2B3C]\r\nartist=Db Artist\r\ntitle=Db Album\r\nnumtracks=3\r\n0=D1\r\n1=D2\r\n2=D3\r\n";
    const struct {
        bool database, winamp, cdText, cdTextEnabled;
        TDiscSource source;
        const char* album;
    } cases[] = {
        {true, false, false, true, TDiscSource::Database, "Db Album"},
        {false, true, false, true, TDiscSource::Winamp, "Winamp Album"},
        {false, false, true, true, TDiscSource::CdText, "テ"},
        {true, true, true, true, TDiscSource::Database, "Db Album"},
        {false, true, true, true, TDiscSource::Winamp, "Winamp Album"},
        {false, false, true, false, TDiscSource::None, ""},
        {false, false, false, true, TDiscSource::None, ""},
    };
    // Each case gets a fresh folder so that files from one case cannot reach the next. A path to a
    // file that was never written stands for an absent source. The database wins over Winamp,
    // which wins over CD-Text, and CD-Text counts only when it is enabled.
    for (const auto& c : cases) {
        testing::TempDir fresh;
        settings.database = c.database ? fresh.Write("discs.txt", database) : fresh.File("discs.txt");
        settings.winampDatabase = c.winamp ? fresh.Write("in_cdda.cdb", WinampFile("Winamp Album")) : fresh.File("x");
        query.readCdText = c.cdText ? CdTextOf({English(), Japanese()}) : TCdTextReader();
        settings.cdTextEnable = c.cdTextEnabled;
        const TDiscTitles t = LookUpDisc(query, settings);
        EXPECT_EQ(t.source, c.source) << c.database << c.winamp << c.cdText << c.cdTextEnabled;
        EXPECT_EQ(t.albumTitle, c.album);
        if (c.source == TDiscSource::None) {
            EXPECT_EQ(t.trackTitles, (std::vector<std::string>{"Track 01", "Track 02", "Track 03"}));
        }
        EXPECT_FALSE(t.saveTried) << "saving is off";
    }
}

TEST_F(DiscLookup, RecordTitlesAndCompilations)
{
    const struct {
        const char* record;
        std::vector<std::string> artists, titles;
    } cases[] = {
        // Fewer titles than tracks: the rest are empty, not "Track NN".
        {"artist=Band\r\nnumtracks=1\r\n0=Only\r\n", {"Band", "Band", "Band"}, {"Only", "", ""}},
        {"artist=Various\r\nnumtracks=3\r\n0=A - B / C\r\n1=/ Song\r\n2=Plain\r\n",
         {"A - B", "", ""},
         {"C", "Song", "Plain"}},
        {"artist=Band\r\ncompilationdisc=yes\r\nnumtracks=3\r\n0=X - Y\r\n1= / Z\r\n2=\r\n", {"X", "", ""},
         {"Y", "Z", ""}},
    };
    // With a plain artist every track takes the album artist, and titles missing past numtracks
    // stay empty. With "Various" or compilationdisc=yes, titles split as SplitCompilationTitle
    // does: "X - Y" gives artist X, and " / Z" gives an empty artist.
    for (const auto& c : cases) {
        WriteDatabase("[1A2B3C]\r\n"s + c.record);
        const TDiscTitles t = LookUpDisc(query, settings);
        ASSERT_EQ(t.source, TDiscSource::Database) << c.record;
        EXPECT_EQ(t.trackArtists, c.artists) << c.record;
        EXPECT_EQ(t.trackTitles, c.titles) << c.record;
    }
}

TEST_F(DiscLookup, RecordTextsComeAsUtf8WhateverTheFileHolds)
{
    const std::string sjis = "\x8E\x52\x93\x63 \x89\xD4\x8E\x71"; // 山田 花子
    const struct {
        std::string artist;
        TTextCoding listCoding, expected;
        std::string shown;
    } cases[] = {
        {sjis, TTextCoding::Unknown, TTextCoding::ShiftJis, "山田 花子"},
        {"山田 花子", TTextCoding::Unknown, TTextCoding::Utf8, "山田 花子"},
        {"山田 花子", TTextCoding::ShiftJis, TTextCoding::Utf8, "山田 花子"}, // valid UTF-8 is never re-read
        {"Caf\xE9", TTextCoding::Unknown, TTextCoding::Cp1252, "Café"},
        {"\xC0\xEB\xEA", TTextCoding::Cp1251, TTextCoding::Cp1251, "Алк"}, // only the list's code names it
    };
    // The same bytes go into artist, title and track 0, and the lookup reports the coding it used
    // to reach UTF-8. With no list coding the coding is guessed from the bytes, such as CP1252 for
    // the lone 0xE9.
    for (const auto& c : cases) {
        WriteDatabase("[1A2B3C]\r\nartist=" + c.artist + "\r\ntitle=" + c.artist + "\r\nnumtracks=1\r\n0=" + c.artist +
                      "\r\n");
        settings.listCoding = c.listCoding;
        const TDiscTitles t = LookUpDisc(query, settings);
        ASSERT_EQ(t.source, TDiscSource::Database) << c.shown;
        EXPECT_EQ(t.coding, c.expected) << c.shown;
        EXPECT_EQ(t.albumArtist, c.shown);
        EXPECT_EQ(t.albumTitle, c.shown);
        EXPECT_EQ(t.trackTitles[0], c.shown);
        EXPECT_EQ(t.trackArtists[0], c.shown);
        EXPECT_EQ(t.record.Artist, c.artist) << "the record keeps the file's bytes";
    }
}

TEST_F(DiscLookup, CdTextLanguageChoiceAndArtists)
{
    query.readCdText = CdTextOf({English(), Japanese()});
    // With two blocks and the second-language setting on, the Japanese block is used and its
    // Shift_JIS texts are converted.
    settings.cdText2ndLang = true;
    TDiscTitles t = LookUpDisc(query, settings);
    EXPECT_EQ(t.coding, TTextCoding::ShiftJis);
    EXPECT_EQ(t.albumArtist, "ス") << "the block's Shift_JIS read as such";
    EXPECT_EQ(t.trackTitles, (std::vector<std::string>{"J1", "J2", "J3"}));
    EXPECT_EQ(t.trackArtists, (std::vector<std::string>{"P1", "P1", "P1"})) << "the repeat mark expanded";

    settings.cdText2ndLang = false;
    t = LookUpDisc(query, settings);
    EXPECT_EQ(t.coding, TTextCoding::Utf8) << "plain ASCII";
    EXPECT_EQ(t.albumTitle, "CD-Text Album");
    // Track 2 has no CD-Text title and gets "Track 02", whereas a database record leaves a missing
    // title empty.
    EXPECT_EQ(t.trackTitles, (std::vector<std::string>{"E1", "Track 02", "E3"}));
    EXPECT_EQ(t.trackArtists, (std::vector<std::string>(3, "CD-Text Band"))) << "no track performer: the album's";

    settings.cdText2ndLang = true;
    query.readCdText = CdTextOf({English()});
    EXPECT_EQ(LookUpDisc(query, settings).albumTitle, "CD-Text Album") << "one block: the first";

    // A single-byte block is ISO 8859-1, unless its texts are UTF-8.
    for (const std::string& album : {"Caf\xE9"s, "Caf\xC3\xA9"s}) {
        testing::Block b = English();
        b.texts[0x80] = album + "\0E1\0\0E3\0"s;
        query.readCdText = CdTextOf({b});
        // "Caf\xE9" is read as ISO 8859-1 and "Caf\xC3\xA9" as UTF-8, and both give the same text.
        EXPECT_EQ(LookUpDisc(query, settings).albumTitle, "Café") << album;
    }

    // Tracks without a performer take the album's, unless it names various artists.
    const struct {
        const char* album;
        const char* trackArtist;
    } albums[] = {{"VARIOUS", ""},
                  {"various artists", ""},
                  {"\x82\x75\x82\x81\x82\x92\x82\x89\x82\x8F\x82\x95\x82\x93", ""},
                  {"Various Artist", "Various Artist"}};
    // The first three album performers leave every track without an artist, while "Various Artist"
    // is copied to each track.
    for (const auto& a : albums) {
        testing::Block various = English();
        various.texts[0x81] = a.album + "\0\0\0\0"s;
        query.readCdText = CdTextOf({various});
        EXPECT_EQ(LookUpDisc(query, settings).trackArtists, (std::vector<std::string>(3, a.trackArtist))) << a.album;
    }

    // Three packs or fewer are no CD-Text.
    query.readCdText = [](std::uint8_t* buffer, std::size_t, std::size_t& length) {
        const std::vector<std::uint8_t> packs = testing::Packs({testing::Block{}});
        std::memcpy(buffer + 4, packs.data(), packs.size());
        length = 4 + packs.size();
        return packs.size() == 3 * 18;
    };
    EXPECT_EQ(LookUpDisc(query, settings).source, TDiscSource::None);
}

TEST_F(DiscLookup, FoundRecordsAreSavedIntoAnExistingDatabase)
{
    settings.saveToDatabase = true;
    dir.Write("in_cdda.cdb", WinampFile("Winamp Album"));
    // No database file: nothing is saved.
    EXPECT_FALSE(LookUpDisc(query, settings).saveTried);

    // The database now exists but holds only another section. The Winamp find is added as a
    // [1A2B3C] section, and ReadRecord reads it back with the same params.
    WriteDatabase("[FFFF]\r\nartist=Other\r\n");
    TDiscTitles t = LookUpDisc(query, settings);
    ASSERT_EQ(t.source, TDiscSource::Winamp);
    EXPECT_TRUE(t.saved);
    TCdInfoEx saved;
    ASSERT_TRUE(TDiscsTxt(settings.database).ReadRecord(Params(), true, saved));
    EXPECT_EQ(saved.Title, "Winamp Album");
    EXPECT_EQ(saved.TrackTitles, (std::vector<std::string>{"W1", "W2", "W3"}));
    EXPECT_EQ(saved.CddbTotalLength, 2400);
    EXPECT_EQ(LookUpDisc(query, settings).source, TDiscSource::Database) << "found there the next time";

    // CD-Text is saved as a compilation with each track's performer.
    WriteDatabase("");
    std::filesystem::remove(settings.winampDatabase);
    query.readCdText = CdTextOf({English()});
    settings.cdText2ndLang = false;
    ASSERT_TRUE(LookUpDisc(query, settings).saved);
    ASSERT_TRUE(TDiscsTxt(settings.database).ReadRecord(Params(), true, saved));
    EXPECT_TRUE(saved.Compilation);
    EXPECT_EQ(saved.TrackTitles, (std::vector<std::string>{" / E1", " / ", " / E3"}));
    EXPECT_EQ(saved.TrackComments, (std::vector<std::string>{"note 1", "", ""}));
}

TEST_F(DiscLookup, CdPlayerIniIsReadWhereSetAndWrittenInTheSettingsFolder)
{
    testing::TempDir elsewhere;
    settings.database = elsewhere.Write("CDPLAYER.INI", "[1A2B3C]\r\nartist=Ini\r\nnumtracks=3\r\n0=I1\r\n");
    settings.saveToDatabase = true;
    // The name check looks at the file name only, in any case and after either kind of folder
    // separator, so "my-cdplayer.ini" does not count.
    EXPECT_TRUE(IsCdPlayerIni("D:\\Data\\CDPLAYER.INI"));
    EXPECT_FALSE(IsCdPlayerIni("/data/my-cdplayer.ini"));
    EXPECT_EQ(LookUpDisc(query, settings).trackTitles[0], "I1");

    // A Winamp find is saved in the CD Player's layout, into the settings folder's file.
    elsewhere.Write("CDPLAYER.INI", "");
    dir.Write("in_cdda.cdb", WinampFile("Winamp Album"));
    // The configured file is emptied so that the Winamp file is found. The save rewrites the
    // matching section of the settings folder's cdplayer.ini: it keeps EntryType and the other
    // sections, and replaces the old ARTIST line with the full record ending in an empty order=
    // line.
    const std::string ini = dir.Write("cdplayer.ini", "[1A2B3C]\r\nEntryType=1\r\nARTIST=Old\r\n\r\n[Other]\r\nx=1\r\n");
    ASSERT_TRUE(LookUpDisc(query, settings).saved);
    EXPECT_EQ(testing::TempDir::Read(ini), "[1A2B3C]\r\nEntryType=1\r\nartist=Winamp Artist\r\ntitle=Winamp Album\r\n"
                                           "numtracks=3\r\ncompilationdisc=no\r\n0=W1\r\n1=W2\r\n2=W3\r\norder=\r\n\r\n"
                                           "[Other]\r\nx=1\r\n");
    EXPECT_EQ(testing::TempDir::Read(settings.database), "") << "the configured file is only read";
}

TEST_F(DiscLookup, ExactFlagDecidesWhetherASectionAloneMatches)
{
    // Section [1A2B3C] matches the CD Player id, but its CDDBID line differs from the query's. An
    // exact query rejects the section, and a non-exact one accepts the section alone.
    WriteDatabase("CDDBID:99999999\r\n[1A2B3C]\r\nartist=Neighbour\r\ntitle=N\r\n");
    query.exact = true;
    EXPECT_EQ(LookUpDisc(query, settings).source, TDiscSource::None);
    query.exact = false;
    EXPECT_EQ(LookUpDisc(query, settings).albumTitle, "N");
}

} // namespace
} // namespace vantrel
