// Executes the CD+G graphics instructions of 24-byte packs and draws the picture onto a
// canvas, at its native 300 x 216 or stretched. The whole picture lives in a 312 x 240
// indexed bitmap whose margins (6 pixels left and right, 12 above and below the screen)
// hold what scrolls out and in; the decoder redraws from it on demand and saves the screen
// as a 4-bit Windows bitmap file. A plain object: it belongs to the thread that draws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cdg/CdgCanvas.h"

namespace vantrel {

class TKsCdgDecoder {
public:
    static constexpr int kScreenWidth = 300, kScreenHeight = 216;
    static constexpr int kBitmapWidth = 312, kBitmapHeight = 240;
    static constexpr int kMarginX = 6, kMarginY = 12; // also the tile size
    static constexpr int kColumns = 50, kRows = 18;

    TKsCdgDecoder();
    ~TKsCdgDecoder();
    TKsCdgDecoder(const TKsCdgDecoder&) = delete;
    TKsCdgDecoder& operator=(const TKsCdgDecoder&) = delete;

    // Makes the bitmap (all pixels 0, palette black) and remembers the canvas, which must
    // outlive the decoder or the next Attach. A null canvas decodes without drawing. False,
    // keeping the old bitmap, when the bitmap cannot be made.
    bool Attach(ICdgCanvas* canvas);
    void SetEasyScroll(bool on) { easyScroll_ = on; }
    bool EasyScroll() const { return easyScroll_; }
    // Every instruction and drawing step appends lines to log (not owned) while it is set;
    // null stops the logging.
    void SetLog(std::vector<std::string>* log) { log_ = log; }
    // Palette black, border and offsets 0, every pixel 0, the canvas filled black, the log
    // emptied.
    void Reset();

    // Executes n packs (n x 24 bytes), drawing at native size, or stretched to width x
    // height. False only when packs is null.
    bool Decode(const std::uint8_t* packs, std::size_t n);
    bool DecodeScaled(const std::uint8_t* packs, std::size_t n, int width, int height);
    void Redraw();
    void RedrawScaled(int width, int height);

    // The screen as a 300 x 216 (or width x height, stretched) 4-bit bitmap file. The native
    // one ignores the smooth-scroll offsets, the scaled one applies them. False when there is
    // no bitmap yet, the size is empty or the stream fails.
    bool SaveBitmap(std::ostream& out) const;
    bool SaveBitmapScaled(int width, int height, std::ostream& out) const;

    // State, for the window and the tests. BitmapPixel is 0 before Attach.
    bool HasBitmap() const { return bitmap_ != nullptr; }
    std::uint8_t BitmapPixel(int x, int y) const;
    // The whole bitmap of colour indexes, row by row; empty before Attach.
    std::span<const std::uint8_t> Bitmap() const
    {
        return bitmap_ ? std::span<const std::uint8_t>(*bitmap_) : std::span<const std::uint8_t>();
    }
    const TCdgPalette& Palette() const { return palette_; }
    std::uint8_t BorderColour() const { return borderColour_; }
    std::uint8_t HorizontalOffset() const { return hOffset_; }
    std::uint8_t VerticalOffset() const { return vOffset_; }
    // The colour index the screen shows at (x, y) when drawn at native size: the border
    // colour on the border, else the bitmap through the smooth-scroll offsets.
    std::uint8_t ScreenIndex(int x, int y) const;

    struct TInstruction;

private:
    using TPixels = std::array<std::uint8_t, std::size_t{kBitmapWidth} * kBitmapHeight>;

    void BeginDecode(bool scaled, int width, int height);
    void ExecuteAll(const std::uint8_t* packs, std::size_t n);
    std::size_t Execute(const std::uint8_t* packs, std::size_t i, std::size_t n);

    // Instructions: each executes the pack at i (and any run it takes) and returns how many
    // packs it consumed.
    std::size_t MemoryPreset(const std::uint8_t* packs, std::size_t i, std::size_t n);
    std::size_t BorderPreset(const std::uint8_t* packs, std::size_t i, std::size_t n);
    std::size_t TileBlock(const std::uint8_t* packs, std::size_t i, std::size_t n);
    std::size_t Scroll(const std::uint8_t* packs, std::size_t i, std::size_t n);
    std::size_t DefineTransparent(const std::uint8_t* packs, std::size_t i, std::size_t n);
    std::size_t LoadClut(const std::uint8_t* packs, std::size_t i, std::size_t n);

    bool StoreTile(const std::uint8_t* pack); // false when off the screen
    void ScrollOne(const std::uint8_t* pack);
    void ShiftColumns(int by, bool rotate, std::uint8_t fill);
    void ShiftRows(int by, bool rotate, std::uint8_t fill);
    void LoadClutEntries(const std::uint8_t* pack);

    // Drawing steps.
    void FillScreen(std::uint8_t index);
    void DrawSafeArea();
    void DrawBorder();
    void DrawScreen();
    void DrawTile(int x, int y);
    void FlushDrawing();
    TCdgRect OnCanvas(const TCdgRect& screen) const;
    TCdgIndexedView View() const;

    void Log(std::string line);
    void LogUnknown(const std::uint8_t* pack, bool command);
    bool Logging() const { return log_ != nullptr; }

    ICdgCanvas* canvas_ = nullptr;
    std::unique_ptr<TPixels> bitmap_;
    TCdgPalette palette_{};
    std::uint8_t borderColour_ = 0;
    std::uint8_t vOffset_ = 0;
    std::uint8_t hOffset_ = 0;
    float yScale_ = 1.0f;
    float xScale_ = 1.0f;
    bool scaled_ = false;
    bool easyScroll_ = false;
    bool scrolled_ = false; // a scroll ran in this decode call
    std::vector<std::string>* log_ = nullptr;
    // Drawing steps noted during a call and not yet on the canvas, drawn in this order;
    // empty between calls.
    struct TPendingDrawing {
        std::optional<TCdgPaletteEntry> fill;
        bool safeArea = false;
        std::optional<TCdgPaletteEntry> border;
    };
    TPendingDrawing pending_;
};

} // namespace vantrel
