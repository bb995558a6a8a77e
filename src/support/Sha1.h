// SHA-1 (FIPS 180-4) of a run of bytes, for identifiers that are defined by it (the
// MusicBrainz disc id). Not for anything that must resist an attacker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel {

using TSha1Digest = std::array<std::uint8_t, 20>;

TSha1Digest Sha1(std::string_view bytes);

} // namespace vantrel
