// CD-Text as READ TOC format 5 delivers it (18-byte packs after a 4-byte header) turned
// into a table of texts per language block. Texts stay in the block's character set:
// Shift_JIS for character code 0x80, else single bytes; nothing is converted. The repeat
// mark (a TAB, or two in double-byte text, standing for the previous entry's text) is
// expanded. CRCs are not checked: whatever the drive delivered is parsed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/TextCoding.h"

namespace vantrel {

inline constexpr std::size_t kCdTextBufferBytes = 36868; // header + 8 blocks of 256 packs
inline constexpr std::size_t kCdTextPackSize = 18;
inline constexpr std::uint8_t kCdTextShiftJis = 0x80;

enum TCdTextKind { ctTitle, ctPerformer, ctSongwriter, ctComposer, ctArranger, ctMessage, ctUpcIsrc, ctKinds };

struct TCdTextBlock {
    std::uint8_t LanguageCode = 0;
    std::uint8_t CharacterCode = 0; // of the size information at the very end, for every block
    bool DoubleByte = false;        // the block's own texts are Shift_JIS
    int FirstTrack = 0, LastTrack = 0;
    int GenreCode = 0; // 0: none
    std::string GenreText, DiscId;
    // Entry 0 belongs to the disc, entry k to track FirstTrack + k - 1; each kind has an
    // entry for the disc and each track the block names (at most 100 in all).
    std::array<std::vector<std::string>, ctKinds> Texts;

    const std::string& Text(TCdTextKind kind, int entry) const;
    // The code its texts are in: Shift_JIS for a double-byte block; a single-byte block is
    // ISO 8859-1 (read as Windows-1252), unless its texts are valid UTF-8 as some
    // authoring programs write them.
    TTextCoding Coding() const;
};

struct TCdTextResult {
    int BlockCount = 0;
    std::array<TCdTextBlock, 8> Blocks;
};

// packs: the data after the header; count: how many 18-byte packs it holds. False with
// 3 packs or fewer or without the size information at the end; the blocks after the
// first one that does not parse are not counted.
bool ParseCdText(const std::uint8_t* packs, std::size_t count, TCdTextResult& result);

} // namespace vantrel
