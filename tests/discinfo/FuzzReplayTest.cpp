// Runs the disc-database and CD-Text fuzz entries over their seeds and seeded mutations
// of them, so the ordinary test run checks what the fuzzers check.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/TempDir.h"

int DiscsTxtFuzzOne(const std::uint8_t* data, std::size_t size);
int WinampFuzzOne(const std::uint8_t* data, std::size_t size);
int CdTextFuzzOne(const std::uint8_t* data, std::size_t size);

namespace {

void Replay(const char* folder, int (*entry)(const std::uint8_t*, std::size_t), const std::string& alphabet)
{
    std::vector<std::string> seeds;
    for (const auto& file : std::filesystem::directory_iterator(folder))
        seeds.push_back(vantrel::testing::TempDir::Read(file.path().string()));
    ASSERT_FALSE(seeds.empty());
    std::mt19937 random(26);
    for (const std::string& seed : seeds) {
        ASSERT_EQ(entry(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()), 0);
        for (int i = 0; i < 400; ++i) {
            std::string mutated = seed;
            for (int e = 0, edits = 1 + static_cast<int>(random() % 6); e < edits; ++e) {
                const std::size_t at = mutated.empty() ? 0 : random() % mutated.size();
                const char c = alphabet.empty() ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
                if (random() % 3 == 0 && at < mutated.size())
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

TEST(DiscInfoFuzzReplay, DiscsTxtSeedsAndMutations)
{
    static const char kAlphabet[] = "\r\n=[]CDDBID:0A1B2C3x\t \x82\0";
    Replay(DISCS_FUZZ_SEEDS, DiscsTxtFuzzOne, std::string(kAlphabet, sizeof kAlphabet - 1));
}

TEST(DiscInfoFuzzReplay, WinampDatabaseSeedsAndMutations)
{
    Replay(CDB_FUZZ_SEEDS, WinampFuzzOne, "");
}

TEST(DiscInfoFuzzReplay, CdTextSeedsAndMutations)
{
    static const char kAlphabet[] = "\x80\x81\x85\x87\x8E\x8F\x00\x01\x02\x03\x09\xFF\x10\x90";
    Replay(CDTEXT_FUZZ_SEEDS, CdTextFuzzOne, std::string(kAlphabet, sizeof kAlphabet - 1));
}

} // namespace
