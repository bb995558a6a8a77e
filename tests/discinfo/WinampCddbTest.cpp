/*
 * Tests lookups in Winamp's binary CD database through TWinampCddb, and the helpers that find that
 * database through a Wine prefix's registry. Database() builds a file from a 12-byte header
 * (magic, end offset of the record area, index size), the records back to back, and an index of
 * 12-byte entries (CDDB id, seconds, offset into the area). A lookup must match both id and
 * length, fill the texts the layout carries, and turn any header or offset that points outside the
 * file into "not found".
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "discinfo/WinampCddb.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

struct Entry {
    std::uint32_t cddbId, seconds;
    // Built with s-literals so the embedded NULs survive.
    std::string record; // its NUL-terminated strings
};

// Little-endian: 0x0A0B0C02 becomes the bytes 02 0C 0B 0A.
void Le32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// A database file: header, records one after another, the index at the end.
std::string Database(std::uint32_t magic, const std::vector<Entry>& entries)
{
    std::string area, index;
    for (const Entry& e : entries) {
        Le32(index, e.cddbId);
        Le32(index, e.seconds);
        // Offsets count from the start of the record area, so the first record is at 0.
        Le32(index, static_cast<std::uint32_t>(area.size()));
        area += e.record;
    }
    std::string out;
    Le32(out, magic);
    // The area's end is an absolute offset: the 12-byte header plus the area.
    Le32(out, static_cast<std::uint32_t>(12 + area.size()));
    Le32(out, static_cast<std::uint32_t>(index.size()));
    return out + area + index;
}

TCddbParams DiscOfSeconds(std::uint32_t cddb, std::uint32_t seconds)
{
    TCddbParams p;
    p.CddbId = cddb;
    p.TotalSeconds = seconds;
    p.NumTracks = 2;
    return p;
}

const std::string kPlain = "Album\0Artist\0\x02\0x\0y\0One\0Two\0"s;

TEST(WinampCddb, EachLayoutFillsItsTexts)
{
    // The layout without extra strings leaves WinampCddb2Str as it was, which is why "kept" is
    // preset.
    const struct {
        std::uint32_t magic;
        std::string record;
        const char *text1, *text2, *cddb2;
    } cases[] = {
        {0xDEADBEAD, kPlain, "", "", "kept"},
        {0xBEEFF00D, "Album\0Artist\0W2\0\x02\0x\0y\0One\0Two\0"s, "", "", "W2"},
        {0xBEEFF00E, "Album\0Artist\0T1\0T2\0W2\0\x02\0x\0y\0One\0Two\0"s, "T1", "T2", "W2"},
    };
    for (const auto& c : cases) {
        // A decoy record comes first, so the second record's offset is 6, the size of "Other\0".
        const std::string file = Database(c.magic, {{0x11111111, 100, "Other\0"s}, {0x0A0B0C02, 2400, c.record}});
        TCdInfoEx info;
        info.WinampCddb2Str = "kept";
        // The lookup must leave Genre untouched.
        info.Genre = "Genre stays";
        ASSERT_TRUE(TWinampCddb::LookUpDisc(file, DiscOfSeconds(0x0A0B0C02, 2400), info)) << std::hex << c.magic;
        EXPECT_EQ(info.CddbId, "0A0B0C02");
        EXPECT_EQ(info.CddbTotalLength, 2400);
        EXPECT_EQ(info.Title, "Album");
        EXPECT_EQ(info.Artist, "Artist");
        EXPECT_EQ(info.WinampText1, c.text1);
        EXPECT_EQ(info.WinampText2, c.text2);
        EXPECT_EQ(info.WinampCddb2Str, c.cddb2);
        EXPECT_EQ(info.NumTracks, 2);
        EXPECT_EQ(info.TrackTitles, (std::vector<std::string>{"One", "Two"}));
        EXPECT_EQ(info.TrackYears.size(), 2u);
        EXPECT_EQ(info.Genre, "Genre stays");
        EXPECT_FALSE(info.Compilation);
    }
}

TEST(WinampCddb, BothIdentifierAndLengthMustMatch)
{
    const std::string file = Database(0xDEADBEAD, {{0x0A0B0C02, 2401, kPlain}});
    TCdInfoEx info;
    // Same id, lengths 2401 and 2400: no match.
    EXPECT_FALSE(TWinampCddb::LookUpDisc(file, DiscOfSeconds(0x0A0B0C02, 2400), info));
    EXPECT_TRUE(TWinampCddb::LookUpDisc(file, DiscOfSeconds(0x0A0B0C02, 2401), info));
}

TEST(WinampCddb, LastRecordEndsAtTheRecordAreaAndCompilationsAreSeen)
{
    // Bytes between the record area and the index belong to no record.
    std::string file = Database(0xDEADBEAD, {{1, 1, "A\0Various Artists\0\x01\0\0\0Solo"s}});
    // The 12 bytes before the end are the single index entry, so these 8 bytes go between the area
    // and the index, outside the area the header names.
    file.insert(file.size() - 12, "GARBAGE\0"s);
    TCdInfoEx info;
    ASSERT_TRUE(TWinampCddb::LookUpDisc(file, DiscOfSeconds(1, 1), info));
    EXPECT_TRUE(info.Compilation);
    // "Solo" has no NUL and must stop at the area's end, not run into GARBAGE.
    EXPECT_EQ(info.TrackTitles, (std::vector<std::string>{"Solo"})) << "a string without its NUL ends at the record";
}

// A damaged file gives "not found" (the sanitizer builds check that nothing is over-read).
TEST(WinampCddb, DamagedFilesAreNotFound)
{
    const std::string good = Database(0xDEADBEAD, {{1, 1, kPlain}, {2, 2, kPlain}});
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        std::string f = good;
        std::string v;
        Le32(v, value);
        // Overwrites one little-endian word at `at`.
        f.replace(at, 4, v);
        return f;
    };
    // Words 0, 4 and 8 are the header; size-4 and size-16 are the offset fields of index entries 2
    // and 1; 11 bytes cannot even hold the header.
    const std::string cases[] = {
        patched(0, 0xBEEFF00F),                     // unknown magic
        patched(4, 0xFFFFFFF0),                     // record area beyond the file
        patched(8, 0xFFFFFFF0),                     // index larger than the file
        patched(good.size() - 4, 0x7FFFFFFF),       // record 2 starts beyond the area
        patched(good.size() - 16, 0xFFFFFFFF),      // record 1 starts beyond the area
        good.substr(0, 11),
    };
    for (const std::string& file : cases) {
        TCdInfoEx info;
        // Each case passes if at least one of the two lookups fails.
        EXPECT_FALSE(TWinampCddb::LookUpDisc(file, DiscOfSeconds(2, 2), info) &&
                     TWinampCddb::LookUpDisc(file, DiscOfSeconds(1, 1), info));
    }
    TCdInfoEx info;
    EXPECT_FALSE(TWinampCddb("/nonexistent/in_cdda.cdb").LookUpDisc(DiscOfSeconds(1, 1), info));
}

TEST(WinampCddb, CommandPaths)
{
    // A quoted path is taken whole; an unquoted one stops at the first blank; a bare path with no
    // argument gives "".
    EXPECT_EQ(CommandPath(R"("C:\Program Files\Winamp\winamp.exe" "%1")"), R"(C:\Program Files\Winamp\winamp.exe)");
    EXPECT_EQ(CommandPath(R"(C:\Program Files\Winamp\winamp.exe "%1")"), R"(C:\Program)");
    EXPECT_EQ(CommandPath(R"(C:\Winamp\winamp.exe)"), "");
}

TEST(WinampCddb, FoundThroughWinesRegistry)
{
    testing::TempDir prefix;
    EXPECT_EQ(FindWinampDatabase(prefix.Path().string()), "");
    // The first key names a program that is not winamp.exe; the third names Winamp.
    prefix.Write("system.reg", "WINE REGISTRY Version 2\n\n"
                               "[Software\\\\Classes\\\\Winamp.File\\\\shell\\\\Play\\\\command] 1700000000\n"
                               "@=\"C:\\\\Program Files\\\\Winamp\\\\winamp.exe \\\"%1\\\"\"\n\n"
                               "[Software\\\\Classes\\\\Applications\\\\WINAMP.EXE\\\\shell\\\\open\\\\command] 1\n"
                               "#time=1d\n"
                               "@=\"\\\"D:\\\\Apps\\\\Winamp\\\\Winamp.exe\\\" \\\"%1\\\"\"\n");
    // The Windows path maps under dosdevices with a lower-case drive and forward slashes.
    EXPECT_EQ(FindWinampExe(prefix.Path().string()), prefix.File("dosdevices/d:/Apps/Winamp/Winamp.exe"));
    // The database is looked for in Plugins beside the executable.
    EXPECT_EQ(FindWinampDatabase(prefix.Path().string()), prefix.File("dosdevices/d:/Apps/Winamp/Plugins/in_cdda.cdb"));
}

} // namespace
} // namespace vantrel
