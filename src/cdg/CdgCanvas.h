// Where the CD+G decoder draws: a surface that fills rectangles with a colour and copies
// rectangles of the decoder's indexed picture, stretched when the sizes differ. The window
// wraps its own surface in this interface; TCdgRgbCanvas is a plain 32-bit RGB buffer
// (0xffRRGGBB a pixel, the layout of a QImage in Format_RGB32) for tools and tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vantrel {

// Half-open rectangle: left <= x < right, top <= y < bottom.
struct TCdgRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const TCdgRect&) const = default;
};

// A colour table entry as the decoder keeps it: 8-bit red, green, blue and a flags byte.
struct TCdgPaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0, flags = 1;
    bool operator==(const TCdgPaletteEntry&) const = default;
};
using TCdgPalette = std::array<TCdgPaletteEntry, 16>;

// A read-only view of an indexed picture: one byte (colour index 0-15) a pixel.
struct TCdgIndexedView {
    const std::uint8_t* pixels = nullptr;
    int width = 0, height = 0; // rows are width bytes apart
    const TCdgPalette* palette = nullptr;
};

// Belongs to the thread that draws (the user-interface thread).
class ICdgCanvas {
public:
    virtual ~ICdgCanvas() = default;
    virtual void FillRect(const TCdgRect& rect, const TCdgPaletteEntry& colour) = 0;
    // Copies source rectangle from of the picture onto rectangle to, stretched (nearest
    // pixel) when their sizes differ. from lies inside the picture.
    virtual void CopyRect(const TCdgIndexedView& picture, const TCdgRect& from, const TCdgRect& to) = 0;
};

class TCdgRgbCanvas : public ICdgCanvas {
public:
    TCdgRgbCanvas(int width, int height); // black
    void Resize(int width, int height);   // black again

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::uint32_t* Pixels() const { return pixels_.data(); } // rows of Width() pixels
    std::uint32_t Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

    void FillRect(const TCdgRect& rect, const TCdgPaletteEntry& colour) override;
    void CopyRect(const TCdgIndexedView& picture, const TCdgRect& from, const TCdgRect& to) override;

    static std::uint32_t Rgb(const TCdgPaletteEntry& colour);

private:
    TCdgRect Clip(const TCdgRect& rect) const;

    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
    std::vector<int> columns_; // CopyRect's source columns, kept so that a tile allocates nothing
};

} // namespace vantrel
