/*
 * Checks how startup input is read and where the program keeps its files. ParseTrackFile splits a
 * .cda path into a drive and a track number. ParseStartupArgs turns the argument list into the
 * image, drive option, track file, help and version fields, or into an error text. ResolveAppPaths
 * derives the shared-files folder, the settings folder and the main ini path from the executable's
 * location and the environment. The AppPaths test builds an installed layout and a portable layout
 * in a temporary folder, changes two environment variables, and puts them back at its end.
 */
#include "app/StartupArgs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/AppPaths.h"
#include "common/TempDir.h"

namespace vantrel {
namespace {

TEST(StartupArgs, TrackFiles)
{
    // Each case gives the path, the drive it should yield and the track number, with -1 where the
    // name is not Track followed by digits. Back slashes, forward slashes and a path with no slash
    // after the colon all give the two-character drive.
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
    // An option that takes a value uses the next argument, and the one argument that is not an
    // option becomes the track file.
    auto a = ParseStartupArgs({"--image", "/d/demo.cue", "--drive-option", "jitter=5", "D:\\Track02.cda"});
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.image, "/d/demo.cue");
    EXPECT_EQ(a.driveOption, "jitter=5");
    EXPECT_EQ(a.trackFile, "D:\\Track02.cda");
    EXPECT_TRUE(ParseStartupArgs({"--help"}).help);
    EXPECT_TRUE(ParseStartupArgs({"--version"}).version);
    // These are errors: --image with nothing after it, an unknown option, and a second plain
    // argument, since only one is taken.
    EXPECT_NE(ParseStartupArgs({"--image"}).error, "");
    EXPECT_NE(ParseStartupArgs({"--bogus"}).error, "");
    EXPECT_NE(ParseStartupArgs({"a.cda", "b.cda"}).error, "");
}

// Where the settings go: beside a copy that carries its files and may write there; in the
// user's folder for a program installed into the system's folders, even where it could
// write beside itself (root writing into /usr/bin); wherever VANTREL_SETTINGS_DIR says.
TEST(AppPaths, SettingsBesideAPortableCopyAndInTheUsersFolderWhenInstalled)
{
    testing::TempDir dir;
    const std::string root = dir.Path().string();
    std::filesystem::create_directories(root + "/usr/bin");
    std::filesystem::create_directories(root + "/usr/share/vantrel");
    std::filesystem::create_directories(root + "/portable");
    dir.Write("usr/share/vantrel/English.elf", "");
    dir.Write("portable/English.elf", "");
    // The old values are copied into strings because a later setenv may invalidate the pointer
    // that getenv returned. The pointers then serve only as flags of whether a value was set.
    const char* const oldSettings = std::getenv("VANTREL_SETTINGS_DIR");
    const std::string keptSettings = oldSettings ? oldSettings : "";
    const char* const oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string keptConfig = oldConfig ? oldConfig : "";
    ::unsetenv("VANTREL_SETTINGS_DIR");
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);

    // When installed, the shared files are found under ../share/vantrel and the settings under
    // XDG_CONFIG_HOME, and nothing is written beside the executable.
    const TAppPaths installed = ResolveAppPaths(root + "/usr/bin/vantrel");
    EXPECT_EQ(installed.shareDir, root + "/usr/share/vantrel");
    EXPECT_EQ(installed.settingsDir, root + "/config/vantrel");
    EXPECT_EQ(installed.mainIni, root + "/config/vantrel/vantrel.ini");
    EXPECT_FALSE(std::filesystem::exists(root + "/usr/bin/vantrel.ini"));
    const TAppPaths portable = ResolveAppPaths(root + "/portable/vantrel");
    EXPECT_EQ(portable.shareDir, root + "/portable");
    EXPECT_EQ(portable.settingsDir, root + "/portable");
    ::setenv("VANTREL_SETTINGS_DIR", (root + "/chosen").c_str(), 1);
    EXPECT_EQ(ResolveAppPaths(root + "/usr/bin/vantrel").settingsDir, root + "/chosen");

    // The environment is restored so that later tests in the same process see it as before.
    if (oldSettings)
        ::setenv("VANTREL_SETTINGS_DIR", keptSettings.c_str(), 1);
    else
        ::unsetenv("VANTREL_SETTINGS_DIR");
    if (oldConfig)
        ::setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace vantrel
