/*
 * Parses the packs of a CD-Text answer into language blocks. ParseCdText first reads the size
 * information held by the last three packs of the whole answer. It then walks the blocks in order,
 * each taking as many packs as that information gives it. ParseBlock checks the block's own
 * closing size information, gathers each pack type's data bytes, and cuts them into per-entry
 * strings with TakeString. The first block that fails ends the walk and is left default.
 */
#include "discinfo/CdText.h"

#include <algorithm>
#include <vector>

namespace vantrel {

namespace {

constexpr std::uint8_t kSizeInfo = 0x8F;
constexpr std::uint8_t kDiscIdType = 0x86;
constexpr std::uint8_t kGenreType = 0x87;
constexpr std::size_t kDataBytes = 12;
constexpr std::size_t kSingleByteCut = 167;
constexpr std::size_t kDoubleByteCut = 166;
constexpr std::size_t kGenreCut = 166;
constexpr int kMaxEntries = 100;

// The pack types of the text tables, in table order.
constexpr std::array<std::uint8_t, ctKinds> kKindTypes = {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x8E};

const std::uint8_t* Pack(const std::uint8_t* packs, std::size_t index) { return packs + index * kCdTextPackSize; }

// The three size-information packs end at pack end (exclusive): their 36 data bytes.
bool SizeInfoAt(const std::uint8_t* packs, std::size_t end, std::array<std::uint8_t, 36>& info)
{
    // Each of the three packs must carry the size-information type and its own sequence number 0,
    // 1 or 2 in byte 1; its 12 data bytes from byte 4 fill the matching third of info.
    for (std::size_t part = 0; part < 3; ++part) {
        const std::uint8_t* pack = Pack(packs, end - 3 + part);
        if (pack[0] != kSizeInfo || pack[1] != part)
            return false;
        std::copy(pack + 4, pack + 4 + kDataBytes, info.begin() + static_cast<long>(part * kDataBytes));
    }
    return true;
}

// One string from at: up to its end mark (a NUL, or a NUL pair in double-byte text).
// Returns where the next string starts.
std::size_t TakeString(const std::vector<std::uint8_t>& bytes, std::size_t at, bool doubleByte, std::string& out)
{
    // Double-byte text is scanned in pairs, so an end mark counts only on a pair boundary from at.
    // Without an end mark the scan stops at the last full step, and the returned start lies past
    // the bytes, which ends the caller's loop. Example: single-byte "AB\0CD\0" read from 0 gives
    // "AB" and returns 3. The kept text is cut at kSingleByteCut or kDoubleByteCut bytes, but the
    // next start still follows the end mark.
    const std::size_t step = doubleByte ? 2 : 1;
    std::size_t end = at;
    while (end + step <= bytes.size() && !(bytes[end] == 0 && (!doubleByte || bytes[end + 1] == 0)))
        end += step;
    const std::size_t stop = std::min(end, bytes.size());
    out.assign(bytes.begin() + static_cast<long>(at),
               bytes.begin() + static_cast<long>(std::min(stop, at + (doubleByte ? kDoubleByteCut : kSingleByteCut))));
    return end + step;
}

bool IsRepeatMark(const std::string& text, bool doubleByte) { return text == (doubleByte ? "\t\t" : "\t"); }

bool ParseBlock(const std::uint8_t* packs, std::size_t first, std::size_t count, TCdTextBlock& block)
{
    std::array<std::uint8_t, 36> info{};
    if (count <= 3 || !SizeInfoAt(packs, first + count, info))
        return false;
    block.CharacterCode = info[0];
    block.FirstTrack = info[1];
    block.LastTrack = info[2];
    // A block counts as double-byte when its character code is Shift_JIS or any of its packs has
    // bit 7 of byte 3 set.
    bool doubleByte = block.CharacterCode == kCdTextShiftJis;
    for (std::size_t i = first; i < first + count; ++i)
        doubleByte = doubleByte || (Pack(packs, i)[3] & 0x80) != 0;
    block.DoubleByte = doubleByte;

    // Each type's data bytes in pack order, no more packs than the size information names.
    std::array<std::vector<std::uint8_t>, 16> data;
    for (std::size_t i = first; i < first + count; ++i) {
        const std::uint8_t* pack = Pack(packs, i);
        if (pack[0] < 0x80 || pack[0] > 0x8F)
            continue;
        // Types 0x80 to 0x8F index data by their low nibble. Size-information byte 4 + type caps
        // how many packs of that type count, so each type keeps at most that many times 12 bytes
        // and later packs are dropped.
        const std::size_t type = pack[0] - 0x80u;
        if (data[type].size() < info[4 + type] * kDataBytes)
            data[type].insert(data[type].end(), pack + 4, pack + 4 + kDataBytes);
    }

    const std::vector<std::uint8_t>& genre = data[kGenreType - 0x80];
    // The genre's first two bytes form a big-endian code. Its text follows from byte 2, is read
    // only when the code is nonzero, and is cut to kGenreCut bytes.
    if (genre.size() >= 2) {
        block.GenreCode = genre[0] << 8 | genre[1];
        if (block.GenreCode != 0) {
            TakeString(genre, 2, false, block.GenreText);
            block.GenreText.resize(std::min(block.GenreText.size(), kGenreCut));
        }
    }
    TakeString(data[kDiscIdType - 0x80], 0, false, block.DiscId);

    // One disc entry plus one per track from FirstTrack to LastTrack, held to kMaxEntries in all.
    // Tracks 1 to 12 give 13 entries; a LastTrack below FirstTrack leaves only the disc entry.
    const int entries = 1 + std::clamp(block.LastTrack - block.FirstTrack + 1, 0, kMaxEntries - 1);
    for (int kind = 0; kind < ctKinds; ++kind) {
        const std::vector<std::uint8_t>& bytes = data[kKindTypes[kind] - 0x80];
        // UPC/ISRC texts are read single-byte even in a double-byte block.
        const bool wide = doubleByte && kind != ctUpcIsrc;
        auto& table = block.Texts[kind];
        table.resize(static_cast<std::size_t>(entries));
        // Entries the data runs out before stay empty. A repeat mark takes the previous entry's
        // already expanded text, or becomes empty at entry 0.
        for (std::size_t entry = 0, at = 0; entry < static_cast<std::size_t>(entries) && at < bytes.size(); ++entry) {
            at = TakeString(bytes, at, wide, table[entry]);
            if (IsRepeatMark(table[entry], wide))
                table[entry] = entry == 0 ? std::string() : table[entry - 1];
        }
    }
    return true;
}

} // namespace

// Out-of-range kinds or entries return a reference to one function-local static empty string,
// which outlives every caller.
const std::string& TCdTextBlock::Text(TCdTextKind kind, int entry) const
{
    static const std::string kEmpty;
    if (kind < 0 || kind >= ctKinds || entry < 0 || static_cast<std::size_t>(entry) >= Texts[kind].size())
        return kEmpty;
    return Texts[kind][static_cast<std::size_t>(entry)];
}

TTextCoding TCdTextBlock::Coding() const
{
    if (DoubleByte)
        return TTextCoding::ShiftJis;
    // Texts of every kind are joined with newlines, so the choice is made over the whole block,
    // with Windows-1252 as the fallback given to ChooseTextCoding.
    std::string all;
    for (const auto& texts : Texts)
        for (const std::string& text : texts)
            all += text + '\n';
    return ChooseTextCoding(all, TTextCoding::Cp1252);
}

bool ParseCdText(const std::uint8_t* packs, std::size_t count, TCdTextResult& result)
{
    result = TCdTextResult();
    std::array<std::uint8_t, 36> info{};
    // The size information closing the whole answer supplies each block's pack count and language
    // code; without it nothing is parsed.
    if (count <= 3 || !SizeInfoAt(packs, count, info))
        return false;
    for (std::size_t block = 0, first = 0; block < result.Blocks.size(); ++block) {
        TCdTextBlock& b = result.Blocks[block];
        // Byte 20 + block holds one less than the block's pack count, and blocks sit back to back,
        // so first advances by each count. Bytes 20 and 21 of 0x2F and 0x1F give a 48-pack block
        // at 0 and a 32-pack block at 48.
        const std::size_t packsInBlock = info[20 + block] + 1u;
        if (first + packsInBlock > count || !ParseBlock(packs, first, packsInBlock, b)) {
            b = TCdTextBlock();
            break;
        }
        b.LanguageCode = info[28 + block];
        ++result.BlockCount;
        first += packsInBlock;
    }
    // Every block takes the character code of the size information at the very end.
    for (TCdTextBlock& b : result.Blocks)
        b.CharacterCode = info[0];
    return true;
}

} // namespace vantrel
