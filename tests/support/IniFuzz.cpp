// Fuzz entry for the settings-file classes: besides surviving any bytes, every input must
// keep the rules of IniRules.h. A broken rule is printed and traps, so libFuzzer keeps the
// input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "IniRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const std::string broken = vantrel::testing::BrokenIniRule(text); !broken.empty()) {
        std::fprintf(stderr, "broken rule: %s\n", broken.c_str());
        __builtin_trap();
    }
    return 0;
}
