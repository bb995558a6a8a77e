#include "KsCdgDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

#include "cdg/CdgBitmapFile.h"

namespace vantrel {

namespace {

constexpr std::size_t kPackBytes = 24;
constexpr std::uint8_t kGraphicsCommand = 9;
constexpr int kW = TKsCdgDecoder::kBitmapWidth, kH = TKsCdgDecoder::kBitmapHeight;
constexpr int kTileW = TKsCdgDecoder::kMarginX, kTileH = TKsCdgDecoder::kMarginY;

enum : std::uint8_t {
    kMemoryPreset = 1,
    kBorderPreset = 2,
    kTileNormal = 6,
    kScrollPreset = 20,
    kScrollCopy = 24,
    kDefineTransparent = 28,
    kClutLow = 30,
    kClutHigh = 31,
    kTileXor = 38,
};

// The screen's border, in screen pixels, and the safe area inside it.
constexpr TCdgRect kBorder[] = {{0, 0, 6, 216}, {0, 0, 300, 12}, {0, 204, 300, 216}, {294, 0, 300, 216}};
constexpr TCdgRect kSafeArea{6, 12, 294, 204};

std::uint8_t Command(const std::uint8_t* pack) { return pack[0] & 0x3F; }
std::uint8_t Instruction(const std::uint8_t* pack) { return pack[1] & 0x3F; }
const std::uint8_t* Data(const std::uint8_t* pack) { return pack + 4; }

// Whether pack j exists and is a graphics pack with one of the two instructions.
bool NextIs(const std::uint8_t* packs, std::size_t j, std::size_t n, std::uint8_t a, std::uint8_t b)
{
    if (j >= n)
        return false;
    const std::uint8_t* pack = packs + j * kPackBytes;
    return Command(pack) == kGraphicsCommand && (Instruction(pack) == a || Instruction(pack) == b);
}

std::uint8_t TileColumn(const std::uint8_t* pack) { return Data(pack)[3] & 0x3F; }
std::uint8_t TileRow(const std::uint8_t* pack) { return Data(pack)[2] & 0x1F; }

std::string Format(const char* format, int a, int b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string DataLine(const std::uint8_t* pack)
{
    std::string line;
    for (int k = 0; k < 16; ++k)
        line += Format("%.2X ", Data(pack)[k] & 0x3F);
    return line;
}

// The source rectangle of the safe area in the bitmap, moved by the smooth-scroll offsets.
TCdgRect SafeAreaSource(int h, int v)
{
    return {12 + h, 24 + v, 300 + h, 216 + v};
}

// Copies (nearest pixel) rectangle from of the bitmap onto rectangle to of an index image
// of width x height; to is clipped to the image.
void StretchIndices(const std::uint8_t* bitmap, const TCdgRect& from, const TCdgRect& to,
                    std::vector<std::uint8_t>& image, int width, int height)
{
    if (to.Width() <= 0 || to.Height() <= 0)
        return;
    for (int y = std::max(to.top, 0); y < std::min(to.bottom, height); ++y) {
        const int sy = from.top + static_cast<int>(std::int64_t{y - to.top} * from.Height() / to.Height());
        for (int x = std::max(to.left, 0); x < std::min(to.right, width); ++x) {
            const int sx = from.left + static_cast<int>(std::int64_t{x - to.left} * from.Width() / to.Width());
            image[static_cast<std::size_t>(y) * width + x] = bitmap[static_cast<std::size_t>(sy) * kW + sx];
        }
    }
}

static_assert(std::endian::native == std::endian::little, "tile rows are stored as little-endian words");

// For each 6-bit row of a tile, 0xFF in the bytes (in memory order, left to right) of the
// pixels whose bit is set; bit 5 is the leftmost pixel.
constexpr std::array<std::uint64_t, 64> kPixelMasks = [] {
    std::array<std::uint64_t, 64> masks{};
    for (std::uint64_t bits = 0; bits < 64; ++bits)
        for (int j = 0; j < kTileW; ++j)
            if (bits >> (5 - j) & 1)
                masks[bits] |= std::uint64_t{0xFF} << (8 * j);
    return masks;
}();

// Rotates the size bytes at first by step bytes, towards the end (right or down) or the
// start. Through a buffer and two block moves: std::rotate walks such odd-sized ranges a
// byte at a time.
void RotateBytes(std::uint8_t* first, std::size_t size, std::size_t step, bool towardsEnd)
{
    std::array<std::uint8_t, std::size_t{kTileH} * kW> wrapped; // the largest step, a tile row
    if (towardsEnd) {
        std::memcpy(wrapped.data(), first + size - step, step);
        std::memmove(first + step, first, size - step);
        std::memcpy(first, wrapped.data(), step);
    } else {
        std::memcpy(wrapped.data(), first, step);
        std::memmove(first, first + step, size - step);
        std::memcpy(first + size - step, wrapped.data(), step);
    }
}

} // namespace

// The instructions the decoder knows, by their code.
struct TKsCdgDecoder::TInstruction {
    std::uint8_t code;
    std::size_t (TKsCdgDecoder::*run)(const std::uint8_t* packs, std::size_t i, std::size_t n);
};

namespace {

using Handler = std::size_t (TKsCdgDecoder::*)(const std::uint8_t*, std::size_t, std::size_t);

} // namespace

TKsCdgDecoder::TKsCdgDecoder() = default;
TKsCdgDecoder::~TKsCdgDecoder() = default;

bool TKsCdgDecoder::Attach(ICdgCanvas* canvas)
{
    try {
        bitmap_ = std::make_unique<TPixels>(); // all pixels 0
    } catch (const std::bad_alloc&) {
        return false; // the old bitmap stays
    }
    palette_.fill({});
    canvas_ = canvas;
    return true;
}

void TKsCdgDecoder::Reset()
{
    palette_.fill({});
    borderColour_ = hOffset_ = vOffset_ = 0;
    if (bitmap_)
        bitmap_->fill(0);
    if (canvas_)
        FillScreen(0);
    FlushDrawing();
    if (log_)
        log_->clear();
}

bool TKsCdgDecoder::Decode(const std::uint8_t* packs, std::size_t n)
{
    if (!packs)
        return false;
    BeginDecode(false, kScreenWidth, kScreenHeight);
    ExecuteAll(packs, n);
    return true;
}

bool TKsCdgDecoder::DecodeScaled(const std::uint8_t* packs, std::size_t n, int width, int height)
{
    if (!packs)
        return false;
    BeginDecode(true, width, height);
    ExecuteAll(packs, n);
    return true;
}

void TKsCdgDecoder::ExecuteAll(const std::uint8_t* packs, std::size_t n)
{
    for (std::size_t i = 0; i < n && bitmap_;)
        i += Execute(packs, i, n);
    if (easyScroll_ && scrolled_)
        DrawSafeArea();
    FlushDrawing();
}

void TKsCdgDecoder::Redraw()
{
    BeginDecode(false, kScreenWidth, kScreenHeight);
    DrawScreen();
    FlushDrawing();
}

void TKsCdgDecoder::RedrawScaled(int width, int height)
{
    BeginDecode(true, width, height);
    DrawScreen();
    FlushDrawing();
}

void TKsCdgDecoder::BeginDecode(bool scaled, int width, int height)
{
    scaled_ = scaled;
    if (scaled) {
        xScale_ = static_cast<float>(width) / kScreenWidth;
        yScale_ = static_cast<float>(height) / kScreenHeight;
    }
    scrolled_ = false;
}

std::size_t TKsCdgDecoder::Execute(const std::uint8_t* packs, std::size_t i, std::size_t n)
{
    static constexpr TInstruction kInstructions[] = {
        {kMemoryPreset, &TKsCdgDecoder::MemoryPreset},
        {kBorderPreset, &TKsCdgDecoder::BorderPreset},
        {kTileNormal, &TKsCdgDecoder::TileBlock},
        {kScrollPreset, &TKsCdgDecoder::Scroll},
        {kScrollCopy, &TKsCdgDecoder::Scroll},
        {kDefineTransparent, &TKsCdgDecoder::DefineTransparent},
        {kClutLow, &TKsCdgDecoder::LoadClut},
        {kClutHigh, &TKsCdgDecoder::LoadClut},
        {kTileXor, &TKsCdgDecoder::TileBlock},
    };
    static const std::array<Handler, 64> kByCode = [] {
        std::array<Handler, 64> table{};
        for (const TInstruction& instruction : kInstructions)
            table[instruction.code] = instruction.run;
        return table;
    }();

    const std::uint8_t* pack = packs + i * kPackBytes;
    switch (Command(pack)) {
    case 0:
        return 1;
    case kGraphicsCommand:
        if (const Handler run = kByCode[Instruction(pack)])
            return (this->*run)(packs, i, n);
        LogUnknown(pack, false);
        return 1;
    default:
        LogUnknown(pack, true);
        return 1;
    }
}

// --- Instructions -------------------------------------------------------------------------

std::size_t TKsCdgDecoder::MemoryPreset(const std::uint8_t* packs, std::size_t i, std::size_t)
{
    const std::uint8_t* d = Data(packs + i * kPackBytes);
    const std::uint8_t colour = d[0] & 0x0F;
    if ((d[1] & 0x0F) != 0) // a repeat of one already executed
        return 1;
    Log("");
    Log(Format("MemoryPreset %.1x", colour));
    borderColour_ = colour;
    bitmap_->fill(colour);
    FillScreen(colour);
    return 1;
}

std::size_t TKsCdgDecoder::BorderPreset(const std::uint8_t* packs, std::size_t i, std::size_t)
{
    borderColour_ = Data(packs + i * kPackBytes)[0] & 0x0F;
    Log("");
    Log(Format("BorderPreset %.1x", borderColour_));
    DrawBorder();
    return 1;
}

std::size_t TKsCdgDecoder::TileBlock(const std::uint8_t* packs, std::size_t i, std::size_t n)
{
    const std::uint8_t* first = packs + i * kPackBytes;
    if (TileColumn(first) >= kColumns || TileRow(first) >= kRows)
        return 1; // off the screen: skipped
    // What is still owed to the canvas lies under the tile, and a safe-area copy among it
    // must show the bitmap as it was before this tile changes it.
    FlushDrawing();
    StoreTile(first);
    std::size_t used = 1;
    while (NextIs(packs, i + used, n, kTileNormal, kTileXor)) {
        const std::uint8_t* next = packs + (i + used) * kPackBytes;
        if (TileColumn(next) != TileColumn(first) || TileRow(next) != TileRow(first))
            break;
        StoreTile(next);
        ++used;
    }
    DrawTile(kTileW * TileColumn(first) + kMarginX, kTileH * TileRow(first) + kMarginY);
    return used;
}

bool TKsCdgDecoder::StoreTile(const std::uint8_t* pack)
{
    const std::uint8_t* d = Data(pack);
    const int column = TileColumn(pack), row = TileRow(pack);
    if (column >= kColumns || row >= kRows)
        return false;
    const std::uint8_t colours[2] = {static_cast<std::uint8_t>(d[0] & 0x0F), static_cast<std::uint8_t>(d[1] & 0x0F)};
    const bool exclusive = Instruction(pack) == kTileXor;
    std::uint8_t* corner = bitmap_->data() + static_cast<std::size_t>(kTileH * row + kMarginY) * kW +
                           (kTileW * column + kMarginX);
    // A pixel row at a time: its six colours picked by a byte mask per set bit, as one word.
    constexpr std::uint64_t kEvery = 0x0000'0101'0101'0101; // a 1 in each of the six bytes
    const std::uint64_t colour0 = colours[0] * kEvery, colour1 = colours[1] * kEvery;
    for (int k = 0; k < kTileH; ++k) {
        const std::uint64_t ones = kPixelMasks[d[4 + k] & 0x3F];
        std::uint64_t pixels = (colour0 & ~ones) | (colour1 & ones);
        std::uint8_t* line = corner + static_cast<std::size_t>(k) * kW;
        if (exclusive) {
            std::uint64_t old = 0;
            std::memcpy(&old, line, kTileW);
            pixels ^= old;
        }
        std::memcpy(line, &pixels, kTileW); // little-endian: the first byte is the leftmost pixel
    }
    if (Logging()) {
        std::string line = exclusive ? "LoadTileXor" : "LoadTileNor";
        line += Format(" (%.2d, %.2d)", column, row) + Format(" %.1x, %.1x", colours[0], colours[1]);
        for (int k = 0; k < kTileH; ++k) {
            line += ' ';
            for (int j = 0; j < kTileW; ++j)
                line += static_cast<char>('0' + (d[4 + k] >> (5 - j) & 1));
        }
        if (!exclusive)
            Log("");
        Log(line);
    }
    return true;
}

std::size_t TKsCdgDecoder::Scroll(const std::uint8_t* packs, std::size_t i, std::size_t n)
{
    std::size_t used = 0;
    do
        ScrollOne(packs + (i + used++) * kPackBytes);
    while (NextIs(packs, i + used, n, kScrollPreset, kScrollCopy));
    scrolled_ = true;
    if (!easyScroll_)
        DrawSafeArea();
    return used;
}

void TKsCdgDecoder::ScrollOne(const std::uint8_t* pack)
{
    const std::uint8_t* d = Data(pack);
    const bool copy = Instruction(pack) == kScrollCopy;
    const std::uint8_t fill = d[0] & 0x0F;
    const int hCommand = d[1] >> 4 & 3, vCommand = d[2] >> 4 & 3;
    hOffset_ = static_cast<std::uint8_t>(std::min(d[1] & 0x07, kTileW - 1));
    vOffset_ = static_cast<std::uint8_t>(std::min(d[2] & 0x0F, kTileH - 1));
    if (Logging()) {
        Log("");
        Log((copy ? std::string("ScrollCopy") : Format("ScrollPreset %.1x", fill)) +
            Format(" h %d %d", hCommand, hOffset_) + Format(" v %d %d", vCommand, vOffset_));
    }
    // Command 1 moves right or down, 2 left or up, 0 and 3 not at all.
    static constexpr int kDirection[4] = {0, 1, -1, 0};
    if (kDirection[hCommand] != 0)
        ShiftColumns(kDirection[hCommand] * kTileW, copy, fill);
    if (kDirection[vCommand] != 0)
        ShiftRows(kDirection[vCommand] * kTileH, copy, fill);
}

// Moves every bitmap row by one tile width: a preset moves the whole row and fills the
// margin it came from and the column beside it; a copy rotates the 300 columns of the
// screen (bitmap columns 6-305).
void TKsCdgDecoder::ShiftColumns(int by, bool rotate, std::uint8_t fill)
{
    for (int y = 0; y < kH; ++y) {
        std::uint8_t* row = bitmap_->data() + static_cast<std::size_t>(y) * kW;
        if (rotate) {
            RotateBytes(row + kMarginX, kScreenWidth, kTileW, by > 0);
        } else if (by > 0) {
            std::memmove(row + kTileW, row, kW - kTileW);
            std::memset(row, fill, 2 * kTileW);
        } else {
            std::memmove(row, row + kTileW, kW - kTileW);
            std::memset(row + kW - 2 * kTileW, fill, 2 * kTileW);
        }
    }
}

// The same for the rows, by one tile height; a copy rotates bitmap rows 12-227.
void TKsCdgDecoder::ShiftRows(int by, bool rotate, std::uint8_t fill)
{
    std::uint8_t* const bitmap = bitmap_->data();
    constexpr std::size_t kTileRowBytes = std::size_t{kTileH} * kW;
    if (rotate) {
        RotateBytes(bitmap + kTileRowBytes, std::size_t{kScreenHeight} * kW, kTileRowBytes, by > 0);
    } else if (by > 0) {
        std::memmove(bitmap + kTileRowBytes, bitmap, bitmap_->size() - kTileRowBytes);
        std::memset(bitmap, fill, 2 * kTileRowBytes);
    } else {
        std::memmove(bitmap, bitmap + kTileRowBytes, bitmap_->size() - kTileRowBytes);
        std::memset(bitmap + bitmap_->size() - 2 * kTileRowBytes, fill, 2 * kTileRowBytes);
    }
}

std::size_t TKsCdgDecoder::DefineTransparent(const std::uint8_t* packs, std::size_t i, std::size_t)
{
    if (Logging()) {
        std::string line = "DefTransColor";
        for (int k = 0; k < 16; ++k)
            line += Format(" %.2x", Data(packs + i * kPackBytes)[k] & 0x3F);
        Log("");
        Log(line);
    }
    return 1;
}

std::size_t TKsCdgDecoder::LoadClut(const std::uint8_t* packs, std::size_t i, std::size_t n)
{
    std::size_t used = 0;
    do
        LoadClutEntries(packs + (i + used++) * kPackBytes);
    while (NextIs(packs, i + used, n, kClutLow, kClutHigh));
    DrawScreen(); // the picture keeps its indices; the new colours show at once
    return used;
}

// Entry j is the symbol pair d(2j), d(2j+1) holding red, green and blue in 4 bits each
// (rrrrgg ggbbbb); a 4-bit value v shows as 16 v.
void TKsCdgDecoder::LoadClutEntries(const std::uint8_t* pack)
{
    const std::uint8_t* d = Data(pack);
    const std::size_t base = Instruction(pack) == kClutLow ? 0 : 8;
    std::string line = base == 0 ? "LoadClutLo" : "LoadClutHi";
    for (std::size_t j = 0; j < 8; ++j) {
        const std::uint8_t high = d[2 * j] & 0x3F, low = d[2 * j + 1] & 0x3F;
        const int red = high >> 2, green = (high & 3) << 2 | low >> 4, blue = low & 0x0F;
        palette_[base + j] = {static_cast<std::uint8_t>(16 * red), static_cast<std::uint8_t>(16 * green),
                              static_cast<std::uint8_t>(16 * blue), 1};
        if (Logging())
            line += Format(" %.4x", high + 256 * low);
    }
    Log("");
    Log(std::move(line));
}

// --- Drawing ------------------------------------------------------------------------------

TCdgRect TKsCdgDecoder::OnCanvas(const TCdgRect& r) const
{
    if (!scaled_)
        return r;
    const auto scale = [](int v, float s) { return static_cast<int>(static_cast<float>(v) * s); };
    return {scale(r.left, xScale_), scale(r.top, yScale_), scale(r.right, xScale_), scale(r.bottom, yScale_)};
}

TCdgIndexedView TKsCdgDecoder::View() const
{
    return {bitmap_->data(), kW, kH, &palette_};
}

// The three steps that cover a whole part of the screen are only noted here and drawn by
// FlushDrawing, so that one covered by a later step before anyone could see it (the colour
// tables' redraw before a memory preset, a scroll's copy before the next scroll's) is never
// drawn. What is noted keeps its colour; the safe area is copied when it is flushed, so
// whatever changes the bitmap, the palette or the offsets either flushes first or is
// followed by a step that covers the safe area again.
void TKsCdgDecoder::FillScreen(std::uint8_t index)
{
    Log("FillScreen");
    pending_ = {}; // the fill covers the whole screen
    pending_.fill = palette_[index & 0x0F];
}

void TKsCdgDecoder::DrawSafeArea()
{
    Log("DrawSafeArea");
    pending_.safeArea = true;
}

void TKsCdgDecoder::DrawBorder()
{
    Log("DrawBorder");
    pending_.border = palette_[borderColour_];
}

void TKsCdgDecoder::FlushDrawing()
{
    const TPendingDrawing pending = std::exchange(pending_, {});
    if (!canvas_)
        return;
    if (pending.fill)
        canvas_->FillRect(OnCanvas({0, 0, kScreenWidth, kScreenHeight}), *pending.fill);
    if (pending.safeArea && bitmap_)
        canvas_->CopyRect(View(), SafeAreaSource(hOffset_, vOffset_), OnCanvas(kSafeArea));
    if (pending.border)
        for (const TCdgRect& side : kBorder)
            canvas_->FillRect(OnCanvas(side), *pending.border);
}

void TKsCdgDecoder::DrawScreen()
{
    Log("DrawScreenB");
    DrawSafeArea();
    DrawBorder();
}

void TKsCdgDecoder::DrawTile(int x, int y)
{
    if (Logging())
        Log(Format("DrawTile (%.2d, %.2d)", x, y));
    if (x == kMarginX || y == kMarginY || x == kScreenWidth || y == kScreenHeight || !canvas_)
        return; // a border tile: the border covers it
    const TCdgRect from{x + hOffset_, y + vOffset_, x + hOffset_ + kTileW, y + vOffset_ + kTileH};
    canvas_->CopyRect(View(), from, OnCanvas({x - kMarginX, y - kMarginY, x, y}));
}

// --- Saving and state ---------------------------------------------------------------------

bool TKsCdgDecoder::SaveBitmap(std::ostream& out) const
{
    if (!bitmap_)
        return false;
    std::vector<std::uint8_t> image(std::size_t{kScreenWidth} * kScreenHeight, borderColour_);
    for (int y = kSafeArea.top; y < kSafeArea.bottom; ++y)
        std::memcpy(image.data() + static_cast<std::size_t>(y) * kScreenWidth + kSafeArea.left,
                    bitmap_->data() + static_cast<std::size_t>(y + kMarginY) * kW + kSafeArea.left + kMarginX,
                    kSafeArea.Width());
    return WriteBitmap4(out, kScreenWidth, kScreenHeight, image, palette_);
}

bool TKsCdgDecoder::SaveBitmapScaled(int width, int height, std::ostream& out) const
{
    if (!bitmap_ || width <= 0 || height <= 0)
        return false;
    std::vector<std::uint8_t> image;
    try {
        image.assign(static_cast<std::size_t>(width) * height, borderColour_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const float xs = static_cast<float>(width) / kScreenWidth, ys = static_cast<float>(height) / kScreenHeight;
    const auto scale = [](int v, float s) { return static_cast<int>(static_cast<float>(v) * s); };
    const TCdgRect to{scale(kSafeArea.left, xs), scale(kSafeArea.top, ys), scale(kSafeArea.right, xs),
                      scale(kSafeArea.bottom, ys)};
    StretchIndices(bitmap_->data(), SafeAreaSource(hOffset_, vOffset_), to, image, width, height);
    return WriteBitmap4(out, width, height, image, palette_);
}

std::uint8_t TKsCdgDecoder::BitmapPixel(int x, int y) const
{
    if (!bitmap_ || x < 0 || y < 0 || x >= kW || y >= kH)
        return 0;
    return (*bitmap_)[static_cast<std::size_t>(y) * kW + x];
}

std::uint8_t TKsCdgDecoder::ScreenIndex(int x, int y) const
{
    if (x < kSafeArea.left || y < kSafeArea.top || x >= kSafeArea.right || y >= kSafeArea.bottom)
        return borderColour_;
    return BitmapPixel(x + kMarginX + hOffset_, y + kMarginY + vOffset_);
}

void TKsCdgDecoder::Log(std::string line)
{
    if (log_)
        log_->push_back(std::move(line));
}

void TKsCdgDecoder::LogUnknown(const std::uint8_t* pack, bool command)
{
    if (!Logging())
        return;
    Log("");
    Log(command ? Format("UnKnown Command 0x%.2X", Command(pack)) + Format(" 0x%.2X", Instruction(pack))
                : Format("UnKnown Instruction 0x%.2X", Instruction(pack)));
    Log(DataLine(pack));
}

} // namespace vantrel
