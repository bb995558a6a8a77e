// The vantrel program's exit before any window: a disc image that cannot be opened ends
// the program with code 2 and one line naming the file. Built with a sanitizer, any report
// of the start-up thread (a use of the application after it is gone, a race, a leak) would
// change both the code and the output.
#include <gtest/gtest.h>

#include <string>

#include "CliRun.h"
#include "common/TempDir.h"

namespace vantrel {
namespace {

TEST(VantrelProgramExit, AnImageThatCannotBeOpenedEndsWithCodeTwoAndOneLineNamingIt)
{
    testing::TempDir dir;
    const std::string image = dir.File("nowhere/missing.cue");
    const std::string command = "env QT_QPA_PLATFORM=offscreen LANG=C VANTREL_SETTINGS_DIR='" + dir.File("conf") +
                                "' XDG_RUNTIME_DIR='" + dir.Path().string() + "' " + VANTREL_EXE + " --image '" +
                                image + "'";
    // Several times: the start-up thread is at a different point each time the exit comes.
    for (int run = 0; run < 5; ++run) {
        const testing::Outcome outcome = testing::Execute(command);
        EXPECT_EQ(outcome.status, 2) << outcome.out;
        ASSERT_FALSE(outcome.out.empty());
        EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << "one line: " << outcome.out;
        EXPECT_NE(outcome.out.find("missing.cue"), std::string::npos) << outcome.out;
        EXPECT_FALSE(std::filesystem::exists(dir.File("conf/vantrel.ini"))) << "nothing is written";
    }
}

} // namespace
} // namespace vantrel
