/*
 * Builds the whole file in memory and writes it in one call. The 14-byte file header, the 40-byte
 * info header and the 16-entry colour table come first, then the packed pixel rows. Put16 and
 * Put32 lay out every header field.
 */
#include "CdgBitmapFile.h"

#include <ostream>

namespace vantrel {

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14, kInfoHeaderBytes = 40, kColourTableBytes = 16 * 4;

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Low byte first, the order in which the bitmap format stores its integers.
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

bool WriteBitmap4(std::ostream& out, int width, int height, const std::vector<std::uint8_t>& indices,
                  const TCdgPalette& palette)
{
    // These checks come before anything is written, so a false return here leaves the stream
    // untouched.
    if (width <= 0 || height <= 0 || indices.size() < static_cast<std::size_t>(width) * height)
        return false;
    // Rows are padded to a multiple of 4 bytes. Width 300 gives (1200 + 31) / 32 * 4 = 152 bytes:
    // 150 bytes of pixels and 2 of padding.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 4 + 31) / 32 * 4;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    // The pixels start at 14 + 40 + 64 = 118 bytes.
    const std::uint32_t offset = kFileHeaderBytes + kInfoHeaderBytes + kColourTableBytes;

    std::vector<std::uint8_t> file;
    file.reserve(offset + imageBytes);
    file.push_back('B');
    file.push_back('M');
    Put32(file, offset + imageBytes);
    Put32(file, 0); // reserved
    Put32(file, offset);
    Put32(file, kInfoHeaderBytes);
    Put32(file, static_cast<std::uint32_t>(width));
    Put32(file, static_cast<std::uint32_t>(height)); // positive: bottom-up
    Put16(file, 1);                                  // planes
    Put16(file, 4);                                  // bits a pixel
    Put32(file, 0);                                  // no compression
    Put32(file, imageBytes);
    Put32(file, 0); // pixels a metre, not given
    Put32(file, 0);
    Put32(file, 16); // colours used
    Put32(file, 0);  // all of them important
    // Each entry is stored as blue, green, red, then a zero byte.
    for (const TCdgPaletteEntry& c : palette) {
        file.push_back(c.blue);
        file.push_back(c.green);
        file.push_back(c.red);
        file.push_back(0);
    }
    // The file's rows run bottom-up, so the last row of indices is written first.
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * width;
        const std::size_t start = file.size();
        for (int x = 0; x < width; x += 2) {
            // With an odd width, the last byte's low nibble is 0. Width 3 packs pixels 0 and 1,
            // then pixel 2 with 0.
            const std::uint8_t right = x + 1 < width ? row[x + 1] & 0x0F : 0;
            file.push_back(static_cast<std::uint8_t>((row[x] & 0x0F) << 4 | right));
        }
        // Pads the row with zeros up to rowBytes.
        file.resize(start + rowBytes, 0);
    }
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.flush();
    // The result is the stream's state after the write and the flush.
    return static_cast<bool>(out);
}

} // namespace vantrel
