/*
 * Keeps the pixels as one row-major vector of width x height packed words. Every drawing call
 * first clips its target to the canvas with Clip and then writes whole rows. CopyRect turns the
 * picture's 16 palette entries into packed words once a call. It then maps each target pixel to
 * its source pixel, using a column table kept in columns_ when the copy is stretched.
 */
#include "CdgCanvas.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

TCdgRgbCanvas::TCdgRgbCanvas(int width, int height)
{
    Resize(width, height);
}

void TCdgRgbCanvas::Resize(int width, int height)
{
    // Negative sizes become 0, which leaves an empty buffer that every clipped call skips.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(static_cast<std::size_t>(width_) * height_, Rgb({}));
}

std::uint32_t TCdgRgbCanvas::Rgb(const TCdgPaletteEntry& colour)
{
    // Red 0x10, green 0x20 and blue 0x30 give 0xFF102030; alpha is always opaque.
    return 0xFF000000u | std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
}

TCdgRect TCdgRgbCanvas::Clip(const TCdgRect& rect) const
{
    // Each edge is clamped on its own, so a rectangle wholly outside the canvas ends with zero
    // width or height. On a canvas 8 wide, {-5, 3, 10, 4} becomes {0, 3, 8, 4}.
    return {std::clamp(rect.left, 0, width_), std::clamp(rect.top, 0, height_), std::clamp(rect.right, 0, width_),
            std::clamp(rect.bottom, 0, height_)};
}

void TCdgRgbCanvas::FillRect(const TCdgRect& rect, const TCdgPaletteEntry& colour)
{
    const TCdgRect r = Clip(rect);
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    // One row filled pixel by pixel, the others copied from it as blocks.
    const std::uint32_t rgb = Rgb(colour);
    const std::size_t rowBytes = static_cast<std::size_t>(r.Width()) * sizeof(std::uint32_t);
    std::uint32_t* first = pixels_.data() + static_cast<std::ptrdiff_t>(r.top) * width_ + r.left;
    std::fill_n(first, r.Width(), rgb);
    for (int y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(first + static_cast<std::ptrdiff_t>(y - r.top) * width_, first, rowBytes);
}

void TCdgRgbCanvas::CopyRect(const TCdgIndexedView& picture, const TCdgRect& from, const TCdgRect& to)
{
    // Empty source or target rectangles return before the stretch divisions below, which therefore
    // never divide by zero.
    if (!picture.pixels || !picture.palette || to.Width() <= 0 || to.Height() <= 0 || from.Width() <= 0 ||
        from.Height() <= 0)
        return;
    // A plain array: the lookup below runs once per pixel and must stay inline.
    std::uint32_t rgb[16];
    for (std::size_t i = 0; i < 16; ++i)
        rgb[i] = Rgb((*picture.palette)[i]);
    const TCdgRect r = Clip(to);
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    // Decided on the unclipped sizes, so a 1:1 copy that is clipped still takes the direct path.
    const bool stretched = from.Width() != to.Width() || from.Height() != to.Height();
    // Source column of each target column: the nearest pixel, in whole-number arithmetic.
    if (stretched) {
        columns_.resize(static_cast<std::size_t>(r.Width()));
        // Offsets are measured from the unclipped target, so clipping never shifts the mapping.
        // With to 0-600 and from 0-300, x 5 maps to 5 * 300 / 600 = 2.
        for (int x = r.left; x < r.right; ++x)
            columns_[static_cast<std::size_t>(x - r.left)] =
                from.left + static_cast<int>(std::int64_t{x - to.left} * from.Width() / to.Width());
    }
    for (int y = r.top; y < r.bottom; ++y) {
        // The product is computed in 64 bits so that large sizes cannot overflow before the
        // division.
        const int sy = from.top + static_cast<int>(std::int64_t{y - to.top} * from.Height() / to.Height());
        const std::uint8_t* row = picture.pixels + static_cast<std::ptrdiff_t>(sy) * picture.width;
        std::uint32_t* out = pixels_.data() + static_cast<std::ptrdiff_t>(y) * width_ + r.left;
        if (stretched) {
            for (const int sx : columns_)
                *out++ = rgb[row[sx] & 0x0F];
        } else {
            // Skips the source columns clipped off at the left: a target starting at x -4, clipped
            // to 0, starts reading 4 pixels into from.
            const std::uint8_t* in = row + from.left + (r.left - to.left);
            for (int n = r.Width(); n > 0; --n)
                *out++ = rgb[*in++ & 0x0F];
        }
    }
}

} // namespace vantrel
