// Runs a fuzz entry over every seed file of a folder and over seeded mutations of each, so
// the ordinary test run checks what the fuzzer checks. Each mutation makes one to six edits:
// a byte replaced, inserted or (with erase) removed, drawn from alphabet (any byte when
// the alphabet is empty). The same random seed gives the same mutations every run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/TempDir.h"

namespace vantrel::testing {

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

inline void ReplaySeedsAndMutations(const char* folder, FuzzEntry entry, const std::string& alphabet,
                                    std::mt19937::result_type randomSeed, bool erase)
{
    std::vector<std::string> seeds;
    for (const auto& file : std::filesystem::directory_iterator(folder))
        seeds.push_back(TempDir::Read(file.path().string()));
    ASSERT_FALSE(seeds.empty());
    std::mt19937 random(randomSeed);
    for (const std::string& seed : seeds) {
        ASSERT_EQ(entry(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()), 0);
        for (int i = 0; i < 400; ++i) {
            std::string mutated = seed;
            for (int e = 0, edits = 1 + static_cast<int>(random() % 6); e < edits; ++e) {
                const std::size_t at = mutated.empty() ? 0 : random() % mutated.size();
                const char c = alphabet.empty() ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
                if (erase && random() % 3 == 0 && at < mutated.size())
                    mutated.erase(at, 1);
                else if (random() % 2 && at < mutated.size())
                    mutated[at] = c;
                else
                    mutated.insert(mutated.begin() + static_cast<long>(at), c);
            }
            ASSERT_EQ(entry(reinterpret_cast<const std::uint8_t*>(mutated.data()), mutated.size()), 0);
        }
    }
}

} // namespace vantrel::testing
