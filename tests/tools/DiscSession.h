// A command-line drive session over a disc made for the test: the image is generated into
// the test's folder and loaded into an emulated drive, whose listed drive the test plays.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "session/DriveSession.h"
#include "common/TempDir.h"
#include "vdrive/DiscMaker.h"

namespace vantrel::testing {

class DiscSession {
public:
    // Fails the test (and leaves drive null) when a step fails.
    void Load(const std::string& description)
    {
        vdrive::DiscPlan plan;
        std::string error;
        ASSERT_TRUE(vdrive::ParseDiscPlan(description, plan, error)) << error;
        ASSERT_TRUE(vdrive::MakeDisc(plan, dir.Path().string(), image, error)) << error;
        ASSERT_TRUE(session.Open(image, "", error)) << error;
        drive = session.FindDrive(session.ImageLetter(), error);
        ASSERT_NE(drive, nullptr) << error;
    }

    TempDir dir;
    std::string image;
    DriveSession session;
    const TKsCdRom* drive = nullptr;
};

// Checks that a recording of 16-bit stereo frames (left in the low half) holds, past its
// silence, exactly the counter audio of a disc's first track of this many sectors that
// starts at 00:02:00.
inline void ExpectTheFirstTrack(const std::vector<std::uint32_t>& recorded, std::int64_t sectors)
{
    std::vector<std::int64_t> heard;
    for (const std::uint32_t frame : recorded)
        if (frame != 0)
            heard.push_back(vdrive::CounterPosition(static_cast<std::int16_t>(frame & 0xFFFF),
                                                    static_cast<std::int16_t>(frame >> 16)));
    for (std::size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], 150 * 588 + static_cast<std::int64_t>(i)) << "sample " << i << " of " << heard.size();
    ASSERT_EQ(static_cast<std::int64_t>(heard.size()), sectors * 588);
}

}  // namespace vantrel::testing
