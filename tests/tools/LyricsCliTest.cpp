// `vantrel-cli lyrics`: a per-disc file's track section or a per-track file, loaded as the
// window loads it, with play positions that go forward and back.
#include <gtest/gtest.h>

#include <string>

#include "CliRun.h"
#include "common/TempDir.h"

namespace vantrel {
namespace {

using testing::Execute;

// The front end's path, put before each command.
const std::string kCli = VANTREL_CLI;

TEST(LyricsCli, PrintsTheHighlightedLineForEachPositionInTurn)
{
    testing::TempDir dir;
    // A per-disc file whose sections are headed [TRACK n]; @ settings hold only for their own
    // section, one line has no stamp at all, and track 4's section is empty.
    const std::string disc = dir.Write("8A0B1C0D.lyr",
                                       "[TRACK 2]\r\n"
                                       "@title=Two\r\n"
                                       "@timetype=winamp\r\n"
                                       "@offset=-200\r\n"
                                       "[00:02]a\r\n"    // 2000 ms / 0.9953125 = 2009, - 200: 180
                                       "[00:06]b\r\n"    // 6028 - 200: 582
                                       "  [00:04]c\r\n"  // 4018 - 200: 381, out of order
                                       "plain\r\n"
                                       "[00:08:50]d\r\n" // 8540 - 200: 834
                                       "[TRACK 3]\r\n"
                                       "@timetype=winamp\r\n"
                                       "[00:02]x\r\n"    // 2000 / 2 + 100: 110
                                       "[00:01]y\r\n"    // 1000 / 2 + 100: 60
                                       "@timeratio=2\r\n"
                                       "[TRACK 4]\r\n");
    // A per-track file with LF line ends, @offset=50, and a line carrying two stamps.
    const std::string perTrack = dir.Write("8A0B1C0D_01.lrc", "@offset=50\n[00:01]one\n[00:01:01][00:02]two\n");
    struct Case {
        std::string arguments;
        std::string out;
    };
    // Each output line echoes one position, then the index of the highlighted line in file order
    // (-1 before any), then its text; positions go forward and back. In the per-track file only
    // the first stamp is read, so "[00:02]" stays in the text.
    const Case cases[] = {
        {disc + " --track 2 --at 0,180,181,400,600,900,500,100",
         "0 -1\n180 -1\n181 0 a\n400 0 a\n600 2 c\n900 4 d\n500 2 c\n100 -1\n"},
        {disc + " --track 3 --offset 100 --at 70,111,105,50", "70 -1\n111 1 y\n105 1 y\n50 -1\n"},
        // 1000 + 50 - 100 ms: 95; 1010 + 50 - 100 ms: 96.
        {perTrack + " --offset -100 --at 95,96,97,0", "95 -1\n96 0 one\n97 1 [00:02]two\n0 -1\n"},
    };
    for (const Case& c : cases) {
        const auto run = Execute(kCli + " lyrics " + c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments << "\n" << run.out;
        EXPECT_EQ(run.out, c.out) << c.arguments;
    }

    // Each failure prints exactly one line naming the problem and exits with status 1; --offset
    // must fit within -32768 to 32767 ms.
    const Case failures[] = {
        {disc + " --track 5 --at 1", "vantrel-cli lyrics: no [TRACK 5] in " + disc + "\n"},
        {dir.File("none.lrc") + " --at 1", "vantrel-cli lyrics: cannot read " + dir.File("none.lrc") + "\n"},
        {perTrack + " --at 1,x", "vantrel-cli lyrics: give --at P[,P...] (play positions in hundredths of a second)\n"},
        {perTrack + " --at 1 --offset 40000", "vantrel-cli lyrics: bad --offset 40000 (milliseconds, -32768 to 32767)\n"},
    };
    for (const Case& c : failures) {
        const auto run = Execute(kCli + " lyrics " + c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_EQ(run.out, c.out);
    }
}

} // namespace
} // namespace vantrel
