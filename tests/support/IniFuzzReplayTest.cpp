// Checks the settings-file fuzz target's rules over its seed files and over inputs derived
// from them, so the ordinary test run checks what the fuzzer does; a broken rule fails the
// test with the rule and the input.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "IniRules.h"
#include "common/TempDir.h"

namespace {

using vantrel::testing::BrokenIniRule;

TEST(IniFuzzReplay, SeedsAndTheirMutationsKeepEveryRule)
{
    std::vector<std::string> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(INI_FUZZ_SEEDS))
        seeds.push_back(vantrel::testing::TempDir::Read(entry.path().string()));
    ASSERT_GE(seeds.size(), 3u);

    std::mt19937 random(20261211);
    static const char kAlphabet[] = "[]=\r\n\0 ;#abcAB01\xff";
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    for (const std::string& seed : seeds) {
        EXPECT_EQ(BrokenIniRule(seed), "") << "seed: " << ::testing::PrintToString(seed);
        for (int i = 0; i < 300; ++i) {
            std::string mutated = seed;
            const int edits = 1 + static_cast<int>(random() % 8);
            for (int e = 0; e < edits; ++e) {
                const char c = alphabet[random() % alphabet.size()];
                const std::size_t at = mutated.empty() ? 0 : random() % (mutated.size() + 1);
                switch (random() % 3) {
                case 0:
                    mutated.insert(mutated.begin() + static_cast<long>(at), c);
                    break;
                case 1:
                    if (at < mutated.size())
                        mutated[at] = c;
                    break;
                default:
                    if (at < mutated.size())
                        mutated.erase(at, 1 + random() % 4);
                    break;
                }
            }
            EXPECT_EQ(BrokenIniRule(mutated), "") << "input: " << ::testing::PrintToString(mutated);
        }
    }
}

} // namespace
