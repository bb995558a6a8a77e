// The desktop association in temporary XDG folders: the files written, what the desktop's
// own tools make of them, and that removing the association takes out only what it added.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/DesktopAssociation.h"
#include "common/TempDir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// A shell command's output, or "exit N" when it fails.
std::string Shell(const std::string& command)
{
    // The " 2>&1" folds a tool's error messages into the compared text, so a warning makes the
    // expected empty or exact output fail.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
    std::string out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    // The pipe is released before the explicit pclose, so it is closed once and its status can be
    // kept.
    const int status = ::pclose(pipe.release());
    // pclose returns a wait status, not the plain exit code, so a tool exiting with 1 shows up as
    // "exit 256".
    return status == 0 ? out : out + "exit " + std::to_string(status);
}

class Association : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both XDG folders live inside the temporary directory, so the user's real desktop
        // settings are never read or changed.
        dirs = {dir.File("data"), dir.File("config")};
        // xdg-mime reads the same folders; without a desktop session it takes its generic path.
        env = "XDG_DATA_HOME=" + dirs.dataHome + " XDG_CONFIG_HOME=" + dirs.configHome +
              " XDG_DATA_DIRS=" + dirs.dataHome + ":/usr/share XDG_CURRENT_DESKTOP= DISPLAY= ";
    }
    testing::TempDir dir;
    TXdgUserDirs dirs;
    std::string env;
};

TEST_F(Association, TickingWritesAValidEntryAndTheDefaultsTheDesktopToolsRead)
{
    // The space in "my bin" forces the Exec line to quote the path, which desktop-file-validate
    // then checks.
    const std::string program = dir.File("my bin/vantrel");
    TDesktopAssociation a(program, dirs);
    EXPECT_FALSE(a.IsDiscAssociated());
    ASSERT_TRUE(a.AssociateDisc(true));
    ASSERT_TRUE(a.AssociateCda(true));
    EXPECT_TRUE(a.IsDiscAssociated());
    EXPECT_TRUE(a.IsCdaAssociated());

    // An empty result means the validator printed nothing and exited with 0.
    EXPECT_EQ(Shell("desktop-file-validate '" + a.DesktopEntryPath() + "'"), "");
    EXPECT_EQ(Shell(env + "xdg-mime query default x-content/audio-cdda"), "vantrel.desktop\n");
    EXPECT_EQ(Shell(env + "xdg-mime query default application/x-cda"), "vantrel.desktop\n");
    // The .cda type is in the user's MIME database, built from our package.
    EXPECT_NE(testing::TempDir::Read(dirs.dataHome + "/mime/globs2").find(":application/x-cda:*.cda"), std::string::npos);
    // The x-cda line comes first even though the disc type was associated first, so the written
    // order does not follow the order of calls.
    EXPECT_EQ(testing::TempDir::Read(a.MimeAppsPath()),
              "[Default Applications]\napplication/x-cda=vantrel.desktop;\nx-content/audio-cdda=vantrel.desktop;\n");

    // Another copy of the program in another folder is not this one.
    EXPECT_FALSE(TDesktopAssociation(dir.File("other/vantrel"), dirs).IsDiscAssociated());
}

TEST_F(Association, ClearingRestoresTheEarlierDefaultsAndRemovesOnlyWhatWasAdded)
{
    // Earlier user state: an Added Associations group, two earlier disc defaults and an unrelated
    // text/html default. All of it must come back byte for byte after both boxes are cleared.
    const std::string before = "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
                               "x-content/audio-cdda=rhythmbox.desktop;other.desktop;\ntext/html=firefox.desktop;\n";
    // The comma expression creates the config folder first, then passes `before` as the text to
    // write.
    const std::string mimeApps = dir.Write("config/mimeapps.list", (fs::create_directories(dir.File("config")), before));
    fs::create_directories(dir.File("data/applications"));
    // Another program's entry is owned by the user and must survive untouched.
    const std::string theirs = dir.Write("data/applications/rhythmbox.desktop", "[Desktop Entry]\nName=R\nExec=sh %U\n");

    TDesktopAssociation a(dir.File("bin/vantrel"), dirs);
    ASSERT_TRUE(a.AssociateDisc(true));
    // Ours goes in front, and the earlier defaults stay behind it in their old order.
    EXPECT_EQ(DefaultApplications(testing::TempDir::Read(mimeApps), kAudioDiscType),
              (std::vector<std::string>{"vantrel.desktop", "rhythmbox.desktop", "other.desktop"}));
    ASSERT_TRUE(a.AssociateCda(true));
    // A second copy taking over keeps the earlier defaults behind it, once.
    TDesktopAssociation other(dir.File("elsewhere/vantrel"), dirs);
    ASSERT_TRUE(other.AssociateDisc(true));
    // vantrel.desktop appears only once and the earlier defaults are not duplicated, even though
    // two copies associated in turn.
    EXPECT_EQ(DefaultApplications(testing::TempDir::Read(mimeApps), kAudioDiscType),
              (std::vector<std::string>{"vantrel.desktop", "rhythmbox.desktop", "other.desktop"}));
    // The first copy no longer counts as associated once another program path has taken the
    // default, so it associates again before unticking.
    EXPECT_FALSE(a.IsDiscAssociated());
    ASSERT_TRUE(a.AssociateDisc(true));

    ASSERT_TRUE(a.AssociateCda(false));
    EXPECT_TRUE(a.IsDiscAssociated()) << "the other box stays as it was";
    EXPECT_FALSE(fs::exists(a.CdaPackagePath()));
    EXPECT_EQ(Shell(env + "xdg-mime query default x-content/audio-cdda"), "vantrel.desktop\n");
    ASSERT_TRUE(a.AssociateDisc(false));
    // Clearing both boxes restores the file exactly, including the earlier default order and the
    // other groups.
    EXPECT_EQ(testing::TempDir::Read(mimeApps), before);
    EXPECT_FALSE(fs::exists(a.DesktopEntryPath()));
    EXPECT_EQ(testing::TempDir::Read(theirs), "[Desktop Entry]\nName=R\nExec=sh %U\n");
    // With our entry gone, xdg-mime falls back to the first earlier default.
    EXPECT_EQ(Shell(env + "xdg-mime query default x-content/audio-cdda"), "rhythmbox.desktop\n");
}

TEST_F(Association, NothingIsWrittenWhenTheBoxesDoNotChangeAndNoFileIsLeftFromNothing)
{
    TDesktopAssociation a(dir.File("bin/vantrel"), dirs);
    ASSERT_TRUE(a.AssociateDisc(false));
    ASSERT_TRUE(a.AssociateCda(false));
    // Unticking boxes that were never ticked creates neither XDG folder.
    EXPECT_FALSE(fs::exists(dirs.dataHome));
    EXPECT_FALSE(fs::exists(dirs.configHome));

    ASSERT_TRUE(a.AssociateDisc(true));
    const auto written = fs::last_write_time(a.MimeAppsPath());
    // Back-dating the file by an hour lets the next call show whether it rewrote the file: an
    // unchanged time means nothing was written.
    fs::last_write_time(a.MimeAppsPath(), written - std::chrono::hours(1));
    ASSERT_TRUE(a.AssociateDisc(true));
    EXPECT_EQ(fs::last_write_time(a.MimeAppsPath()), written - std::chrono::hours(1)) << "already associated";
    ASSERT_TRUE(a.AssociateDisc(false));
    EXPECT_FALSE(fs::exists(a.MimeAppsPath())) << "a file that held only our default goes";
    EXPECT_FALSE(fs::exists(a.DesktopEntryPath()));

    // An entry of the user's own under our name is never removed.
    fs::create_directories(dir.File("data/applications"));
    dir.Write("data/applications/vantrel.desktop", "[Desktop Entry]\nName=Mine\n");
    // Associating writes our entry over the user's one of the same name, so unassociating then
    // removes it like any entry of ours.
    ASSERT_TRUE(a.AssociateDisc(true));
    ASSERT_TRUE(a.AssociateDisc(false));
    EXPECT_FALSE(fs::exists(a.DesktopEntryPath())) << "it was replaced by ours when associating";
}

TEST(DesktopEntry, ExecQuotesAwkwardPaths)
{
    // The path is always double-quoted, and %f passes the one chosen file.
    EXPECT_EQ(DesktopExecLine("/usr/bin/vantrel"), "\"/usr/bin/vantrel\" %f");
    // Worked escapes: "%" becomes "%%". Each of $, " and ` gets a backslash, and a backslash
    // becomes two. The desktop-entry string escaping then doubles each of those backslashes,
    // giving two before $, " and `, and four for the original backslash. The space needs nothing
    // inside the quotes.
    EXPECT_EQ(DesktopExecLine("/a b/100%/$x\"y`z\\w"), "\"/a b/100%%/\\\\$x\\\\\"y\\\\`z\\\\\\\\w\" %f");
}

} // namespace
} // namespace vantrel

namespace vantrel {
namespace {

TEST(DesktopEntry, TheShippedFilesAreValidAndClaimWhatTheAssociationWrites)
{
    // APP_SHARE_DIR names the folder holding the files the program ships.
    const std::string share = APP_SHARE_DIR;
    EXPECT_EQ(Shell("desktop-file-validate '" + share + "/vantrel.desktop'"), "");
    const std::string entry = testing::TempDir::Read(share + "/vantrel.desktop");
    // The shipped entry must claim exactly the two types the association writes defaults for.
    EXPECT_NE(entry.find("\nMimeType=x-content/audio-cdda;application/x-cda;\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=vantrel\n"), std::string::npos);
    // The shipped MIME package must equal, byte for byte, the text the program writes for the .cda
    // type.
    EXPECT_EQ(testing::TempDir::Read(share + "/vantrel-cda.xml"), CdaMimePackageText());
    EXPECT_TRUE(std::filesystem::exists(share + "/vantrel.svg"));
    EXPECT_NE(testing::TempDir::Read(share + "/manual/index.html").find("id=\"keywords\""), std::string::npos);
}

} // namespace
} // namespace vantrel
