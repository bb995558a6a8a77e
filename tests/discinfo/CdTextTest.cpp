/*
 * Tests the CD-Text pack parser with packs that the fixture builds from short block descriptions,
 * and with packs from the emulated drive's builder. Each test parses the packs and checks block
 * metadata and texts. The cases cover two-byte Shift_JIS blocks, the tab repeat mark, track
 * numbering and limits taken from the size information, and damaged packs, which leave fewer
 * blocks or none.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CdTextFixture.h"
#include "discinfo/CdText.h"
#include "vdrive/codec/CdTextPacks.h"

namespace vantrel {
namespace {

using namespace std::string_literals;
using testing::Block;
using testing::Packs;

// The pack count is the byte size divided by 18, the size of one pack. The parser's return value
// is checked against expectOk, so tests that expect failure pass false.
TCdTextResult Parse(const std::vector<std::uint8_t>& packs, bool expectOk = true)
{
    TCdTextResult result;
    EXPECT_EQ(ParseCdText(packs.data(), packs.size() / 18, result), expectOk);
    return result;
}

const std::string kSjisDisc = "\x83\x65\x83\x58\x83\x67"s;   // three katakana
const std::string kSjisZero = "\x82\x00\x00\x41"s;           // a 0x00 in each of two pairs

TEST(CdText, TwoLanguagesWithAShiftJisBlock)
{
    Block english;
    english.texts[0x80] = "Album\0One\0Two\0"s;
    english.texts[0x81] = "Band\0\0\0"s;
    Block japanese;
    japanese.charCode = kCdTextShiftJis;
    japanese.language = 0x69;
    // A two-byte block ends each entry only at an all-zero pair. kSjisZero splits into the pairs
    // (0x82,0x00) and (0x00,0x41), so neither pair ends it and it stays one entry.
    japanese.texts[0x80] = kSjisDisc + "\0\0"s + kSjisZero + "\0\0"s + "\x82\xA0\0\0"s;
    japanese.texts[0x8E] = "UPC\0ISRC1\0"s;
    const TCdTextResult r = Parse(Packs({english, japanese}));
    ASSERT_EQ(r.BlockCount, 2);
    EXPECT_EQ(r.Blocks[0].LanguageCode, 0x09);
    EXPECT_EQ(r.Blocks[1].LanguageCode, 0x69);
    EXPECT_FALSE(r.Blocks[0].DoubleByte);
    EXPECT_TRUE(r.Blocks[1].DoubleByte);
    EXPECT_EQ(r.Blocks[0].CharacterCode, kCdTextShiftJis) << "the code of the last size information";
    EXPECT_EQ(r.Blocks[0].Text(ctTitle, 0), "Album");
    EXPECT_EQ(r.Blocks[0].Text(ctTitle, 2), "Two");
    EXPECT_EQ(r.Blocks[0].Text(ctPerformer, 0), "Band");
    EXPECT_EQ(r.Blocks[0].Text(ctPerformer, 1), "");
    EXPECT_EQ(r.Blocks[1].Text(ctTitle, 0), kSjisDisc);
    EXPECT_EQ(r.Blocks[1].Text(ctTitle, 1), kSjisZero) << "a single NUL inside a pair ends nothing";
    EXPECT_EQ(r.Blocks[1].Text(ctTitle, 2), "\x82\xA0");
    EXPECT_EQ(r.Blocks[1].Text(ctUpcIsrc, 1), "ISRC1") << "UPC and ISRC are always single-byte";
}

TEST(CdText, RepeatMarkStandsForThePreviousEntry)
{
    Block single;
    single.last = 3;
    // The single-byte entries are tab, "Band", tab and tab. Entry 0 has nothing before it to
    // repeat, and entries 2 and 3 copy "Band".
    single.texts[0x81] = "\t\0Band\0\t\0\t\0"s;
    Block wide;
    wide.charCode = kCdTextShiftJis;
    // In the two-byte block the mark is a tab pair followed by a NUL pair, so entry 1 repeats
    // kSjisDisc. "\x82\xA0\t\0" ends only at the following "\0\0" pair.
    wide.texts[0x81] = kSjisDisc + "\0\0\t\t\0\0"s + "\x82\xA0\t\0\0\0"s;
    const TCdTextResult r = Parse(Packs({single, wide}));
    ASSERT_EQ(r.BlockCount, 2);
    EXPECT_EQ(r.Blocks[0].Text(ctPerformer, 0), "") << "nothing stands before the disc entry";
    EXPECT_EQ(r.Blocks[0].Text(ctPerformer, 1), "Band");
    EXPECT_EQ(r.Blocks[0].Text(ctPerformer, 2), "Band");
    EXPECT_EQ(r.Blocks[0].Text(ctPerformer, 3), "Band");
    EXPECT_EQ(r.Blocks[1].Text(ctPerformer, 1), kSjisDisc);
    EXPECT_EQ(r.Blocks[1].Text(ctPerformer, 2), "\x82\xA0\t\0"s) << "a tab inside a text stays";
}

TEST(CdText, SizeInformationLimitsPacksAndTracks)
{
    Block b;
    b.first = 5;
    b.last = 6;
    b.texts[0x80] = "Disc\0Five\0Six\0"s + std::string(30, 'x');
    // The announced count is lower than the number of packs the text fills. The entries held in
    // the first two packs must still be read.
    b.announced[0x80] = 2; // three title packs are present
    // The first two bytes of the genre text give the code, 0x00 0x05 giving 5, and the name
    // follows them.
    b.texts[0x87] = "\x00\x05Jazz\0"s;
    b.texts[0x86] = "ID-42\0"s;
    const TCdTextResult r = Parse(Packs({b}));
    ASSERT_EQ(r.BlockCount, 1);
    EXPECT_EQ(r.Blocks[0].FirstTrack, 5);
    EXPECT_EQ(r.Blocks[0].Text(ctTitle, 1), "Five") << "entry 1 is the block's first track";
    EXPECT_EQ(r.Blocks[0].Text(ctTitle, 2), "Six");
    EXPECT_EQ(r.Blocks[0].GenreCode, 5);
    EXPECT_EQ(r.Blocks[0].GenreText, "Jazz");
    EXPECT_EQ(r.Blocks[0].DiscId, "ID-42");

    b.announced.clear();
    // The 200-byte entry comes back cut to 167 bytes, and the entry after it is still found.
    b.texts[0x80] = "Disc\0"s + std::string(200, 'L') + "\0Six\0"s;
    const TCdTextResult cut = Parse(Packs({b}));
    EXPECT_EQ(cut.Blocks[0].Text(ctTitle, 1), std::string(167, 'L'));
    EXPECT_EQ(cut.Blocks[0].Text(ctTitle, 2), "Six");
}

TEST(CdText, DamagedDataGivesFewerBlocksOrNone)
{
    Block b;
    b.texts[0x80] = "Album\0One\0Two\0"s;
    // Both blocks are the same: each is its text packs followed by three 0x8F size packs.
    std::vector<std::uint8_t> two = Packs({b, b});
    EXPECT_EQ(Parse(two).BlockCount, 2);

    // Byte i of a block's 36 bytes of size information, the block ending at pack end.
    const auto sizeByte = [](std::vector<std::uint8_t>& packs, std::size_t end, std::size_t i) -> std::uint8_t& {
        // Size information fills the block's last three packs, with 12 payload bytes after each
        // 4-byte header. For example, i = 21 is pack end-2 at offset 4 + 9.
        return packs[(end - 3 + i / 12) * 18 + 4 + i % 12];
    };
    const std::size_t packs = two.size() / 18;
    std::vector<std::uint8_t> broken = two;
    // Pack packs-3 is the last block's first size pack. Once it has type 0x80, the data no longer
    // ends in size information and the parse fails.
    broken[(packs - 3) * 18] = 0x80;
    EXPECT_EQ(Parse(broken, false).BlockCount, 0) << "the end of all data must be size information";
    broken = two;
    // Byte 1 holds the part number 0 to 2. A 7 here spoils block 0's size information, and the
    // parse succeeds with no blocks.
    broken[(packs / 2 - 1) * 18 + 1] = 7; // the first block's own third size pack
    EXPECT_EQ(Parse(broken).BlockCount, 0);
    broken = two;
    // Byte 21 is the second block's pack count. At 200 it passes the end of the data, so only
    // block 0 is kept and block 1's texts stay empty.
    sizeByte(broken, packs, 21) = 200; // block 1 would run past the data
    const TCdTextResult one = Parse(broken);
    EXPECT_EQ(one.BlockCount, 1);
    EXPECT_EQ(one.Blocks[1].Text(ctTitle, 0), "");

    // Three packs that are all 0x8F must fail, and so must the packs missing their last pack. Only
    // the return value is checked.
    const std::vector<std::uint8_t> three(3 * 18, 0x8F);
    Parse(three, false);
    std::vector<std::uint8_t> noSize = two;
    noSize.resize(noSize.size() - 18);
    Parse(noSize, false);
}

TEST(CdText, ReadsTheEmulatedDrivesPacks)
{
    vdrive::CdTextBlock block;
    block.albumTitle = "Demo";
    block.albumPerformer = "The Band";
    block.trackTitles = {"One", "Two", "Three"};
    block.trackPerformers = {"", "Guest"};
    // The drive's builder and the parser must agree: three track titles give last track 3, and the
    // second performer belongs to track 2.
    const std::vector<std::uint8_t> packs = vdrive::BuildCdTextPacks(block);
    const TCdTextResult r = Parse(packs);
    ASSERT_EQ(r.BlockCount, 1);
    EXPECT_EQ(r.Blocks[0].LastTrack, 3);
    EXPECT_EQ(r.Blocks[0].Text(ctTitle, 0), "Demo");
    EXPECT_EQ(r.Blocks[0].Text(ctTitle, 3), "Three");
    EXPECT_EQ(r.Blocks[0].Text(ctPerformer, 2), "Guest");
}

} // namespace
} // namespace vantrel
