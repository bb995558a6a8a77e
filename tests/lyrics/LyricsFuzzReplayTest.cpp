// Runs the lyrics fuzz entry over its seeds and seeded mutations of them, so the ordinary
// test run checks what the fuzzer checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/FuzzReplay.h"

int LyricsFuzzOne(const std::uint8_t* data, std::size_t size);

namespace {

TEST(LyricsFuzzReplay, SeedsAndMutations)
{
    static const char kAlphabet[] = "[]:@=0123459\r\n \t[TRACK 2]\x82\xA0\0";
    vantrel::testing::ReplaySeedsAndMutations(LYRICS_FUZZ_SEEDS, LyricsFuzzOne,
                                              std::string(kAlphabet, sizeof kAlphabet - 1), 27, true);
}

} // namespace
