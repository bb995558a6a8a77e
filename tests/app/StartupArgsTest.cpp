#include "app/StartupArgs.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(StartupArgs, TrackFiles)
{
    const struct {
        const char* path;
        const char* drive;
        int track;
    } cases[] = {{"D:\\Track05.cda", "D:", 5}, {"E:\\Track12.cda", "E:", 12}, {"E:\\foo.cda", "E:", -1},
                 {"V:/Track01.cda", "V:", 1},  {"E:\\Trackxx.cda", "E:", -1}, {"E:Track07.cda", "E:", 7}};
    for (const auto& c : cases) {
        const auto ref = ParseTrackFile(c.path);
        EXPECT_EQ(ref.drive, c.drive) << c.path;
        EXPECT_EQ(ref.track, c.track) << c.path;
    }
}

TEST(StartupArgs, OptionsAndTheOneParameter)
{
    auto a = ParseStartupArgs({"--image", "/d/demo.cue", "--drive-option", "jitter=5", "D:\\Track02.cda"});
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.image, "/d/demo.cue");
    EXPECT_EQ(a.driveOption, "jitter=5");
    EXPECT_EQ(a.trackFile, "D:\\Track02.cda");
    EXPECT_TRUE(ParseStartupArgs({"--help"}).help);
    EXPECT_TRUE(ParseStartupArgs({"--version"}).version);
    EXPECT_NE(ParseStartupArgs({"--image"}).error, "");
    EXPECT_NE(ParseStartupArgs({"--bogus"}).error, "");
    EXPECT_NE(ParseStartupArgs({"a.cda", "b.cda"}).error, "");
}

} // namespace
} // namespace vantrel
