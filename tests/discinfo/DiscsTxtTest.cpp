/*
 * Tests for TDiscsTxt, which reads and writes disc records in discs.txt text, and for the matching
 * write guards in TKsCdPlayerIni. Most cases build the database from an in-memory string through
 * Read(), with WithEnds turning each "|" into the line ending under test so records fit on one
 * source line. The file-based cases use TempDir paths, and SaveOnAFullDisk to make a save fail
 * partway. Together they check header matching, key parsing, in-place replacement and appending,
 * byte-exact Shift_JIS text, and that a damaged or unreadable file is never overwritten.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/FullDisk.h"
#include "common/TempDir.h"
#include "discinfo/DiscsTxt.h"
#include "discinfo/KsCdPlayerIni.h"

namespace vantrel {
namespace {

// The defaults match the headers of kRecord, so Read() with no params finds that record.
TCddbParams Disc(std::uint32_t cddb = 0x0A0B0C03, std::uint32_t cdp = 0x1A2B3C, std::uint32_t tracks = 3)
{
    TCddbParams p;
    p.CddbId = cddb;
    p.CdPlayerId = cdp;
    p.NumTracks = tracks;
    return p;
}

// Runs one ReadRecord on a fresh in-memory database; info is returned even when nothing was found,
// so tests that care pass `found`.
TCdInfoEx Read(std::string_view text, bool exact = true, const TCddbParams& params = Disc(), bool* found = nullptr)
{
    TDiscsTxt db(TDiscsTxt::Text{text});
    TCdInfoEx info;
    const bool ok = db.ReadRecord(params, exact, info);
    if (found)
        *found = ok;
    return info;
}

// The padding is deliberate: " The Band " and " loud " are expected trimmed, " Two " kept as
// written, and "custom=kept" kept whole in ExtraLines. comment2 lands at index 1 of TrackComments,
// while 0= fills TrackTitles[0].
const char kRecord[] = "CDDBID:0A0B0C03|[1A2B3C]|artist= The Band |title=Album|numtracks=3|compilationdisc=no|"
                       "genre=Rock|year=1999|0=One|1= Two |2=Three|comment2= loud |frames=0,100|order=2,1,3|"
                       "CddbCategory=4|CddbTotalLength=2400|custom=kept|";

// The record with "|" turned into the line end under test.
std::string WithEnds(std::string text, std::string_view end)
{
    std::string out;
    for (char c : text)
        if (c == '|')
            out.append(end);
        else
            out.push_back(c);
    return out;
}

TEST(DiscsTxt, EveryLineEndReadsTheSameRecord)
{
    // A decoy record for 11111111 comes first, and "||" gives the blank line between the two
    // records, so the reader must skip a whole record under each ending.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        bool found = false;
        const TCdInfoEx info = Read(WithEnds(std::string("CDDBID:11111111|artist=Other||") + kRecord, end), true,
                                    Disc(), &found);
        ASSERT_TRUE(found) << ::testing::PrintToString(end);
        EXPECT_EQ(info.CddbId, "0A0B0C03");
        EXPECT_EQ(info.CdPlayerId, "1A2B3C");
        EXPECT_EQ(info.Artist, "The Band");
        EXPECT_EQ(info.Title, "Album");
        EXPECT_EQ(info.NumTracks, 3);
        EXPECT_FALSE(info.Compilation);
        EXPECT_EQ(info.Genre, "Rock");
        EXPECT_EQ(info.Year, "1999");
        EXPECT_EQ(info.TrackTitles, (std::vector<std::string>{"One", " Two ", "Three"}));
        EXPECT_EQ(info.TrackComments, (std::vector<std::string>{"", "loud", ""}));
        EXPECT_EQ(info.Frames, "0,100");
        EXPECT_EQ(info.Order, "2,1,3");
        EXPECT_EQ(info.CddbCategory, 4);
        EXPECT_EQ(info.CddbTotalLength, 2400);
        EXPECT_EQ(info.ExtraLines, (std::vector<std::string>{"custom=kept"}));
    }
}

TEST(DiscsTxt, ANulEndsTheText)
{
    // Starts true so the assertion shows the reader set it to false.
    bool found = true;
    Read(WithEnds(std::string("CDDBID:11111111|artist=x|") + std::string(1, '\0') + kRecord, "\r\n"), true, Disc(),
         &found);
    EXPECT_FALSE(found);
    std::string cut = WithEnds(kRecord, "\n");
    // The NUL goes just before "title=", so the artist line is read but the title line and
    // everything after it are not.
    cut.insert(cut.find("title="), 1, '\0');
    const TCdInfoEx info = Read(cut);
    EXPECT_EQ(info.Artist, "The Band");
    EXPECT_EQ(info.Title, "") << "the text ended inside the record";
}

// Which header finds the record, with the exact-identifier flag on and off.
TEST(DiscsTxt, HeaderRulesTable)
{
    const struct {
        const char* file;
        bool exact;
        const char* artist; // empty: not found
    } cases[] = {
        {"[1A2B3C]|artist=Section only|numtracks=1|", true, "Section only"},
        {"CDDBID:0A0B0C03|artist=Cddb only|", true, "Cddb only"},
        {"CDDBID:99999999|[1A2B3C]|artist=Other disc|", true, ""},
        {"CDDBID:99999999|[1A2B3C]|artist=Other disc|", false, "Other disc"},
        {"CDDBID:99999999||[1A2B3C]|artist=Blank between|", true, ""},
        {"CDDBID:0A0B0C03|||[1A2B3C]|artist=Both|", true, "Both"},
        // A matching CDDB line whose section line names another disc is not the record.
        {"CDDBID:0A0B0C03|[FFFF]|artist=Wrong|[1A2B3C]|artist=Right|", true, "Right"},
        // Duplicates: the first record in the file wins.
        {"[1A2B3C]|artist=First|[1A2B3C]|artist=Second|", true, "First"},
        {"CDDBID:0A0B0C03|artist=First|CDDBID:0A0B0C03|artist=Second|", true, "First"},
        // Lower-case hex is another identifier; a header on the last line is no record.
        {"cddbid:0A0B0C03|[1a2b3c]|artist=Lower|", false, ""},
        {"CDDBID:0a0b0c03|artist=Lower hex|", true, ""},
        {"artist=x|[1A2B3C]", false, ""},
        {"[1A2B3C] |artist=Trailing blank|", false, ""},
    };
    for (const auto& c : cases) {
        bool found = false;
        const TCdInfoEx info = Read(WithEnds(c.file, "\r\n"), c.exact, Disc(), &found);
        // An empty expected artist means the case expects no record.
        EXPECT_EQ(found, *c.artist != 0) << c.file << " exact " << c.exact;
        EXPECT_EQ(info.Artist, c.artist) << c.file;
    }
}

TEST(DiscsTxt, DigitsOnlyIdentifierMatchesWhateverTheCase)
{
    bool found = false;
    // Player id 0; an identifier of digits alone has no letters, so case cannot stop the match.
    Read("CDDBID:12345678\r\nartist=x\r\n", true, Disc(0x12345678, 0), &found);
    EXPECT_TRUE(found);
}

TEST(DiscsTxt, KeysMatchWholeAndCaseSensitiveFirst)
{
    // ARTIST comes before artist, yet the exact-case key wins; TITLE has no lower-case twin and is
    // still taken; "10" is not read as "1"; "  11" parses despite the spaces; the unused ARTIST
    // line ends up in ExtraLines.
    const TCdInfoEx info = Read(WithEnds("[1A2B3C]|numtracks=  11|ARTIST=Upper|artist=Lower|TITLE=Only upper|"
                                         "10=Ten|1=One|compilationdisc=Yes|",
                                         "\n"));
    EXPECT_EQ(info.Artist, "Lower");
    EXPECT_EQ(info.Title, "Only upper");
    EXPECT_EQ(info.NumTracks, 11);
    EXPECT_TRUE(info.Compilation);
    EXPECT_EQ(info.GetTrackTitle(1), "One");
    EXPECT_EQ(info.GetTrackTitle(10), "Ten");
    EXPECT_EQ(info.ExtraLines, (std::vector<std::string>{"ARTIST=Upper"}));
}

TEST(DiscsTxt, CompilationFlagFallsBackToTheArtist)
{
    // An explicit flag decides ("no" beats "Various", "YES" counts), but "yes " with a trailing
    // blank falls back to the artist, where "Various Artists" and "various" mean a compilation.
    const struct {
        const char *flag, *artist;
        bool compilation;
    } cases[] = {{"no", "Various", false},         {"YES", "Band", true},   {"yes ", "Band", false},
                 {"yes ", "Various Artists", true}, {nullptr, "various", true}, {nullptr, "Band", false}};
    for (const auto& c : cases) {
        std::string text = std::string("[1A2B3C]\nartist=") + c.artist + "\n";
        if (c.flag)
            text += std::string("compilationdisc=") + c.flag + "\n";
        EXPECT_EQ(Read(text).Compilation, c.compilation) << (c.flag ? c.flag : "(none)") << " " << c.artist;
    }
}

TEST(DiscsTxt, TitleListFollowsNumTracksNotTheLines)
{
    // Titles are padded with empty strings up to numtracks=4.
    const TCdInfoEx fewer = Read("[1A2B3C]\nnumtracks=4\n0=A\n1=B\n");
    EXPECT_EQ(fewer.TrackTitles, (std::vector<std::string>{"A", "B", "", ""}));
    // A title line past the count is not lost: it goes to ExtraLines.
    const TCdInfoEx more = Read("[1A2B3C]\nnumtracks=1\n0=A\n1=B\n");
    EXPECT_EQ(more.TrackTitles, (std::vector<std::string>{"A"}));
    EXPECT_EQ(more.ExtraLines, (std::vector<std::string>{"1=B"}));
    // 99999999999 overflows, and the count is held at 99.
    EXPECT_EQ(Read("[1A2B3C]\nnumtracks=99999999999\n").NumTracks, 99) << "a damaged count stays a disc's";
    EXPECT_EQ(Read("[1A2B3C]\nnumtracks=3x\n").NumTracks, 0);
}

TEST(DiscsTxt, BodyStopsAtNextHeaderAndAt400Lines)
{
    // 500 body lines, k0 to k499, more than the reader takes.
    std::string text = "[1A2B3C]\n";
    for (int i = 0; i < 500; ++i)
        text += "k" + std::to_string(i) + "=v\n";
    TDiscsTxt db(TDiscsTxt::Text{text});
    // FindRecord must run before CollectRecord, which gathers the lines of the record it found;
    // the header sits at the start, so 0 is expected.
    ASSERT_EQ(db.FindRecord("1A2B3C", "0A0B0C03", true), 0u);
    std::vector<std::string> lines;
    db.CollectRecord(lines);
    EXPECT_EQ(lines.size(), 400u) << "header plus 399 lines counted, the 400th collected";
    // k0 to k399 are 400 lines, so k399 is the last one kept.
    EXPECT_EQ(lines.back(), "k399=v");
}

TEST(DiscsTxt, WriteReplacesInPlaceAndAppendsAfterOneBlankLine)
{
    TCdInfoEx info;
    info.Artist = "New";
    info.Title = "T";
    info.NumTracks = 2;
    info.TrackTitles = {"a", "b"};
    // Only the second track has a year, so the save writes year2 and no year1.
    info.TrackYears = {"", "2001"};
    info.ExtraLines = {"custom=1"};
    info.CddbTotalLength = 60;

    // The target record sits between two others and holds a "junk line" that the rewrite must
    // drop.
    TDiscsTxt db(TDiscsTxt::Text{"CDDBID:11111111\nartist=Before\n\nCDDBID:0A0B0C03\n[1A2B3C]\nartist=Old\n"
                                 "junk line\nCDDBID:22222222\nartist=After\n"});
    TCddbParams params = Disc();
    // frames= is written from params.Frames, not from info.
    params.Frames = "150,300";
    ASSERT_TRUE(db.WriteRecord(params, true, info));
    // Both headers stay, and numtracks=3 comes from params although info says 2. Empty fields are
    // still written as "key=", CddbCategory is absent, the following record gets one blank line,
    // and every line is rewritten with CRLF.
    EXPECT_EQ(db.SavedText(), "CDDBID:11111111\r\nartist=Before\r\n\r\n"
                              "CDDBID:0A0B0C03\r\n[1A2B3C]\r\nartist=New\r\ntitle=T\r\nnumtracks=3\r\n"
                              "compilationdisc=no\r\ngenre=\r\nyear=\r\ncomment=\r\n0=a\r\n1=b\r\nyear2=2001\r\n"
                              "custom=1\r\nframes=150,300\r\norder=\r\nCddbTotalLength=60\r\n\r\n"
                              "CDDBID:22222222\r\nartist=After\r\n");

    // No final newline, an existing blank line, and an empty file must all lead to exactly one
    // blank line before the appended record, or none for the empty file.
    for (const char* before : {"[X]\nartist=x", "[X]\nartist=x\n\n", ""}) {
        TDiscsTxt append(TDiscsTxt::Text{before});
        // CDDB id 0 leaves out the CDDBID line, so the record opens with the section line.
        ASSERT_TRUE(append.WriteRecord(Disc(0, 0x1A2B3C, 0), true, TCdInfoEx()));
        const std::string saved = append.SavedText();
        const std::string expectedHead = *before == 0 ? "" : "[X]\r\nartist=x\r\n\r\n";
        // The 9 is the length of "[1A2B3C]\r".
        EXPECT_EQ(saved.substr(0, expectedHead.size() + 9), expectedHead + "[1A2B3C]\r") << before;
    }
}

TEST(DiscsTxt, AppendedRecordIsNotShadowedByABareHeaderOnTheLastLine)
{
    // A header on the last line is no record, so the writer appends; the re-read must find the new
    // record, not stop at the bare one.
    TDiscsTxt db(TDiscsTxt::Text{"[X]\nartist=x\n[1A2B3C]"});
    TCdInfoEx info;
    info.Artist = "New";
    ASSERT_TRUE(db.WriteRecord(Disc(), true, info));
    TCdInfoEx again;
    ASSERT_TRUE(TDiscsTxt(TDiscsTxt::Text{db.SavedText()}).ReadRecord(Disc(), true, again));
    EXPECT_EQ(again.Artist, "New");
}

TEST(DiscsTxt, ZeroIdentifiersLeaveOutTheirHeaderAndBothZeroIsRefused)
{
    TDiscsTxt db(TDiscsTxt::Text{""});
    ASSERT_TRUE(db.WriteRecord(Disc(0x0A0B0C03, 0), true, TCdInfoEx()));
    // 24 = "CDDBID:0A0B0C03" (15) + CRLF (2) + "artist=" (7): with player id 0 there is no section
    // line.
    EXPECT_EQ(db.SavedText().substr(0, 24), "CDDBID:0A0B0C03\r\nartist=");
    EXPECT_FALSE(db.WriteRecord(Disc(0, 0), true, TCdInfoEx()));
}

TEST(DiscsTxt, ShiftJisTitlesRoundTripByteForByte)
{
    testing::TempDir dir;
    const std::string title = "\x83\x65\x83\x58\x83\x67\x5C\x81\x5B"; // Shift_JIS with a 0x5C trail byte
    const std::string file = dir.Write("discs.txt", "[1A2B3C]\r\nartist=\x93\xFA\x96\x7B\r\n0=" + title + "\r\n");
    TCdInfoEx info;
    ASSERT_TRUE(TDiscsTxt(file).ReadRecord(Disc(), true, info));
    EXPECT_EQ(info.Artist, "\x93\xFA\x96\x7B");
    info.NumTracks = 1;
    info.TrackTitles = {title};
    // Each step uses a fresh TDiscsTxt on the path, so the re-read sees only what was saved to
    // disk.
    ASSERT_TRUE(TDiscsTxt(file).WriteRecord(Disc(0x0A0B0C03, 0x1A2B3C, 1), true, info));
    TCdInfoEx again;
    ASSERT_TRUE(TDiscsTxt(file).ReadRecord(Disc(), true, again));
    EXPECT_EQ(again.Artist, info.Artist);
    EXPECT_EQ(again.TrackTitles, (std::vector<std::string>{title}));
    // The raw file must hold the title bytes unchanged, ending in CRLF.
    EXPECT_NE(testing::TempDir::Read(file).find("0=" + title + "\r\n"), std::string::npos);
}

TEST(DiscsTxt, MissingFileReadsEmptyAndWriteCreatesIt)
{
    testing::TempDir dir;
    const std::string file = dir.File("discs.txt");
    TCdInfoEx info;
    // A missing file reads as empty: not found, no failure.
    EXPECT_FALSE(TDiscsTxt(file).ReadRecord(Disc(), true, info));
    info.Artist = "A";
    ASSERT_TRUE(TDiscsTxt(file).WriteRecord(Disc(), true, info));
    // 35 = 17 + 10 + 8 for the two header lines and "artist=A"; the file is created with both
    // headers.
    EXPECT_EQ(testing::TempDir::Read(file).substr(0, 35), "CDDBID:0A0B0C03\r\n[1A2B3C]\r\nartist=A");
}

using testing::SaveOnAFullDisk;

// 200 records of 52 bytes each, with decimal ids 10000000 to 10000199.
std::string LargeDatabase()
{
    std::string old;
    for (int i = 0; i < 200; ++i)
        old += "CDDBID:" + std::to_string(10000000 + i) + "\r\nartist=Someone\r\ntitle=Something\r\n\r\n";
    return old;
}

TEST(DiscsTxt, SaveCutShortByAFullDiskLeavesTheOldFileWhole)
{
    testing::TempDir dir;
    const std::string old = LargeDatabase();
    const std::string file = dir.Write("discs.txt", old);
    TCdInfoEx info;
    info.Artist = "New";
    // The write is expected to report failure.
    EXPECT_FALSE(SaveOnAFullDisk([&] { return TDiscsTxt(file).WriteRecord(Disc(), true, info); }));
    EXPECT_EQ(testing::TempDir::Read(file), old);
    // Only discs.txt may remain in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
}

// A stray NUL ends the text for the reader: a save made from what was read would drop
// every record after it, so both writers leave such a file as it is and say where the
// NUL is; a file that exists but cannot be read is never replaced either.
TEST(DatabaseWriters, AFileWithANulOrThatCannotBeReadIsNotReplaced)
{
    testing::TempDir dir;
    // Offset 120 falls inside the third record (bytes 104 to 155), so the first two records come
    // before the NUL.
    const std::string withNul = LargeDatabase().insert(120, 1, '\0');
    TCdInfoEx info;
    info.Artist = "New";
    for (const char* name : {"discs.txt", "cdplayer.ini"}) {
        SCOPED_TRACE(name);
        const std::string file = dir.Write(name, withNul);
        std::string why;
        if (name == std::string("discs.txt")) {
            TDiscsTxt db(file);
            TCdInfoEx read;
            // 0x10000000 prints as "10000000", the first record's id, which lies before the NUL.
            EXPECT_TRUE(db.ReadRecord(Disc(0x10000000, 0), false, read)) << "what comes before the NUL still reads";
            EXPECT_FALSE(db.WriteRecord(Disc(), true, info));
            // After a refused write, SaveError holds the reason.
            why = db.SaveError();
        } else {
            // TKsCdPlayerIni takes a folder and reports the reason through its out-parameter.
            EXPECT_FALSE(TKsCdPlayerIni(dir.Path().string()).WriteRecord(Disc(), info, &why));
        }
        EXPECT_EQ(testing::TempDir::Read(file), withNul) << "byte for byte as it was";
        // The message must name the file and the NUL's offset.
        EXPECT_NE(why.find(file), std::string::npos) << why;
        EXPECT_NE(why.find("NUL byte at offset 120"), std::string::npos) << why;
    }

    // Unreadable: a folder in the file's place, and a file whose read fails with an I/O error.
    std::filesystem::create_directories(dir.File("folder.txt"));
    // Whatever the read failure, the write must be refused with "could not be read".
    for (const std::string& file : {dir.File("folder.txt"), std::string("/proc/self/mem")}) {
        TDiscsTxt db(file);
        EXPECT_FALSE(db.WriteRecord(Disc(), true, info)) << file;
        EXPECT_NE(db.SaveError().find("could not be read"), std::string::npos) << db.SaveError();
    }
    // The folder standing in for the file is left in place.
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.txt")));
    // A folder named cdplayer.ini inside "ini" makes the ini file unreadable.
    std::filesystem::create_directories(dir.File("ini/cdplayer.ini"));
    std::string why;
    EXPECT_FALSE(TKsCdPlayerIni(dir.File("ini")).WriteRecord(Disc(), info, &why));
    EXPECT_NE(why.find("could not be read"), std::string::npos) << why;
}

TEST(KsCdPlayerIni, SaveCutShortByAFullDiskLeavesTheOldFileWhole)
{
    testing::TempDir dir;
    const std::string old = LargeDatabase();
    const std::string file = dir.Write("cdplayer.ini", old);
    TCdInfoEx info;
    info.Artist = "New";
    const TKsCdPlayerIni ini(dir.Path().string());
    // The ini writer works on cdplayer.ini inside the given folder.
    ASSERT_EQ(ini.FileName(), file);
    EXPECT_FALSE(SaveOnAFullDisk([&] { return ini.WriteRecord(Disc(), info); }));
    EXPECT_EQ(testing::TempDir::Read(file), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
    // After the failed save, a normal write on the same object succeeds.
    EXPECT_TRUE(ini.WriteRecord(Disc(), info));
    EXPECT_NE(testing::TempDir::Read(file).find("[1A2B3C]\r\nartist=New\r\n"), std::string::npos);
}

} // namespace
} // namespace vantrel
