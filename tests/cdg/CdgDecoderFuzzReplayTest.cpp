// Checks the CD+G decoder fuzz target's rules over its seed files and over inputs derived
// from them (symbols changed, packs dropped, doubled or cut short), so the ordinary test run
// checks what the fuzzer does; a broken rule fails with the rule and the input's origin.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CdgDecoderRules.h"
#include "common/TempDir.h"

namespace {

using vantrel::testing::BrokenCdgDecoderRule;

std::string Broken(const std::string& input)
{
    return BrokenCdgDecoderRule(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(CdgDecoderFuzzReplay, SeedsAndTheirMutationsKeepEveryRule)
{
    std::vector<std::pair<std::string, std::string>> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(CDG_FUZZ_SEEDS))
        seeds.emplace_back(entry.path().filename().string(), vantrel::testing::TempDir::Read(entry.path().string()));
    ASSERT_GE(seeds.size(), 3u);

    std::mt19937 random(20261212);
    for (const auto& [name, seed] : seeds) {
        ASSERT_EQ(Broken(seed), "") << name;
        for (int i = 0; i < 60; ++i) {
            std::string mutated = seed;
            for (int e = 1 + static_cast<int>(random() % 12); e > 0 && !mutated.empty(); --e) {
                const std::size_t at = random() % mutated.size();
                switch (random() % 4) {
                case 0: // any byte, bits 7..6 included
                    mutated[at] = static_cast<char>(random());
                    break;
                case 1: // a graphics command with any instruction
                    mutated[at] = 9;
                    if (at + 1 < mutated.size())
                        mutated[at + 1] = static_cast<char>(random() % 64);
                    break;
                case 2: // a pack doubled
                    mutated.insert(at, mutated.substr(at, 24));
                    break;
                default: // cut short
                    mutated.erase(at, 1 + random() % 30);
                    break;
                }
            }
            ASSERT_EQ(Broken(mutated), "") << name << ", mutation " << i;
        }
    }
}

} // namespace
