// vantrel-cli info and the naming of ripped files from the disc's record, run as a user
// runs them: real processes, mkdisc images in the emulated drive, database files on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CliRun.h"
#include "common/TempDir.h"
#include "discinfo/CdTextFixture.h"

namespace vantrel {
namespace {

using namespace std::string_literals;
using testing::Execute;
using testing::Outcome;

// Like CliTest, but each run also gets environment settings that point into the test's folder.
class DiscInfoCli : public ::testing::Test {
protected:
    std::string MakeDisc(const std::string& description)
    {
        // Images are made in the "disc" subfolder of the test's folder.
        const Outcome made = Execute(std::string(MKDISC) + " -e '" + description + "' " + dir.File("disc"));
        EXPECT_EQ(made.status, 0) << made.out;
        return made.out.substr(0, made.out.find('\n'));
    }
    // The settings folder is the test's own, so no settings file of the machine counts.
    Outcome Cli(const std::string& arguments)
    {
        // Both variables are set for the child command only, and both point into the test's
        // folder.
        return Execute("VANTREL_SETTINGS_DIR=" + dir.File("settings") + " WINEPREFIX=" + dir.File("wine") + " " +
                       VANTREL_CLI + " " + arguments);
    }

    testing::TempDir dir;
};

// A disc title and performer, three 2-second tracks, and a performer of its own on the third track
// only.
const char kThreeTracks[] = "disc title=\"Demo Album\" performer=\"The Band\"\n"
                            "track length=00:02:00 title=\"One\"\n"
                            "track length=00:02:00 title=\"Two\"\n"
                            "track length=00:02:00 title=\"Three\" performer=\"Guest\"\n";
// mkdisc's three 2-second tracks: CDDB 0C000603, CD Player C00; MusicBrainz (tracks at 150,
// 300 and 450, the lead-out at 600) worked out with Python's hashlib.

TEST_F(DiscInfoCli, PrintsTheRecordOfEachSource)
{
    const std::string image = MakeDisc(kThreeTracks);
    const std::string header = "cddb-id 0C000603\ncdplayer-id C00\nmusicbrainz-id IWFVjcDW_sHbcouxZ99EXu2rOyw-\n";
    // With no database given, CD-Text is the source.
    Outcome run = Cli("info --image " + image);
    ASSERT_EQ(run.status, 0) << run.out;
    // Track 3 prints "title / performer" because it has its own performer; CD-Text gives no genre
    // or year, so those print empty.
    EXPECT_EQ(run.out, "source cdtext\n" + header +
                           "artist The Band\ntitle Demo Album\ngenre \nyear \n01 One\n02 Two\n03 Three / Guest\n");

    // CRLF lines: a CDDBID line, then the [C00] section. Track keys count from 0, so 0=First is
    // track 01; only two titles for three tracks leaves track 03 empty.
    const std::string db = dir.Write("discs.txt", "CDDBID:0C000603\r\n[C00]\r\nartist=Db Band\r\ntitle=Db Album\r\n"
                                                  "numtracks=3\r\ncompilationdisc=no\r\ngenre=Jazz\r\nyear=1961\r\n"
                                                  "0=First\r\n1=Second\r\n");
    run = Cli("info --image " + image + " --database " + db);
    ASSERT_EQ(run.status, 0) << run.out;
    // When the database holds the disc, its record is used in place of CD-Text.
    EXPECT_EQ(run.out, "source database\n" + header +
                           "artist Db Band\ntitle Db Album\ngenre Jazz\nyear 1961\n01 First\n02 Second\n03 \n");

    // A one-track disc with no CD-Text whose id, 02000201, is not in the database: info fails with
    // status 1 and names the id.
    const Outcome none = Cli("info --image " + MakeDisc("disc\ntrack length=00:02:00\n") + " --database " + db);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find("vantrel-cli info: no information on disc 02000201"), std::string::npos) << none.out;
}

// A database written on a Japanese system holds Shift_JIS; its twin in UTF-8 prints the
// same, with no setting naming the code, and neither file is touched.
TEST_F(DiscInfoCli, ShiftJisAndUtf8RecordsPrintTheSameJapanese)
{
    const std::string image = MakeDisc(kThreeTracks);
    const std::string expected = "artist 山田 花子\ntitle 春の歌\ngenre \nyear \n01 桜\n02 \n03 \n";
    // The same three names, once as Shift_JIS bytes and once as UTF-8; the expected output is the
    // same for both.
    const struct {
        const char* name;
        std::string artist, album, track;
    } files[] = {
        {"sjis.txt", "\x8E\x52\x93\x63 \x89\xD4\x8E\x71", "\x8F\x74\x82\xCC\x89\xCC", "\x8D\xF7"},
        {"utf8.txt", "山田 花子", "春の歌", "桜"},
    };
    for (const auto& f : files) {
        // Only artist, album and track 1 are set, so tracks 2 and 3 print empty.
        const std::string record = "CDDBID:0C000603\r\n[C00]\r\nartist=" + f.artist + "\r\ntitle=" + f.album +
                                   "\r\nnumtracks=3\r\n0=" + f.track + "\r\n";
        const std::string db = dir.Write(f.name, record);
        const Outcome run = Cli("info --image " + image + " --database " + db);
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find(expected), std::string::npos) << f.name << ": " << run.out;
        // The database must read back byte for byte: working out its encoding writes nothing.
        EXPECT_EQ(testing::TempDir::Read(db), record) << f.name;
    }
}

TEST_F(DiscInfoCli, CdTextFileWithTwoLanguagesAndRepeatMarks)
{
    // The raw packs of a disc as burners write them: English first, then Japanese; the
    // performer of tracks 2 and 3 is the repeat mark.
    testing::Block english;
    // Three tracks in the block.
    english.last = 3;
    // NUL-separated texts: the album first, then tracks 1 to 3.
    english.texts[0x80] = "Album\0One\0Two\0Three\0"s;
    // "\t" is the repeat mark, here on tracks 2 and 3.
    english.texts[0x81] = "Band\0Solo\0\t\0\t\0"s;
    // The second block starts as a copy of the English one, then gets its own character code and
    // language.
    testing::Block japanese = english;
    japanese.charCode = 0x80;
    japanese.language = 0x69;
    // In this block each string ends with two NUL bytes and the repeat mark is doubled.
    japanese.texts[0x80] = "\x83\x65\0\0J1\0\0J2\0\0J3\0\0"s;
    japanese.texts[0x81] = "\x83\x58\0\0P1\0\0\t\t\0\0\t\t\0\0"s;
    const std::vector<std::uint8_t> packs = testing::Packs({english, japanese});
    dir.Write("disc.cdt", std::string(packs.begin(), packs.end()));
    const std::string image = MakeDisc("disc\ntrack length=00:02:00\ntrack length=00:02:00\ntrack length=00:02:00\n");
    std::string cue = testing::TempDir::Read(image);
    // A CDTEXTFILE line put ahead of the cue sheet's own lines makes the image carry these packs.
    std::ofstream(image, std::ios::binary) << "CDTEXTFILE \"" << dir.File("disc.cdt") << "\"\n" << cue;

    Outcome run = Cli("info --image " + image);
    ASSERT_EQ(run.status, 0) << run.out;
    // By default the second-language block is shown, converted to UTF-8.
    EXPECT_NE(run.out.find("artist \xE3\x82\xB9\ntitle \xE3\x83\x86\n"), std::string::npos) << "Shift_JIS shown: " << run.out;
    // A repeat mark takes the performer of the track before it, so P1 carries over to tracks 2 and
    // 3.
    EXPECT_NE(run.out.find("01 J1 / P1\n02 J2 / P1\n03 J3 / P1\n"), std::string::npos) << run.out;

    std::filesystem::create_directories(dir.File("settings"));
    // 2ndLang=False makes info use the English block.
    dir.Write("settings/vantrel.ini", "[CdText]\r\n2ndLang=False\r\n");
    run = Cli("info --image " + image);
    EXPECT_NE(run.out.find("01 One / Solo\n02 Two / Solo\n03 Three / Solo\n"), std::string::npos) << run.out;

    // toc --cdtext resolves the repeat marks the same way.
    run = Cli("toc --image " + image + " --cdtext");
    EXPECT_NE(run.out.find("cdtext performer 2 Solo\ncdtext performer 3 Solo\n"), std::string::npos) << run.out;
}

TEST_F(DiscInfoCli, SavesWhatItFoundWhenTheSettingsSaySo)
{
    const std::string image = MakeDisc(kThreeTracks);
    std::filesystem::create_directories(dir.File("settings"));
    // An empty database file, so the only record it can gain is the one saved.
    const std::string db = dir.Write("discs.txt", "");
    // The settings, not command-line options, name the database and turn saving on.
    dir.Write("settings/vantrel.ini", "[Database]\r\nDiscsTxt=" + db + "\r\nSaveToDiscsTxt=True\r\n");
    Outcome run = Cli("info --image " + image);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("saved to " + db), std::string::npos) << run.out;
    // The saved record has CRLF lines and the CD-Text artist.
    EXPECT_NE(testing::TempDir::Read(db).find("CDDBID:0C000603\r\n[C00]\r\nartist=The Band\r\n"), std::string::npos);
    run = Cli("info --image " + image);
    // The next run finds the saved record first; "source database\n" is 16 characters.
    EXPECT_EQ(run.out.substr(0, 16), "source database\n") << run.out;

    // A cdplayer.ini database is saved into the settings folder's copy: that is the file named.
    std::filesystem::create_directories(dir.File("elsewhere"));
    const std::string ini = dir.Write("elsewhere/cdplayer.ini", "");
    dir.Write("settings/vantrel.ini", "[Database]\r\nDiscsTxt=" + ini + "\r\nSaveToDiscsTxt=True\r\n");
    run = Cli("info --image " + image);
    ASSERT_EQ(run.status, 0) << run.out;
    // Naming a cdplayer.ini elsewhere sends the save to the settings folder's cdplayer.ini.
    EXPECT_NE(run.out.find("saved to " + dir.File("settings") + "/cdplayer.ini\n"), std::string::npos) << run.out;
    EXPECT_EQ(testing::TempDir::Read(ini), "") << "the configured file is only read";

    // A database the save would cut short is left alone, and the reason is given.
    dir.Write("settings/vantrel.ini", "[Database]\r\nDiscsTxt=" + db + "\r\nSaveToDiscsTxt=True\r\n");
    // The length 55 keeps the NUL inside the string, where construction from the literal alone
    // would stop. The NUL is at offset 26: 17 bytes of "CDDBID:00000001\r\n" plus 9 of
    // "title=x\r\n".
    const std::string withNul = std::string("CDDBID:00000001\r\ntitle=x\r\n\0\r\nCDDBID:00000002\r\ntitle=y\r\n", 55);
    dir.Write("discs.txt", withNul);
    run = Cli("info --image " + image);
    EXPECT_NE(run.out.find("could not save the record into " + db + ": " + db + " holds a NUL byte at offset 26"),
              std::string::npos)
        << run.out;
    // The database is left exactly as it was.
    EXPECT_EQ(testing::TempDir::Read(db), withNul);
}

TEST_F(DiscInfoCli, RipNamesFilesFromTheRecordInsideOut)
{
    const std::string image = MakeDisc(kThreeTracks);
    // No CDDBID line, so the record is found by its section. The title holds "../" and ":", tracks
    // 1 and 2 share a title, and track 3's climbs two folders.
    const std::string db = dir.Write("discs.txt", "[C00]\r\nartist=Db\r\ntitle=../Album:1\r\nnumtracks=3\r\n"
                                                  "0=Same\r\n1=Same\r\n2=../../escape\r\n");
    const std::string out = dir.File("out");
    const Outcome run = Cli("rip --image " + image + " --all --out " + out + " --database " + db);
    ASSERT_EQ(run.status, 0) << run.out;
    // The album folder drops "../" and turns ":" into "-", the second "Same" gains "-01", and
    // "../../escape" stays inside the album folder as escape.wav.
    for (const char* file : {"Album-1/Same.wav", "Album-1/Same-01.wav", "Album-1/escape.wav"})
        EXPECT_TRUE(std::filesystem::exists(out + "/" + file)) << file << "\n" << run.out;

    // No database record: the CD-Text names the file; no CD-Text either: the track's number.
    Outcome plain = Cli("rip --image " + image + " --track 1 --out " + dir.File("plain") + " --database " +
                        dir.File("missing.txt") + " --winamp " + dir.File("missing.cdb"));
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_TRUE(std::filesystem::exists(dir.File("plain/Demo Album/One.wav"))) << plain.out;
    // A one-track disc with no CD-Text and no record in the database is named by its track number
    // at the top of the output folder.
    plain = Cli("rip --image " + MakeDisc("disc\ntrack length=00:02:00\n") + " --track 1 --out " + dir.File("bare") +
                " --database " + db);
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_TRUE(std::filesystem::exists(dir.File("bare/Track 01.wav"))) << plain.out;
}

} // namespace
} // namespace vantrel
