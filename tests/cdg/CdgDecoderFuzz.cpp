// Fuzz entry for the CD+G decoder: arbitrary packs (after one byte of drawing options) must
// keep the rules of CdgDecoderRules.h. A broken rule is printed and traps, so libFuzzer
// keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "CdgDecoderRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const std::string broken = vantrel::testing::BrokenCdgDecoderRule(data, size); !broken.empty()) {
        std::fprintf(stderr, "broken rule: %s\n", broken.c_str());
        __builtin_trap();
    }
    return 0;
}
