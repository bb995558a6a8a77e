// A disc address written as minutes, seconds and frames, for the tests' tables.
#pragma once

#include <cstdint>

#include "drive/CdAddress.h"

namespace vantrel::testing {

constexpr TCdAddress Msf(int minute, int second, int frame = 0)
{
    return TCdAddress{0, static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(second),
                      static_cast<std::uint8_t>(frame)};
}

} // namespace vantrel::testing
