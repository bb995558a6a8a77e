/*
 * Checks the CD address helpers: packing minute, second and frame into a 32-bit word, converting
 * between addresses and absolute frame counts (75 frames a second, 60 seconds a minute), turning
 * frames into sector numbers, and reading BCD bytes. Input outside the range is expected to clamp,
 * not wrap.
 */
#include "drive/CdAddress.h"

#include <bit>
#include <cstring>
#include <limits>

#include "common/CdAddresses.h"
#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::Msf;

// The helpers are meant for constant tables too.
static_assert(AddressToFrames(MakeAddress(0, 2, 0)) == kLeadInFrames);
// Frame 150 (00:02:00) is sector 0, so sector numbers count from the end of the first two seconds.
static_assert(FramesToLba(150) == 0);

TEST(CdAddress, WordHoldsMinuteSecondFrameAboveTheReservedByte)
{
    // Byte 0 is the reserved byte and bytes 1 to 3 are minute, second and frame, so 1, 2, 3 packs
    // as 0x03020100.
    EXPECT_EQ(MakeAddress(1, 2, 3), 0x03020100u);
    const TCdAddress address = TCdAddress::FromWord(0x4A3B2C1Du);
    EXPECT_EQ(address.reserved, 0x1D);
    EXPECT_EQ(address.minute, 0x2C);
    EXPECT_EQ(address.second, 0x3B);
    EXPECT_EQ(address.frame, 0x4A);
    EXPECT_EQ(address.Word(), 0x4A3B2C1Du);
    // The word is the record's bytes read as a little-endian number, as drives deliver them.
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t memory = 0;
        std::memcpy(&memory, &address, sizeof memory);
        EXPECT_EQ(memory, address.Word());
    }
}

TEST(CdAddress, AddressToFramesCountsFromAbsoluteZero)
{
    // Frames are minute*4500 + second*75 + frame: 00:59:74 is 4425 + 74 = 4499, and the largest
    // address 255:59:74 is 1147500 + 4499 = 1151999.
    const std::pair<TCdAddress, std::int64_t> cases[] = {
        {Msf(0, 0, 0), 0},       {Msf(0, 2, 0), 150},         {Msf(0, 59, 74), 4499}, {Msf(3, 0, 0), 13500},
        {Msf(74, 0, 0), 333000}, {Msf(255, 59, 74), 1151999}, {Msf(1, 0, 1), 4501},
    };
    for (const auto& [address, frames] : cases) {
        EXPECT_EQ(AddressToFrames(address), frames) << frames;
        EXPECT_EQ(AddressToFrames(address.Word()), frames) << frames;
    }
}

TEST(CdAddress, FramesToAddressClampsToTheRangeAByteCanHold)
{
    // Negative counts clamp to 00:00:00, and counts past 1151999 clamp to 255:59:74.
    const std::pair<std::int64_t, TCdAddress> cases[] = {
        {0, Msf(0, 0, 0)},
        {150, Msf(0, 2, 0)},
        {4499, Msf(0, 59, 74)},
        {4500, Msf(1, 0, 0)},
        {13500, Msf(3, 0, 0)},
        {1151999, Msf(255, 59, 74)},
        {1152000, Msf(255, 59, 74)}, // minute 256 must not wrap to 0
        {std::numeric_limits<std::int64_t>::max(), Msf(255, 59, 74)},
        {-1, Msf(0, 0, 0)},
        {-4500, Msf(0, 0, 0)},
        {std::numeric_limits<std::int64_t>::min(), Msf(0, 0, 0)},
    };
    for (const auto& [frames, address] : cases) {
        EXPECT_EQ(FramesToCdAddress(frames), address) << frames;
        EXPECT_EQ(FramesToAddress(frames), address.Word()) << frames;
    }
}

TEST(CdAddress, FramesSurviveTheRoundTrip)
{
    // The listed counts fall on both sides of minute and second boundaries and of 405000
    // (90:00:00), and each must come back unchanged.
    for (const std::int64_t frames :
         {0, 1, 74, 75, 149, 150, 4499, 4500, 13350, 333000, 404999, 405000, 409498, 1151998, 1151999}) {
        EXPECT_EQ(AddressToFrames(FramesToAddress(frames)), frames);
        EXPECT_EQ(AddressToFrames(FramesToCdAddress(frames)), frames);
    }
}

TEST(CdAddress, LbaIsSectorNumberWithNegativeLeadInFromMinute90)
{
    // Below minute 90 the sector is frames - 150. From 405000 up to 409498 it is frames - 450150,
    // so 405000 gives -45150. Anything else, negative or from 409499 on, gives 0.
    const std::pair<std::int64_t, std::int32_t> cases[] = {
        {150, 0},
        {149, -1},
        {0, -150},
        {151, 1},
        {404999, 404849},
        {405000, -45150},
        {409498, -40652},
        {409499, 0},
        {1000000, 0},
        {-1, 0},
        {std::numeric_limits<std::int64_t>::min(), 0},
        {std::numeric_limits<std::int64_t>::max(), 0},
    };
    for (const auto& [frames, lba] : cases)
        EXPECT_EQ(FramesToLba(frames), lba) << frames;
}

TEST(CdAddress, BcdToBinWeighsTheHighNibbleByTen)
{
    // The high nibble is weighed by ten and the low nibble added, with no check for digits above
    // 9: 0x0A gives 10 and 0xFF gives 15*10 + 15 = 165.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0x00, 0}, {0x09, 9}, {0x10, 10}, {0x59, 59}, {0x74, 74}, {0x99, 99}, {0x0A, 10}, {0xFF, 165},
    };
    for (const auto& [bcd, bin] : cases)
        EXPECT_EQ(BcdToBin(bcd), bin) << int{bcd};
}

} // namespace
} // namespace vantrel
