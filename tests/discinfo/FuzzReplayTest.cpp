// Runs the disc-database and CD-Text fuzz entries over their seeds and seeded mutations
// of them, so the ordinary test run checks what the fuzzers check.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/FuzzReplay.h"

int DiscsTxtFuzzOne(const std::uint8_t* data, std::size_t size);
int WinampFuzzOne(const std::uint8_t* data, std::size_t size);
int CdTextFuzzOne(const std::uint8_t* data, std::size_t size);

namespace {

void Replay(const char* folder, vantrel::testing::FuzzEntry entry, const std::string& alphabet)
{
    vantrel::testing::ReplaySeedsAndMutations(folder, entry, alphabet, 26, true);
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
