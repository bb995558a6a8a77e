// What the CD+G decoder must keep for any packs whatever, checked by its fuzz target and by
// the replay test: nothing outside its buffers is touched (the sanitizers see that), every
// index stays a colour of 16, the offsets stay in range, the saved bitmaps are whole, and
// neither the picture nor the canvas depends on how the packs were split into decode calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::testing {

// data: one byte of options (bit 0 draw stretched, bit 1 easy scroll, bit 2 keep a log (and
// with bits 3 to 5 save the bitmap files), bits 3..7 the size of the stretched canvas) and then packs of 24
// bytes (a shorter rest, and packs past the 32nd, are ignored). Returns "" or the rule that
// broke.
std::string BrokenCdgDecoderRule(const std::uint8_t* data, std::size_t size);

} // namespace vantrel::testing
