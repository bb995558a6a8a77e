// The pack at a place in a run of CD+G packs laid end to end, for the CD+G tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cdg/CdgBuffer.h"
#include "vdrive/codec/CdgPack.h"

namespace vantrel::testing {

inline vdrive::CdgPack PackAt(const std::vector<std::uint8_t>& bytes, std::size_t p)
{
    vdrive::CdgPack pack;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(p * kCdgPackBytes), kCdgPackBytes, pack.begin());
    return pack;
}

} // namespace vantrel::testing
