/*
 * Unit tests for the language texts: the built-in English table, how a language file overrides it,
 * the shipped English and Japanese files, decoding Shift_JIS bytes for display, the language menu
 * and default-file helpers, locale detection from environment variables, and a replay of the fuzz
 * entry. Each test builds TLanguageTexts objects directly and compares looked-up texts with the
 * rows of BuiltInLanguageTable, which serves as the reference throughout. The Shift_JIS test
 * converts the shipped Japanese file with iconv and expects the same display strings as the UTF-8
 * original.
 */
#include "app/LanguageTexts.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <set>

#include "common/FuzzReplay.h"
#include "common/TempDir.h"

// Defined in the fuzz entry's file; declared here so the replay test can call it without the
// libFuzzer entry point.
int LanguageFuzzOne(const std::uint8_t* data, std::size_t size);

namespace vantrel {
namespace {

// Folder of the shipped .elf language files, taken from a compile definition.
const std::string kShare = APP_SHARE_DIR;

TEST(LanguageTexts, TheBuiltInTableHasEveryTextOnceWithItsEnglishDefault)
{
    const auto table = BuiltInLanguageTable();
    // Pins the table's size, so adding or removing a text means updating this count.
    EXPECT_EQ(table.size(), 295u);
    std::set<std::pair<std::string_view, std::string_view>> keys;
    // A duplicate section/key pair makes emplace return false, and the failing pair is printed.
    for (const auto& entry : table)
        EXPECT_TRUE(keys.emplace(entry.section, entry.key).second) << entry.section << "/" << entry.key;

    // The constructor's argument becomes the default font colour, as the Color check below shows.
    const TLanguageTexts texts(0x123456);
    EXPECT_EQ(texts.Text("General", "OKBtn"), "&OK");
    EXPECT_EQ(texts.Text("MainForm", "Title"), "Vantrel CD Player");
    EXPECT_EQ(texts.Text("MainForm", "EfeReverse"), "&E  Reverse");
    EXPECT_EQ(texts.Text("ProgressDlg", "Time"), "Elapsed time:");
    // An unknown key yields an empty text rather than an error.
    EXPECT_EQ(texts.Text("MainForm", "NoSuchKey"), "");
    EXPECT_EQ(texts.Font().Name, "Arial");
    EXPECT_EQ(texts.Font().Size, 9);
    EXPECT_EQ(texts.Font().Color, 0x123456);
}

TEST(LanguageTexts, AFileOverridesOnlyWhatItHolds)
{
    testing::TempDir dir;
    TLanguageTexts texts;
    // One load covers every override rule: CRLF lines, an empty value, a repeated [MainForm]
    // section, an unparsable Size and a named charset.
    texts.LoadLanguageFile(dir.Write("ja.elf", "[General]\r\nOKBtn=&Ja\r\nCancelBtn=\r\n"
                                               "[MainForm]\r\nTitle=First\r\n[MainForm]\r\nTitle=Second\r\nFile=Two\r\n"
                                               "[BaseFont]\r\nName=IPAGothic\r\nSize=oops\r\nCharset=SHIFTJIS_CHARSET\r\n"
                                               "[BaseFont\\Style]\r\nIsBold=True\r\n"));
    EXPECT_EQ(texts.Text("General", "OKBtn"), "&Ja");
    EXPECT_EQ(texts.Text("General", "CancelBtn"), "") << "an empty value gives an empty text";
    EXPECT_EQ(texts.Text("General", "ApplyBtn"), "&Apply");
    EXPECT_EQ(texts.Text("MainForm", "Title"), "First") << "only the first of two sections is read";
    // File appears only in the second [MainForm], which is ignored, so the built-in text stays.
    EXPECT_EQ(texts.Text("MainForm", "File"), "&Windows");
    EXPECT_EQ(texts.Font().Name, "IPAGothic");
    // "oops" does not parse as a number, so the built-in size 9 remains.
    EXPECT_EQ(texts.Font().Size, 9);
    // SHIFTJIS_CHARSET is read as charset number 128.
    EXPECT_EQ(texts.Font().Charset, 128);
    EXPECT_TRUE(texts.Font().IsBold);

    // A missing file resets every text and the font to the built-in values; nothing from the
    // previous load survives.
    texts.LoadLanguageFile(dir.File("missing.elf"));
    EXPECT_EQ(texts.Text("General", "OKBtn"), "&OK");
    EXPECT_EQ(texts.Font(), TInterfaceFont{});
}

TEST(LanguageTexts, TheShippedEnglishFileIsTheBuiltInTableAndJapaneseTranslatesEveryText)
{
    const TLanguageTexts builtIn;
    TLanguageTexts english, japanese;
    english.LoadLanguageFile(kShare + "/English.elf");
    japanese.LoadLanguageFile(kShare + "/Japanese.elf");
    int same = 0;
    for (const auto& e : BuiltInLanguageTable()) {
        EXPECT_EQ(english.Text(e.section, e.key), e.text) << e.section << "/" << e.key;
        EXPECT_FALSE(japanese.Text(e.section, e.key).empty()) << e.section << "/" << e.key;
        // Counts Japanese texts that equal their English default; fewer than 40 of the 295 may
        // stay that way.
        same += japanese.Text(e.section, e.key) == e.text;
    }
    EXPECT_LT(same, 40) << "most texts are translated";
    EXPECT_EQ(japanese.Text("General", "CancelBtn"), "キャンセル(&C)");
    EXPECT_EQ(english.Font(), builtIn.Font());
}

// CP932 uses one or two bytes per character, never more than UTF-8 does, so twice the input plus
// 16 always fits; resize trims the unused tail. A failed conversion is reported, but the partial
// output is still returned.
std::string ToShiftJis(const std::string& utf8)
{
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    std::string out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    char* dst = out.data();
    const std::size_t r = ::iconv(cd, &in, &inLeft, &dst, &outLeft);
    ::iconv_close(cd);
    EXPECT_NE(r, static_cast<std::size_t>(-1));
    out.resize(out.size() - outLeft);
    return out;
}

TEST(LanguageTexts, AShiftJisFileShowsTheSameCaptionsAsItsUtf8Twin)
{
    testing::TempDir dir;
    std::string utf8 = testing::TempDir::Read(kShare + "/Japanese.elf");
    // 23 is the length of "Charset=DEFAULT_CHARSET". Changing the header makes the loader treat
    // the converted bytes as Shift_JIS.
    const std::string sjis =
        ToShiftJis(utf8.replace(utf8.find("Charset=DEFAULT_CHARSET"), 23, "Charset=SHIFTJIS_CHARSET"));
    TLanguageTexts a, b;
    a.LoadLanguageFile(kShare + "/Japanese.elf");
    b.LoadLanguageFile(dir.Write("sjis.elf", sjis));
    EXPECT_EQ(b.Font().Charset, 128);
    // The stored bytes differ, yet Display decodes both to the same caption for every table entry.
    EXPECT_NE(b.Text("General", "CancelBtn"), a.Text("General", "CancelBtn")) << "the bytes differ";
    for (const auto& e : BuiltInLanguageTable())
        EXPECT_EQ(b.Display(e.section, e.key), a.Display(e.section, e.key)) << e.section << "/" << e.key;
}

TEST(LanguageTexts, DecodingForDisplay)
{
    EXPECT_EQ(DecodeForDisplay("\x83\x65\x83\x58\x83\x67", 128), "テスト");
    EXPECT_EQ(DecodeForDisplay("caf\xc3\xa9", 0), "café");
    EXPECT_EQ(DecodeForDisplay("caf\xe9", 0), "café") << "bytes that are no UTF-8 read as Windows-1252";
    EXPECT_EQ(DecodeForDisplay("", 128), "");
}

TEST(LanguageTexts, LanguageMenuAndDefaultFile)
{
    // The caption gains a leading accelerator ampersand and loses ".elf"; the inner & is kept.
    EXPECT_EQ(LanguageMenuCaption("Fran&cais.elf"), "&Fran&cais");
    // The reverse drops only the first ampersand and appends ".elf" to the folder.
    EXPECT_EQ(LanguageFileOfCaption("/opt/v", "&Fran&cais"), "/opt/v/Francais.elf");
    EXPECT_EQ(DefaultLanguageFile("/opt/v", true), "/opt/v/Japanese.elf");
    // A trailing slash on the folder does not produce a doubled slash.
    EXPECT_EQ(DefaultLanguageFile("/opt/v/", false), "/opt/v/English.elf");

    testing::TempDir dir;
    dir.Write("One.elf", "");
    dir.Write("Two.elf", "");
    dir.Write("notes.txt", "");
    auto files = LanguageFilesIn(dir.Path().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"One.elf", "Two.elf"}));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(LanguageFilesIn(dir.File("none")).empty());
}

TEST(LanguageTexts, JapaneseLocaleFromTheEnvironment)
{
    const struct {
        const char *all, *lang;
        bool japanese;
    } cases[] = {{"", "ja_JP.UTF-8", true}, {"C", "ja_JP.UTF-8", false}, {"ja", "", true},
                 {"", "en_US.UTF-8", false}, {"", "jav_ID", false}};
    for (const auto& c : cases) {
        ::setenv("LC_ALL", c.all, 1);
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", c.lang, 1);
        // LC_MESSAGES is unset each round, so only LC_ALL and LANG decide.
        EXPECT_EQ(UserLocaleIsJapanese(), c.japanese) << c.all << " " << c.lang;
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LANG");
}

// What the language-file fuzzer checks, over its seeds and mutations of them (also one
// file's own bytes from the share folder, whole).
TEST(LanguageFuzzReplay, SeedsAndMutationsKeepTheRules)
{
    // Mutation alphabet of brackets, separators, line ends, font section names, some high bytes
    // and an embedded NUL. Sizing with sizeof minus one drops only the terminator and keeps the
    // inner NUL.
    static const char kAlphabet[] = "[]=\r\n \tBaseFont\\Style\x82\xA0\xE3\0SHIFTJIS_CHARSET";
    testing::ReplaySeedsAndMutations(LANG_FUZZ_SEEDS, LanguageFuzzOne, std::string(kAlphabet, sizeof kAlphabet - 1), 41,
                                     true);
    const std::string japanese = testing::TempDir::Read(kShare + "/Japanese.elf");
    // The real Japanese file must also pass every rule of the fuzz entry.
    EXPECT_EQ(LanguageFuzzOne(reinterpret_cast<const std::uint8_t*>(japanese.data()), japanese.size()), 0);
}

} // namespace
} // namespace vantrel
