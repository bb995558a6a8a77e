/*
 * Tests the two name builders. SafeRelativePath turns a title into a relative path that cannot
 * climb out of its folder. MakeWavFileName joins a root, a folder and a title into a .wav path,
 * creates the folder, and numbers names that are already taken. CurrentFolder switches the
 * process's working folder for the one test that passes an empty root.
 */
#include "engine/WavFileName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/TempDir.h"

namespace vantrel {
namespace {

TEST(SafeRelativePath, NeverLeavesTheFolder)
{
    // Leading slashes and any "." or ".." segment are dropped rather than resolved, so
    // "a//b/./c/.." keeps c. A backslash becomes '-' like the other forbidden characters, so
    // "..\\..\\x" turns into a single name.
    const std::pair<const char*, const char*> cases[] = {
        {"Title", "Title"},
        {"a:b|c?", "a-b-c-"},
        {"../../x", "x"},
        {"/etc/passwd", "etc/passwd"},
        {"a//b/./c/..", "a/b/c"},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"a\\b", "a-b"},
        {"..\\..\\x", "..-..-x"},
        {"...", "..."},
        {"Live/Disc 1", "Live/Disc 1"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SafeRelativePath(text), expected) << text;
}

TEST(MakeWavFileName, NumbersTakenNamesUpToNinetyNine)
{
    testing::TempDir dir;
    const std::string root = dir.Path().string();
    const std::string first = MakeWavFileName(root, "Album", "Title");
    EXPECT_EQ(first, root + "/Album/Title.wav");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Album")) << "the folder is made";

    dir.Write("Album/Title.wav", "");
    dir.Write("Album/Title-01.wav", "");
    // With the bare name and -01 taken, the next free number is 02.
    EXPECT_EQ(MakeWavFileName(root, "Album", "Title"), root + "/Album/Title-02.wav");

    // Takes every numbered name from 02 to 99.
    for (int i = 2; i <= 99; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Album/Title-%.2d.wav", i);
        dir.Write(name, "");
    }
    EXPECT_EQ(MakeWavFileName(root, "Album", "Title"), root + "/Album/Title-99.wav")
        << "after 99 numbered names the last one is used";
}

// Makes a folder the current one for its lifetime, then goes back.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder()
    {
        // The error_code overload does not throw, so a failed restore cannot escape the
        // destructor.
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path previous_;
};

TEST(MakeWavFileName, TitlesWithSlashesMakeSubFoldersInsideTheRoot)
{
    testing::TempDir dir;
    const std::string root = dir.Path().string();
    // Both parts are made safe: the folder becomes empty, and the title becomes the sub-folder etc
    // with x inside it.
    EXPECT_EQ(MakeWavFileName(root, "../../..", "/etc/x"), root + "/etc/x.wav");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/etc"));
    EXPECT_EQ(MakeWavFileName(root, "", "t"), root + "/t.wav");

    // Without a root the current folder is the root.
    testing::TempDir current;
    const CurrentFolder inside(current.Path());
    EXPECT_EQ(MakeWavFileName("", "A", "t"), "./A/t.wav");
    EXPECT_TRUE(std::filesystem::is_directory(current.Path() / "A"));
}

} // namespace
} // namespace vantrel
