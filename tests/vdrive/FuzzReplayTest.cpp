// Runs the image-reader fuzz entries over their seeds and seeded mutations of them, so
// the ordinary test run checks what the fuzzers check.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/FuzzReplay.h"

int CueFuzzOne(const std::uint8_t* data, std::size_t size);
int CcdFuzzOne(const std::uint8_t* data, std::size_t size);

namespace {

void Replay(const char* folder, vantrel::testing::FuzzEntry entry, const std::string& alphabet)
{
    vantrel::testing::ReplaySeedsAndMutations(folder, entry, alphabet, 77, false);
}

TEST(ImageFuzzReplay, CueSheetSeedsAndMutations)
{
    static const char kAlphabet[] = "\n \"0123456789:FILETRACKINDEXPREGAPREMSESSION0a.bin\0";
    Replay(CUE_FUZZ_SEEDS, CueFuzzOne, std::string(kAlphabet, sizeof kAlphabet - 1));
}

TEST(ImageFuzzReplay, CloneCdSeedsAndMutations)
{
    static const char kAlphabet[] = "\r\n=[]0123456789xa-PLBAPointSession\0";
    Replay(CCD_FUZZ_SEEDS, CcdFuzzOne, std::string(kAlphabet, sizeof kAlphabet - 1));
}

}  // namespace
