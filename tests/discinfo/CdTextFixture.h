// CD-Text packs for tests, built from a short description of each language block: the
// bytes of every text type and what the size information should announce.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantrel::testing {

// One language block as a test describes it: per pack type the bytes of all its strings.
struct Block {
    std::uint8_t charCode = 0, first = 1, last = 2, language = 0x09;
    std::map<std::uint8_t, std::string> texts;
    std::map<std::uint8_t, std::uint8_t> announced; // pack counts the size information names, when not the real ones
};

inline std::vector<std::uint8_t> Packs(const std::vector<Block>& blocks)
{
    std::vector<std::vector<std::uint8_t>> textPacks(blocks.size());
    std::vector<std::array<std::uint8_t, 16>> counts(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (const auto& [type, text] : blocks[b].texts) {
            std::string bytes = text;
            bytes.resize((bytes.size() + 11) / 12 * 12, '\0');
            for (std::size_t at = 0; at < bytes.size(); at += 12) {
                std::uint8_t pack[18] = {type, 0, 0, static_cast<std::uint8_t>(b << 4)};
                std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 12), pack + 4);
                textPacks[b].insert(textPacks[b].end(), pack, pack + 18);
                ++counts[b][type - 0x80];
            }
        }
    std::vector<std::uint8_t> out;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        out.insert(out.end(), textPacks[b].begin(), textPacks[b].end());
        std::uint8_t size[36] = {blocks[b].charCode, blocks[b].first, blocks[b].last};
        for (int t = 0; t < 16; ++t)
            size[4 + t] = blocks[b].announced.count(0x80 + t) ? blocks[b].announced.at(0x80 + t) : counts[b][t];
        size[4 + 15] = 3;
        for (std::size_t o = 0; o < blocks.size(); ++o) {
            size[20 + o] = static_cast<std::uint8_t>(textPacks[o].size() / 18 + 2);
            size[28 + o] = blocks[o].language;
        }
        for (std::uint8_t part = 0; part < 3; ++part) {
            std::uint8_t pack[18] = {0x8F, part, 0, static_cast<std::uint8_t>(b << 4)};
            std::copy(size + part * 12, size + part * 12 + 12, pack + 4);
            out.insert(out.end(), pack, pack + 18);
        }
    }
    return out;
}

} // namespace vantrel::testing
