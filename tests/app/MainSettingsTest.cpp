/*
 * Tests for reading and writing the main settings file through the fast INI reader and writer. A
 * file with every key away from its default must read back and write out byte for byte. A damaged
 * file keeps whatever still parses, value rules clamp or drop bad input, defaults follow the
 * settings context, and the early read picks up the instance and tray flags. The helpers turn the
 * LF fixture into CRLF text, read a file over a given settings object and write one back, so each
 * test compares either fields or bytes.
 */
#include "app/MainSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/TempDir.h"
#include "support/KsFastIniReader.h"
#include "support/KsFastIniWriter.h"

namespace vantrel {
namespace {

// The fixture is kept with LF lines while the written files use CRLF, so the text is converted
// before byte comparison.
std::string ToCrLf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += "\r\n";
        else
            out.push_back(c);
    }
    return out;
}

// Replaces only the first occurrence; if the pattern is absent, the text comes back unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    if (const auto at = text.find(from); at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The file with every key at a value other than its default, in written order.
std::string EveryKeyFile(const std::string& background)
{
    // @BG@ is filled with a path to a real file, because a missing picture reads as empty (see
    // ReadRules).
    return Replace(ToCrLf(testing::TempDir::Read(APP_TEST_DATA "/every_key.ini.txt")), "@BG@", background);
}

// Puts the program, settings and data folders inside the temporary folder so the defaults derived
// from them are predictable.
TSettingsContext Context(const testing::TempDir& dir)
{
    TSettingsContext c;
    c.exeDir = dir.File("bin");
    c.settingsDir = dir.File("conf");
    c.dataDir = dir.File("data");
    return c;
}

// A failed save is reported, but the file is still read back.
std::string Written(const TMainSettings& settings, const std::string& file)
{
    TKsFastIniWriter writer(file);
    WriteMainSettings(writer, settings);
    EXPECT_TRUE(writer.Save());
    return testing::TempDir::Read(file);
}

// Takes the settings by value: the reader overwrites only keys present in the file, and the rest
// keep the values passed in.
TMainSettings ReadOver(TMainSettings settings, const std::string& file)
{
    TKsFastIniReader reader(file);
    ReadMainSettings(reader, settings);
    return settings;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(MainSettings, EveryKeyReadsAndWritesBackByteForByte)
{
    testing::TempDir dir;
    // The picture only needs to exist; its content is just "BM".
    const std::string background = dir.Write("panel.bmp", "BM");
    const std::string original = EveryKeyFile(background);
    const std::string file = dir.Write("vantrel.ini", original);

    const TMainSettings read = ReadOver(DefaultMainSettings(Context(dir)), file);
    EXPECT_TRUE(read.MultiInstance);
    EXPECT_EQ(read.BgBitMap, background);
    EXPECT_EQ(read.BgColor, 0x302010);
    EXPECT_EQ(read.CustomColors, (std::vector<std::string>{"ColorA=112233", "ColorB=445566", "ColorC=778899"}));
    EXPECT_EQ(read.TitleFont.Charset, 128);
    EXPECT_FALSE(read.TitleFont.IsBold);
    EXPECT_EQ(read.AtTagFont.Charset, 42);
    EXPECT_EQ(read.DefVolA[15], 0x01);
    EXPECT_EQ(read.DefVolD[0], 0xF0);
    EXPECT_EQ(read.EqDefaultQ, 4.5);
    EXPECT_EQ(read.SpeedEx, 125000);
    EXPECT_EQ(read.WaveDevice, "USB Audio");
    EXPECT_TRUE(read.WinampCddbSet);
    EXPECT_EQ(read.SelectedDrives, "D:V:");
    EXPECT_TRUE(read.ShowCdgScreen);

    // Writing what was read must reproduce the fixture exactly, key order included.
    EXPECT_EQ(Written(read, dir.File("again.ini")), original);
}

TEST(MainSettings, TheFixtureSetsEveryKeyTheWriterWritesAwayFromItsDefault)
{
    testing::TempDir dir;
    // Lines are compared one by one: section lines must match, and each key line must have the
    // same key but a different value.
    const auto defaults = Lines(Written(DefaultMainSettings(Context(dir)), dir.File("defaults.ini")));
    auto fixture = Lines(EveryKeyFile("x"));
    // The defaults produce no Dialog2 line, so the fixture's is removed to keep the two line lists
    // aligned.
    std::erase_if(fixture, [](const std::string& line) { return line.starts_with("Dialog2="); });
    ASSERT_EQ(defaults.size(), fixture.size());
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        const auto eq = defaults[i].find('=');
        if (eq == std::string::npos) {
            EXPECT_EQ(defaults[i], fixture[i]) << "line " << i;
            continue;
        }
        EXPECT_EQ(defaults[i].substr(0, eq + 1), fixture[i].substr(0, eq + 1)) << "line " << i;
        EXPECT_NE(defaults[i], fixture[i]) << "line " << i << " keeps its default";
    }
}

TEST(MainSettings, ADamagedFileKeepsWhatCouldBeReadAndDefaultsTheRest)
{
    testing::TempDir dir;
    std::string text = EveryKeyFile("");
    // Binary bytes inside a section, the whole [Playback] section lost, a truncated last line.
    text = Replace(text, "Btn2=4\r\n", "Btn2=4\r\n\xff\xfe\x01\x80garbage\x7f\r\n");
    const auto from = text.find("[Playback]");
    const auto to = text.find("[WaveOut]");
    // Removes [Playback] up to [WaveOut], so its keys keep their defaults while later sections are
    // still read.
    text.erase(from, to - from);
    text = Replace(text, "CdgScreen=True\r\n", "CdgScr");
    const std::string file = dir.Write("damaged.ini", text);

    const TMainSettings defaults = DefaultMainSettings(Context(dir));
    const TMainSettings read = ReadOver(defaults, file);
    EXPECT_EQ(read.Btn2, 4);
    // Btn3 follows the inserted garbage line.
    EXPECT_EQ(read.Btn3, 0) << "a line after the binary bytes is still read";
    EXPECT_EQ(read.PlayOrder, defaults.PlayOrder);
    EXPECT_EQ(read.Stereo, defaults.Stereo);
    EXPECT_EQ(read.SpeedEx, defaults.SpeedEx);
    EXPECT_EQ(read.WaveDevice, "USB Audio");
    EXPECT_TRUE(read.ShowSpeedCtrl);
    EXPECT_FALSE(read.ShowCdgScreen) << "the truncated line gives the default";
}

TEST(MainSettings, ReadRules)
{
    testing::TempDir dir;
    const TMainSettings defaults = DefaultMainSettings(Context(dir));
    const std::string file = dir.Write("rules.ini", "[Form]\r\nBgBitMap=/no/such/picture.bmp\r\n"
                                                    "[Form\\Color]\r\nDialog1=ABCDEF\r\nDialog3=123456\r\n"
                                                    "[Equalizer]\r\nDefaultQ=12.5\r\nLevel=80\r\nBalance=-20\r\n"
                                                    "[Volume]\r\nLVol=17\r\nRVol=-1\r\n");
    const TMainSettings read = ReadOver(defaults, file);
    // A picture path that does not exist reads as empty.
    EXPECT_EQ(read.BgBitMap, "");
    EXPECT_EQ(read.CustomColors, (std::vector<std::string>{"ColorA=00E5AC", "ColorB=ABCDEF"}));
    // 12.5 is above the limit and is clamped to 10.0.
    EXPECT_EQ(read.EqDefaultQ, 10.0);
    EXPECT_EQ(read.EqLevel, 80);
    EXPECT_EQ(read.EqBalance, -20);
    // 17 becomes 1 and -1 becomes 15, consistent with keeping the value modulo 16.
    EXPECT_EQ(read.LVol, 1);
    EXPECT_EQ(read.RVol, 15);

    const std::string written = Written(read, dir.File("out.ini"));
    // Level and Balance are read but never written back.
    EXPECT_EQ(written.find("Level="), std::string::npos) << "the equalizer level is never written";
    EXPECT_EQ(written.find("Balance="), std::string::npos);
    // The emptied picture path is still written, with an empty value.
    EXPECT_NE(written.find("BgBitMap=\r\n"), std::string::npos);
}

TEST(MainSettings, DefaultsFollowTheContext)
{
    testing::TempDir dir;
    TSettingsContext context = Context(dir);
    context.baseFontCharset = 128;
    context.baseFontName = "IPAGothic";
    context.colors.Window = 0x010101;
    const TMainSettings s = DefaultMainSettings(context);
    // LangPath is exeDir plus English.elf while japaneseLocale is false.
    EXPECT_EQ(s.LangPath, dir.File("bin") + "/English.elf");
    EXPECT_EQ(s.ListFont.Charset, 128);
    EXPECT_EQ(s.LyricsFont.Name, "IPAGothic");
    EXPECT_EQ(s.LyrBgColor, 0x010101);
    EXPECT_EQ(s.DiskWriterRootDir, dir.File("data") + "/Wav");
    EXPECT_EQ(s.DiscsTxt, dir.File("conf") + "/cdplayer.ini");
    context.japaneseLocale = true;
    EXPECT_EQ(DefaultMainSettings(context).LangPath, dir.File("bin") + "/Japanese.elf");
    // With no settings file, the language path falls back to the context's default.
    EXPECT_EQ(ReadLanguagePath(dir.File("none.ini"), context), dir.File("bin") + "/Japanese.elf");
}

TEST(MainSettings, EarlyReadOfTheTrayAndInstanceRule)
{
    const struct {
        const char* value;
        bool allowed;
    } cases[] = {{"True", true}, {"1", true}, {"TRUE", true}, {"true", true}, {"False", false},
                 {"0", false},   {"", false}, {"yes", false}, {" True", false}};
    for (const auto& c : cases)
        EXPECT_EQ(MultiInstanceAllowed(c.value), c.allowed) << c.value;

    testing::TempDir dir;
    // Both flags are read from a small file, without the full settings read.
    const auto early = ReadEarlySettings(dir.Write("e.ini", "[Form]\r\nMultiInstance=TRUE\r\n[Tray]\r\nAtRun=1\r\n"));
    EXPECT_TRUE(early.multiInstance);
    EXPECT_TRUE(early.atRun);
    // A missing file leaves both flags false.
    const auto missing = ReadEarlySettings(dir.File("missing.ini"));
    EXPECT_FALSE(missing.multiInstance);
    EXPECT_FALSE(missing.atRun);
}

} // namespace
} // namespace vantrel
