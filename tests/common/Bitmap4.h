// Reads back a 4-bit Windows bitmap file as the CD+G decoder writes it: the header fields a
// viewer relies on, the colour table and the pixel indices, top row first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::testing {

// Header fields and colours are filled before the pixel checks, so they can be set even when valid
// stays false; indices stay empty unless valid.
struct Bitmap4 {
    bool valid = false;
    std::uint32_t fileSize = 0, dataOffset = 0, headerSize = 0, compression = 0;
    int width = 0, height = 0, planes = 0, bits = 0;
    std::array<std::array<std::uint8_t, 3>, 16> colours{}; // red, green, blue
    std::vector<std::uint8_t> indices;                       // width x height, top row first

    std::uint8_t At(int x, int y) const { return indices[static_cast<std::size_t>(y) * width + x]; }
};

inline Bitmap4 ReadBitmap4(const std::string& bytes)
{
    Bitmap4 b;
    // Reads past the end give 0, so header reads never leave the string; the multi-byte readers
    // below are little-endian.
    const auto u8 = [&](std::size_t at) { return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0u; };
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(u8(at) | u8(at + 1) << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // 118 bytes is the 14-byte file header, the 40-byte info header and 16 four-byte colour
    // entries.
    if (bytes.size() < 118 || bytes[0] != 'B' || bytes[1] != 'M')
        return b;
    b.fileSize = u32(2);
    b.dataOffset = u32(10);
    b.headerSize = u32(14);
    b.width = static_cast<int>(u32(18));
    b.height = static_cast<int>(u32(22));
    b.planes = static_cast<int>(u16(26));
    b.bits = static_cast<int>(u16(28));
    b.compression = u32(30);
    // Entries are stored blue, green, red, reserved, and are reordered to red, green, blue.
    for (std::size_t i = 0; i < 16; ++i)
        b.colours[i] = {static_cast<std::uint8_t>(u8(54 + 4 * i + 2)), static_cast<std::uint8_t>(u8(54 + 4 * i + 1)),
                        static_cast<std::uint8_t>(u8(54 + 4 * i))};
    // Rows are padded to 4 bytes: width 5 gives 20 bits, (20 + 31) / 32 * 4 = 4 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(b.width) * 4 + 31) / 32 * 4;
    // A negative height (a top-down bitmap) is rejected here.
    if (b.bits != 4 || b.width <= 0 || b.height <= 0 || b.dataOffset + rowBytes * b.height > bytes.size())
        return b;
    b.indices.resize(static_cast<std::size_t>(b.width) * b.height);
    for (int y = 0; y < b.height; ++y) {
        // Rows are stored bottom row first, so y = 0 reads the last stored row.
        const std::size_t row = b.dataOffset + rowBytes * static_cast<std::size_t>(b.height - 1 - y);
        for (int x = 0; x < b.width; ++x) {
            const std::uint8_t pair = u8(row + static_cast<std::size_t>(x / 2));
            // The high nibble is the left pixel of each pair.
            b.indices[static_cast<std::size_t>(y) * b.width + x] = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
        }
    }
    b.valid = true;
    return b;
}

} // namespace vantrel::testing
