// The CD+G decoder: each instruction as short pack sequences with the bitmap indices they
// must leave, then what it draws on a canvas (native, stretched, tile and scroll runs, easy
// scroll), its log and the bitmap files it saves.
#include "cdg/KsCdgDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/Bitmap4.h"
#include "vdrive/codec/CdgPack.h"

namespace vantrel {
namespace {

namespace P = vdrive::CdgPacks;
using vdrive::CdgColour;
using vdrive::CdgHScroll;
using vdrive::CdgPack;
using vdrive::CdgVScroll;

// Lays the packs end to end as one byte run, the form that Decode and DecodeScaled take together
// with a pack count.
std::vector<std::uint8_t> Join(const std::vector<CdgPack>& packs)
{
    std::vector<std::uint8_t> bytes;
    for (const CdgPack& p : packs)
        bytes.insert(bytes.end(), p.begin(), p.end());
    return bytes;
}

// A tile filled with colour1 (all bits set) or, with a pattern, left pixel colour1 and the
// rest colour0 in its first row.
CdgPack Solid(std::uint8_t colour, int column, int row)
{
    P::TileRows rows;
    rows.fill(0x3F);
    // TileBlock takes colour0, colour1, then the row before the column. With all six bits of every
    // row set, each pixel is colour1.
    return P::TileBlock(0, colour, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), rows);
}

// The bitmap corner of tile (column, row).
constexpr int TileX(int column) { return 6 * column + 6; }
// Tiles are 6 by 12 pixels and shifted by one tile for the bitmap's margin: tile (1, 1) starts at
// bitmap (12, 24), and tile (49, 17) at (300, 216).
constexpr int TileY(int row) { return 12 * row + 12; }

// One expected bitmap index (or, with screen, the index the screen shows there).
struct Expect {
    int x, y;
    std::uint8_t index;
    // With screen set, the index is read through ScreenIndex, which applies the border and the
    // offsets.
    bool screen = false;
};

struct InstructionCase {
    const char* name;
    std::vector<CdgPack> packs;
    std::vector<Expect> expects;
};

const std::vector<InstructionCase>& InstructionCases()
{
    const P::TileRows firstRowLeft{0x20}; // row 0: only the leftmost pixel set
    // Bitmap coordinates run 0..311 by 0..239, and the screen runs 0..299 by 0..215. A scroll
    // preset fills what it uncovers with its colour, while a scroll copy wraps around, so tile
    // column 0 at bitmap x 6 comes back at TileX(49) = 300. Offsets past 5 and 11 are clamped, so
    // in the last case the tile at bitmap (18, 36) shows on the screen at (18 - 6 - 5, 36 - 12 -
    // 11) = (7, 13).
    static const std::vector<InstructionCase> cases = {
        {"memory preset fills the bitmap, margins included, and sets the border colour",
         {P::MemoryPreset(5)},
         {{0, 0, 5}, {311, 239, 5}, {150, 100, 5}, {0, 0, 5, true}}},
        {"a memory preset with a repeat count changes nothing",
         {P::MemoryPreset(5), P::MemoryPreset(9, 1)},
         {{0, 0, 5}, {150, 100, 5}, {0, 0, 5, true}}},
        {"border preset colours the border only",
         {P::BorderPreset(3)},
         {{0, 0, 0}, {0, 0, 3, true}, {299, 215, 3, true}, {6, 12, 0, true}}},
        {"a normal tile stores colour1 for set bits and colour0 for clear ones",
         {P::TileBlock(2, 7, 1, 1, firstRowLeft)},
         {{TileX(1), TileY(1), 7}, {TileX(1) + 1, TileY(1), 2}, {TileX(1) + 5, TileY(1) + 11, 2}, {6, 12, 7, true}}},
        {"a tile at column 49, row 17 is stored but hidden by the border",
         {P::BorderPreset(4), Solid(9, 49, 17)},
         {{TileX(49), TileY(17), 9}, {TileX(49) + 5, TileY(17) + 11, 9}, {294, 204, 4, true}}},
        {"a tile at column 0, row 0 is stored but hidden by the border",
         {Solid(9, 0, 0)},
         {{6, 12, 9}, {0, 0, 0, true}}},
        {"tiles at column 50 or row 18 are skipped",
         {Solid(9, 50, 1), Solid(9, 1, 18), Solid(9, 63, 31)},
         {{TileX(50), TileY(1), 0}, {TileX(1), 239, 0}, {TileX(1), TileY(1), 0}}},
        {"an XOR tile with both colours 0 leaves the tile as it was",
         {Solid(6, 1, 1), P::TileBlockXor(0, 0, 1, 1, P::TileRows{0x3F, 0x15})},
         {{TileX(1), TileY(1), 6}, {TileX(1) + 1, TileY(1) + 1, 6}}},
        {"XOR tiles in a run are all applied",
         {Solid(5, 1, 1), P::TileBlockXor(0, 3, 1, 1, P::TileRows{0x3F}), P::TileBlockXor(1, 0, 1, 1, P::TileRows{0x3F})},
         {{TileX(1), TileY(1), 5 ^ 3}, {TileX(1), TileY(1) + 1, 5 ^ 1}}},
        {"scroll preset left moves the picture 6 left and fills the right margin",
         {Solid(9, 1, 1), P::ScrollPreset(4, CdgHScroll::Left, 0, CdgVScroll::None, 0)},
         {{TileX(0), TileY(1), 9}, {TileX(1), TileY(1), 0}, {300, 0, 4}, {311, 239, 4}, {299, 0, 0}}},
        {"scroll preset right moves the picture 6 right and fills columns 0-11",
         {Solid(9, 1, 1), P::ScrollPreset(4, CdgHScroll::Right, 0, CdgVScroll::None, 0)},
         {{TileX(2), TileY(1), 9}, {TileX(1), TileY(1), 0}, {0, 0, 4}, {11, 239, 4}, {12, 0, 0}}},
        {"scroll preset down moves the picture 12 down and fills rows 0-23",
         {Solid(9, 1, 1), P::ScrollPreset(4, CdgHScroll::None, 0, CdgVScroll::Down, 0)},
         {{TileX(1), TileY(2), 9}, {TileX(1), TileY(1), 0}, {0, 0, 4}, {311, 23, 4}, {0, 24, 0}}},
        {"scroll preset up moves the picture 12 up and fills rows 216-239",
         {Solid(9, 1, 1), P::ScrollPreset(4, CdgHScroll::None, 0, CdgVScroll::Up, 0)},
         {{TileX(1), TileY(0), 9}, {TileX(1), TileY(1), 0}, {0, 216, 4}, {311, 239, 4}, {0, 215, 0}}},
        {"scroll copy left brings column 0 in at column 49",
         {Solid(9, 0, 1), P::ScrollCopy(CdgHScroll::Left, 0, CdgVScroll::None, 0)},
         {{TileX(49), TileY(1), 9}, {TileX(0), TileY(1), 0}, {306, TileY(1), 0}}},
        {"scroll copy right brings column 49 in at column 0",
         {Solid(9, 49, 1), P::ScrollCopy(CdgHScroll::Right, 0, CdgVScroll::None, 0)},
         {{TileX(0), TileY(1), 9}, {TileX(49), TileY(1), 0}, {0, TileY(1), 0}}},
        {"scroll copy down brings row 17 in at row 0",
         {Solid(9, 1, 17), P::ScrollCopy(CdgHScroll::None, 0, CdgVScroll::Down, 0)},
         {{TileX(1), TileY(0), 9}, {TileX(1), TileY(17), 0}, {TileX(1), 0, 0}}},
        {"scroll copy up brings row 0 in at row 17",
         {Solid(9, 1, 0), P::ScrollCopy(CdgHScroll::None, 0, CdgVScroll::Up, 0)},
         {{TileX(1), TileY(17), 9}, {TileX(1), TileY(0), 0}, {TileX(1), 228, 0}}},
        {"a scroll preset followed by a scroll copy runs the copy as a copy",
         {Solid(9, 1, 1), P::ScrollPreset(4, CdgHScroll::Left, 0, CdgVScroll::None, 0),
          P::ScrollCopy(CdgHScroll::Left, 0, CdgVScroll::None, 0)},
         {{TileX(49), TileY(1), 9}, {306, TileY(1), 4}}},
        {"both moves of one scroll: horizontal first, then vertical",
         {Solid(9, 49, 17), P::ScrollCopy(CdgHScroll::Right, 0, CdgVScroll::Down, 0)},
         {{TileX(0), TileY(0), 9}}},
        {"smooth-scroll offsets shift what the screen shows; 7 is taken as 5 and 15 as 11",
         {Solid(9, 2, 2), P::ScrollCopy(CdgHScroll::None, 7, CdgVScroll::None, 15)},
         {{TileX(2), TileY(2), 9}, {TileX(2) - 6 - 5, TileY(2) - 12 - 11, 9, true},
          {TileX(2) - 6 - 5 - 1, TileY(2) - 12 - 11, 0, true}, {TileX(2) - 6 - 5, TileY(2) - 12 - 11 - 1, 0, true}}},
    };
    return cases;
}

TEST(KsCdgDecoder, InstructionsLeaveTheirIndices)
{
    // Each case gets its own decoder, attached to no canvas, so only the bitmap and screen indices
    // are checked and nothing is drawn.
    for (const InstructionCase& c : InstructionCases()) {
        SCOPED_TRACE(c.name);
        TKsCdgDecoder decoder;
        ASSERT_TRUE(decoder.Attach(nullptr));
        const std::vector<std::uint8_t> packs = Join(c.packs);
        // Decode is expected to report success in every case, including the instructions that
        // change nothing.
        ASSERT_TRUE(decoder.Decode(packs.data(), c.packs.size()));
        for (const Expect& e : c.expects)
            EXPECT_EQ(e.screen ? decoder.ScreenIndex(e.x, e.y) : decoder.BitmapPixel(e.x, e.y), e.index)
                << (e.screen ? "screen " : "bitmap ") << e.x << ", " << e.y;
    }
}

TEST(KsCdgDecoder, OffsetsAreStoredClampedBeforeTheMove)
{
    struct Case {
        std::uint8_t h, v, wantH, wantV;
    };
    // Values above the ranges come back as 5 and 11, the highest offsets kept; values within the
    // ranges are stored as given.
    for (const Case c : {Case{7, 15, 5, 11}, Case{5, 11, 5, 11}, Case{3, 0, 3, 0}, Case{6, 12, 5, 11}}) {
        TKsCdgDecoder decoder;
        ASSERT_TRUE(decoder.Attach(nullptr));
        // This is a scroll preset with no move in either direction, so only the offsets change.
        const CdgPack scroll = P::ScrollPreset(1, CdgHScroll::None, c.h, CdgVScroll::None, c.v);
        decoder.Decode(scroll.data(), 1);
        EXPECT_EQ(decoder.HorizontalOffset(), c.wantH);
        EXPECT_EQ(decoder.VerticalOffset(), c.wantV);
    }
}

TEST(KsCdgDecoder, ColourTablesGiveSixteenTimesEachComponent)
{
    TKsCdgDecoder decoder;
    ASSERT_TRUE(decoder.Attach(nullptr));
    // Only six of the eight low entries are given and the rest are zero. A component c comes out
    // as 16 * c, so 15 gives 240 and {8, 4, 12} gives {128, 64, 192}.
    const std::array<CdgColour, 8> low{{{15, 15, 15}, {15, 0, 0}, {0, 15, 0}, {0, 0, 15}, {1, 2, 3}, {8, 4, 12}}};
    const std::array<CdgColour, 8> high{{{0, 0, 0}, {7, 9, 5}}};
    std::array<std::uint8_t, 16> ones{};
    ones.fill(0x3F);
    const std::vector<std::uint8_t> packs =
        Join({P::LoadClutLow(low), P::LoadClutHigh(high), P::Make(9, 31, ones)});
    // Only the two table packs are decoded here; the third pack, with every symbol 0x3F, is
    // decoded on its own further down.
    decoder.Decode(packs.data(), 2);
    const TCdgPalette& p = decoder.Palette();
    EXPECT_EQ(p[0], (TCdgPaletteEntry{240, 240, 240, 1}));
    EXPECT_EQ(p[1], (TCdgPaletteEntry{240, 0, 0, 1}));
    EXPECT_EQ(p[2], (TCdgPaletteEntry{0, 240, 0, 1})); // green split over both symbols
    EXPECT_EQ(p[3], (TCdgPaletteEntry{0, 0, 240, 1}));
    EXPECT_EQ(p[4], (TCdgPaletteEntry{16, 32, 48, 1}));
    EXPECT_EQ(p[5], (TCdgPaletteEntry{128, 64, 192, 1}));
    // Entry 9 is the second high entry, {7, 9, 5}, times 16.
    EXPECT_EQ(p[9], (TCdgPaletteEntry{112, 144, 80, 1}));
    decoder.Decode(packs.data() + 2 * 24, 1); // symbols 0x3F, 0x3F: every component 15
    // Entries 8 and 9, set by the second pack, are expected to be overwritten as well, so the
    // third pack covers all of entries 8 to 15.
    for (std::size_t i = 8; i < 16; ++i)
        EXPECT_EQ(p[i], (TCdgPaletteEntry{240, 240, 240, 1})) << i;
}

// --- Drawing ------------------------------------------------------------------------------

const std::array<CdgColour, 8> kColours{{{0, 0, 0}, {15, 0, 0}, {0, 15, 0}, {0, 0, 15}, {15, 15, 0}}};
// These are opaque ARGB values: alpha 0xFF and each 4-bit component times 16, so a red of 15 gives
// 0xF0.
constexpr std::uint32_t kBlack = 0xFF000000, kRed = 0xFFF00000, kGreen = 0xFF00F000, kBlue = 0xFF0000F0;

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(decoder.Attach(&canvas));
        decoder.SetLog(&log);
        // The colour table and a memory preset to colour 0 give a known black starting picture.
        // Clearing the log afterwards leaves each test only its own lines.
        Run({P::LoadClutLow(kColours), P::MemoryPreset(0)});
        log.clear();
    }
    void Run(const std::vector<CdgPack>& packs)
    {
        const std::vector<std::uint8_t> bytes = Join(packs);
        ASSERT_TRUE(decoder.Decode(bytes.data(), packs.size()));
    }
    long Count(const std::string& start) const
    {
        // rfind from position 0 can only match at the start, so this counts the lines that begin
        // with start.
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }

    TCdgRgbCanvas canvas{300, 216};
    TKsCdgDecoder decoder;
    std::vector<std::string> log;
};

TEST_F(DrawingTest, TilesAreDrawnOncePerRunAndNeverOnTheBorder)
{
    // The XOR tile at (1, 1) follows the tile there, so the two are drawn together. The tiles at
    // column 0 and at (49, 17) are counted as well, but they end up under the border.
    Run({Solid(1, 1, 1), P::TileBlockXor(0, 3, 1, 1, P::TileRows{0x3F}), Solid(2, 2, 1), Solid(3, 0, 1),
         Solid(3, 49, 17)});
    EXPECT_EQ(Count("DrawTile"), 4) << "the XOR tile joins the run at (1, 1)";
    // Tile (1, 1) sits at bitmap (12, 24), which is screen (6, 12). Its first row is 1 XOR 3 = 2,
    // green, and its last row is still 1, red.
    EXPECT_EQ(canvas.Pixel(6, 12), kGreen) << "1 XOR 3 in the first row";
    EXPECT_EQ(canvas.Pixel(11, 23), kRed);
    EXPECT_EQ(canvas.Pixel(12, 12), kGreen);
    EXPECT_EQ(canvas.Pixel(0, 12), kBlack) << "a tile in column 0 stays under the border";
    EXPECT_EQ(canvas.Pixel(294, 204), kBlack) << "a tile at column 49, row 17 stays under the border";
}

TEST_F(DrawingTest, ScaledDrawingStretchesTilesBorderAndSafeArea)
{
    // The canvas is twice the native size in each direction. The 6 by 12 border becomes 12 by 24,
    // and tile (1, 1), at screen 6..11 by 12..23, covers 12..23 by 24..47.
    canvas.Resize(600, 432);
    const std::vector<std::uint8_t> packs = Join({P::BorderPreset(3), Solid(1, 1, 1)});
    ASSERT_TRUE(decoder.DecodeScaled(packs.data(), 2, 600, 432));
    EXPECT_EQ(canvas.Pixel(0, 0), kBlue);
    EXPECT_EQ(canvas.Pixel(11, 431), kBlue);
    EXPECT_EQ(canvas.Pixel(599, 23), kBlue);
    EXPECT_EQ(canvas.Pixel(12, 24), kRed);
    EXPECT_EQ(canvas.Pixel(23, 47), kRed);
    EXPECT_EQ(canvas.Pixel(24, 47), kBlack);
    EXPECT_EQ(canvas.Pixel(23, 48), kBlack);

    canvas.Resize(600, 432); // all black again: a scaled redraw paints everything back
    // A scaled redraw paints the border and the whole picture back from the decoder's own state.
    decoder.RedrawScaled(600, 432);
    EXPECT_EQ(canvas.Pixel(0, 0), kBlue);
    EXPECT_EQ(canvas.Pixel(23, 47), kRed);
    EXPECT_EQ(canvas.Pixel(24, 47), kBlack);
}

TEST_F(DrawingTest, ScrollRunsRedrawOnceAndEasyScrollOncePerCall)
{
    // The copy and the preset follow each other and form one run. The empty pack ends that run, so
    // the last copy is a second run.
    const std::vector<CdgPack> packs = {P::ScrollCopy(CdgHScroll::Left, 0, CdgVScroll::None, 0),
                                        P::ScrollPreset(0, CdgHScroll::None, 1, CdgVScroll::None, 0), P::Empty(),
                                        P::ScrollCopy(CdgHScroll::Right, 0, CdgVScroll::None, 0)};
    Run(packs);
    EXPECT_EQ(Count("DrawSafeArea"), 2) << "two runs";
    log.clear();
    // The log is not cleared by this call, only by the line above, so the count covers just the
    // second Run.
    decoder.SetEasyScroll(true);
    Run(packs);
    EXPECT_EQ(Count("DrawSafeArea"), 1);
    EXPECT_EQ(log.back(), "DrawSafeArea") << "after the whole call";
}

TEST_F(DrawingTest, ScrolledPictureIsOnTheCanvasWithItsOffsets)
{
    Run({Solid(1, 2, 2), P::ScrollCopy(CdgHScroll::Left, 2, CdgVScroll::None, 3)});
    // Bitmap x 12..17 now; screen x = bitmap x - 6 - 2, y = bitmap y - 12 - 3.
    EXPECT_EQ(canvas.Pixel(6, 21), kRed);
    EXPECT_EQ(canvas.Pixel(9, 32), kRed);
    EXPECT_EQ(canvas.Pixel(10, 32), kBlack);
    EXPECT_EQ(canvas.Pixel(9, 33), kBlack);
}

TEST_F(DrawingTest, ColourTableRunRedrawsTheScreenOnce)
{
    Run({Solid(1, 1, 1)});
    log.clear();
    std::array<CdgColour, 8> swapped = kColours;
    swapped[1] = {0, 0, 15};
    // Both colour-table packs form one run and redraw the screen once. Entry 1 is now blue, so
    // tile (1, 1) shows blue.
    Run({P::LoadClutLow(swapped), P::LoadClutHigh(kColours)});
    EXPECT_EQ(Count("DrawScreenB"), 1);
    EXPECT_EQ(canvas.Pixel(6, 12), kBlue);
}

TEST_F(DrawingTest, LogLinesNameEachInstruction)
{
    // The XOR tile with empty rows still joins the run at (12, 3). The run is drawn once, at its
    // bitmap corner 6 * 12 + 6 = 78 and 12 * 3 + 12 = 48.
    Run({P::TileBlock(2, 7, 3, 12, P::TileRows{0x21, 0x3F}), P::TileBlockXor(0, 1, 3, 12, P::TileRows{}),
         P::Make(9, 17, {1, 2, 0x3F}), P::Make(5, 6, {0xA}), P::MemoryPreset(4), P::DefineTransparent(10)});
    // Each instruction's entry starts with an empty line, except the XOR tile that joins the run.
    // Tile rows are written as six bits each, so 0x21 becomes 100001, and unknown packs are
    // written as their sixteen data bytes in hex.
    const std::vector<std::string> expected = {
        "", "LoadTileNor (12, 03) 2, 7 100001 111111 000000 000000 000000 000000 000000 000000 000000 000000 "
            "000000 000000",
        "LoadTileXor (12, 03) 0, 1 000000 000000 000000 000000 000000 000000 000000 000000 000000 000000 "
            "000000 000000",
        "DrawTile (78, 48)",
        "", "UnKnown Instruction 0x11", "01 02 3F 00 00 00 00 00 00 00 00 00 00 00 00 00 ",
        "", "UnKnown Command 0x05 0x06", "0A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ",
        "", "MemoryPreset 4", "FillScreen",
        "", "DefTransColor 0a 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"};
    EXPECT_EQ(log, expected);
}

TEST_F(DrawingTest, ResetBlackensEverythingAndEmptiesTheLog)
{
    // A tile, the border and the offsets are all changed first, so the checks after Reset show
    // each of them cleared.
    Run({Solid(1, 1, 1), P::BorderPreset(2), P::ScrollCopy(CdgHScroll::None, 3, CdgVScroll::None, 4)});
    decoder.Reset();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(decoder.BitmapPixel(TileX(1), TileY(1)), 0);
    EXPECT_EQ(decoder.BorderColour(), 0);
    EXPECT_EQ(decoder.HorizontalOffset() + decoder.VerticalOffset(), 0);
    EXPECT_EQ(decoder.Palette()[1], TCdgPaletteEntry{});
    // (6, 12) is tile (1, 1)'s first screen pixel and (0, 0) lies in the border; both are black
    // again on the canvas.
    EXPECT_EQ(canvas.Pixel(6, 12), kBlack);
    EXPECT_EQ(canvas.Pixel(0, 0), kBlack);
}

// Within one call the decoder may hold drawing back, but the canvas must end as when every
// pack is drawn at once. With smooth-scroll offsets a tile is drawn at its own place on the
// screen while its pixels show shifted by the offsets, so such a canvas keeps a stale strip
// that only a full redraw removes: holding the safe area back past a tile would hide it.
TEST(KsCdgDecoderDrawing, OneCallDrawsWhatAPackPerCallDraws)
{
    struct Case {
        const char* name;
        std::vector<CdgPack> packs;
        // Whether a full redraw of the batched canvas is expected to change it, leaving it
        // different from the eager canvas.
        bool staleUntilRedraw;
    };
    const std::vector<Case> cases = {
        {"offsets, then a tile", {P::ScrollPreset(0, CdgHScroll::None, 3, CdgVScroll::None, 5), Solid(1, 5, 5)}, true},
        {"tile, scroll with offsets, tile, scroll",
         {Solid(2, 4, 4), P::ScrollCopy(CdgHScroll::Left, 2, CdgVScroll::Up, 7), Solid(1, 6, 6),
          P::ScrollPreset(3, CdgHScroll::None, 4, CdgVScroll::None, 1)},
         false},
        {"colour table, tile, colour table",
         {P::LoadClutLow({{{0, 0, 0}, {15, 0, 0}}}), Solid(1, 1, 1), P::LoadClutLow({{{0, 0, 0}, {0, 15, 0}}})}, false},
        {"memory preset, border, tile, offsets",
         {P::MemoryPreset(2), P::BorderPreset(3), Solid(1, 3, 3),
          P::ScrollCopy(CdgHScroll::None, 5, CdgVScroll::None, 11), Solid(3, 7, 2)},
         true},
    };
    for (const Case& c : cases)
        for (const auto& [width, height] : {std::pair{300, 216}, std::pair{450, 324}}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            const std::vector<std::uint8_t> bytes = Join(c.packs);
            TCdgRgbCanvas batched(width, height), eager(width, height);
            TKsCdgDecoder all, onePerCall;
            ASSERT_TRUE(all.Attach(&batched) && onePerCall.Attach(&eager));
            const bool native = width == 300;
            const auto decode = [&](TKsCdgDecoder& d, const std::uint8_t* packs, std::size_t n) {
                native ? d.Decode(packs, n) : d.DecodeScaled(packs, n, width, height);
            };
            // Both decoders get the same colour tables first, so the only difference is how the
            // case's packs are split into calls.
            const std::vector<std::uint8_t> colours = Join({P::LoadClutLow(kColours), P::LoadClutHigh(kColours)});
            decode(all, colours.data(), 2);
            decode(onePerCall, colours.data(), 2);
            decode(all, bytes.data(), c.packs.size());
            // One call per pack, taking the 24 bytes of pack i at a time.
            for (std::size_t i = 0; i < c.packs.size(); ++i)
                decode(onePerCall, bytes.data() + 24 * i, 1);
            // Copies the whole canvas so that the two canvases can be compared as vectors.
            const auto pixels = [](const TCdgRgbCanvas& canvas) {
                return std::vector<std::uint32_t>(canvas.Pixels(), canvas.Pixels() + canvas.Width() * canvas.Height());
            };
            ASSERT_EQ(pixels(batched), pixels(eager));
            // After a full redraw of the batched canvas, it differs from the eager one exactly
            // where the eager canvas still holds a stale strip.
            native ? all.Redraw() : all.RedrawScaled(width, height);
            EXPECT_EQ(pixels(batched) != pixels(eager), c.staleUntilRedraw);
        }
}

TEST(KsCdgDecoder, DecodeBeforeAttachOrWithoutPacks)
{
    TKsCdgDecoder decoder;
    const CdgPack tile = Solid(1, 1, 1);
    EXPECT_TRUE(decoder.Decode(tile.data(), 1)) << "nothing to draw on, but packs were given";
    // A null pack pointer fails, whatever the count.
    EXPECT_FALSE(decoder.Decode(nullptr, 1));
    std::ostringstream out;
    EXPECT_FALSE(decoder.SaveBitmap(out)) << "no bitmap before Attach";
}

// --- Saved pictures -----------------------------------------------------------------------

testing::Bitmap4 Saved(const TKsCdgDecoder& decoder, int width = 0, int height = 0)
{
    std::ostringstream out;
    // A width of 0 selects the native save. A failed save is reported here, and the caller checks
    // the valid field of the returned Bitmap4.
    EXPECT_TRUE(width == 0 ? decoder.SaveBitmap(out) : decoder.SaveBitmapScaled(width, height, out));
    return testing::ReadBitmap4(out.str());
}

TEST(KsCdgDecoderSave, NativeBitmapIsA4BitWindowsBitmapWithoutOffsets)
{
    TKsCdgDecoder decoder;
    ASSERT_TRUE(decoder.Attach(nullptr));
    // Tile (1, 1), with only the left pixel of its first row set, gives index 1 there and 2 beside
    // it. Tile (49, 17) lies under the border of colour 3, and the offsets of 2 and 5 come last.
    const std::vector<std::uint8_t> packs =
        Join({P::LoadClutLow(kColours), P::BorderPreset(3), P::TileBlock(2, 1, 1, 1, P::TileRows{0x20}),
              Solid(4, 49, 17), P::ScrollCopy(CdgHScroll::None, 2, CdgVScroll::None, 5)});
    decoder.Decode(packs.data(), 5);
    const testing::Bitmap4 b = Saved(decoder);
    ASSERT_TRUE(b.valid);
    EXPECT_EQ(b.width, 300);
    EXPECT_EQ(b.height, 216);
    EXPECT_EQ(b.bits, 4);
    EXPECT_EQ(b.planes, 1);
    EXPECT_EQ(b.headerSize, 40u);
    EXPECT_EQ(b.compression, 0u);
    // The pixel data starts after the 14-byte file header, the 40-byte info header and 16
    // four-byte palette entries: 14 + 40 + 64 = 118.
    EXPECT_EQ(b.dataOffset, 118u);
    // Each 300-pixel row of 4-bit indices takes 150 bytes, padded to a multiple of 4, which gives
    // 152 bytes, times 216 rows.
    EXPECT_EQ(b.fileSize, 118u + 152u * 216u);
    EXPECT_EQ(b.colours[1], (std::array<std::uint8_t, 3>{240, 0, 0}));
    EXPECT_EQ(b.colours[4], (std::array<std::uint8_t, 3>{240, 240, 0}));
    EXPECT_EQ(b.At(6, 12), 1) << "the offsets are ignored";
    EXPECT_EQ(b.At(7, 12), 2) << "the right pixel of a byte";
    EXPECT_EQ(b.At(0, 0), 3);
    EXPECT_EQ(b.At(294, 204), 3) << "the border covers the tile there";
    EXPECT_EQ(b.At(293, 203), 0);
}

TEST(KsCdgDecoderSave, ScaledBitmapStretchesTheScreenWithItsOffsets)
{
    // Unlike the native save, the stretched save keeps the smooth-scroll offsets, since every
    // pixel is compared with ScreenIndex.
    TKsCdgDecoder decoder;
    ASSERT_TRUE(decoder.Attach(nullptr));
    const std::vector<std::uint8_t> packs =
        Join({P::BorderPreset(3), Solid(1, 2, 2), P::ScrollCopy(CdgHScroll::None, 2, CdgVScroll::None, 5)});
    decoder.Decode(packs.data(), 3);
    // At whole multiples every pixel shows the screen pixel it stretches.
    for (const int times : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << times << " times");
        const testing::Bitmap4 b = Saved(decoder, 300 * times, 216 * times);
        ASSERT_TRUE(b.valid);
        ASSERT_EQ(b.width, 300 * times);
        ASSERT_EQ(b.height, 216 * times);
        // At 2 times, bitmap pixel (x, y) is expected to show screen pixel (x / 2, y / 2), with
        // the border and offsets included.
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                ASSERT_EQ(b.At(x, y), decoder.ScreenIndex(x / times, y / times)) << x << ", " << y;
    }
    const testing::Bitmap4 odd = Saved(decoder, 451, 217);
    ASSERT_TRUE(odd.valid);
    // The width and height are packed into one number so that a single check reports both.
    EXPECT_EQ(odd.width * 10000 + odd.height, 451 * 10000 + 217);
    // The bottom-right pixel of the odd size still falls in the border.
    EXPECT_EQ(odd.At(450, 216), 3);
    EXPECT_EQ(odd.At(8, 18), 3) << "6 x 451/300 = 9.02: column 8 is still border";
    EXPECT_EQ(odd.At(9, 18), decoder.ScreenIndex(6, 18));
}

} // namespace
} // namespace vantrel
