// Writes an indexed picture of 16 colours as a Windows bitmap file with 4 bits a pixel
// (the header of Windows 3.x, rows bottom-up, the left pixel of a byte in its high nibble),
// the form in which CD+G pictures are saved.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "cdg/CdgCanvas.h"

namespace vantrel {

// indices: width x height colour indices, top row first (only bits 3..0 count). False when
// the size is empty, indices is too short or the stream fails.
bool WriteBitmap4(std::ostream& out, int width, int height, const std::vector<std::uint8_t>& indices,
                  const TCdgPalette& palette);

} // namespace vantrel
