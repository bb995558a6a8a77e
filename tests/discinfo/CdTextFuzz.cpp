// Fuzz entry for the CD-Text parser: any packs give at most 8 blocks with texts within
// their limits, never a crash or a read outside the packs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "discinfo/CdText.h"

int CdTextFuzzOne(const std::uint8_t* data, std::size_t size)
{
    // The packs in a buffer of their own size, so that any read past them is caught.
    const std::vector<std::uint8_t> packs(data, data + size);
    vantrel::TCdTextResult result;
    const bool ok = vantrel::ParseCdText(packs.data(), packs.size() / vantrel::kCdTextPackSize, result);
    if (result.BlockCount < 0 || result.BlockCount > 8 || (!ok && result.BlockCount != 0))
        __builtin_trap();
    for (const vantrel::TCdTextBlock& block : result.Blocks)
        for (const auto& table : block.Texts)
            for (const auto& text : table)
                if (text.size() > 167)
                    __builtin_trap();
    return 0;
}

#ifdef VANTREL_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return CdTextFuzzOne(data, size);
}
#endif
