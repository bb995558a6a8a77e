/*
 * Tests the settings writer's text and its saving. Lines end in CRLF and each section header
 * follows an empty line. Values lose surrounding whitespace and control characters, and booleans
 * follow the chosen style. Charsets get names where known and colours a #RRGGBB form. Saving
 * replaces the file through a temporary one, keeps its permissions, follows links and leaves the
 * old file whole when a write fails; read-back goes through the reader.
 */
#include "support/KsFastIniWriter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/TempDir.h"
#include "support/KsFastIniReader.h"

namespace vantrel {
namespace {

TEST(KsFastIniWriter, WritesTheDialectWithCrLf)
{
    testing::TempDir dir;
    TKsFastIniWriter writer(dir.File("out.ini"));
    writer.WriteSection("Form");
    writer.WriteInteger("Left", -12);
    writer.WriteString("Name", "  abc  ");
    writer.WriteString("Tabs", "\t\x01x y\x1f ");
    writer.WriteBool("On", true);
    writer.WriteBool("Off", false);
    writer.SetBoolStyle(2); // ignored
    writer.WriteBool("Still", true);
    // Style 1 writes True and False as words.
    writer.SetBoolStyle(1);
    writer.WriteBool("Styled", true);
    writer.WriteBool("StyledOff", false);
    writer.WriteSection("Font");
    // 128 has a charset name; 42 has none and is written as its number.
    writer.WriteCharset("Charset", 128);
    writer.WriteCharset("Odd", 42);
    // 255 + 128*256 is 0x0080FF with red in the low byte, written as #FF8000 with red first.
    writer.WriteColor("Color", 255 + 128 * 256);
    // 0x80000008 comes out as #080000: the top byte is not written and the low byte 08 leads.
    writer.WriteColor("Sys", static_cast<std::int32_t>(0x80000008u));
    writer.WriteInteger("Big", INT64_MIN);
    ASSERT_TRUE(writer.Save());

    // The file opens with CRLF because each header follows an empty line. Name loses its spaces,
    // and Tabs loses the leading tab and \x01 and the trailing \x1f and space, while its inner
    // space stays.
    EXPECT_EQ(testing::TempDir::Read(dir.File("out.ini")),
              "\r\n[Form]\r\nLeft=-12\r\nName=abc\r\nTabs=x y\r\nOn=1\r\nOff=0\r\nStill=1\r\n"
              "Styled=True\r\nStyledOff=False\r\n"
              "\r\n[Font]\r\nCharset=SHIFTJIS_CHARSET\r\nOdd=42\r\nColor=#FF8000\r\nSys=#080000\r\n"
              "Big=-9223372036854775808\r\n");
    ASSERT_EQ(writer.SectionCount(), 2u);
    EXPECT_EQ(writer.Sections()[0].name, "Form");
    EXPECT_EQ(writer.Sections()[0].headerLine, 1u);
    EXPECT_EQ(writer.Sections()[1].headerLine, 11u);
    EXPECT_EQ(writer.CurrentSection(), "Font");
}

TEST(KsFastIniWriter, WhatItWritesReadsBack)
{
    testing::TempDir dir;
    TKsFastIniWriter writer(dir.File("round.ini"));
    writer.SetBoolStyle(1);
    writer.WriteSection("S");
    writer.WriteInteger("i", INT64_MAX);
    writer.WriteBool("b", true);
    // The float is written as text and parsed back by ReadFloat.
    writer.WriteString("f", "0.125");
    writer.WriteCharset("c", 204);
    writer.WriteColor("col", 0x123456);
    // '=', ';' and brackets inside a value read back unchanged.
    writer.WriteString("s", "a=b; [c]");
    ASSERT_TRUE(writer.Save());

    TKsFastIniReader reader(dir.File("round.ini"));
    ASSERT_TRUE(reader.OpenSection("S"));
    EXPECT_EQ(reader.ReadInteger("i", 0), INT64_MAX);
    EXPECT_TRUE(reader.ReadBool("b", false));
    EXPECT_EQ(reader.ReadFloat("f", 0), 0.125);
    EXPECT_EQ(reader.ReadCharset("c", 0), 204);
    EXPECT_EQ(reader.ReadColor("col", 0), 0x123456);
    EXPECT_EQ(reader.ReadString("s", ""), "a=b; [c]");
}

TEST(KsFastIniWriter, AValueWithLineBreaksStaysOnItsLineAndInjectsNothing)
{
    testing::TempDir dir;
    TKsFastIniWriter writer(dir.File("inject.ini"));
    writer.WriteSection("Lyrics");
    // The length of 42 keeps the embedded NUL and "tail", which a C string would cut off.
    writer.WriteString("LyricsDir", std::string("/music\r\n[Form]\nMultiInstance=True\rX=1\0tail", 42));
    writer.WriteString("After", "kept");
    writer.WriteSection("Form");
    writer.WriteBool("MultiInstance", false);
    ASSERT_TRUE(writer.Save());

    TKsFastIniReader reader(dir.File("inject.ini"));
    ASSERT_TRUE(reader.OpenSection("Lyrics"));
    // Each CR, LF and NUL becomes a space ("\r\n" gives two), so the value stays on one line and X
    // never becomes a key.
    EXPECT_EQ(reader.ReadString("LyricsDir", ""), "/music  [Form] MultiInstance=True X=1 tail");
    EXPECT_EQ(reader.ReadString("X", "absent"), "absent");
    EXPECT_EQ(reader.ReadString("After", ""), "kept");
    ASSERT_TRUE(reader.OpenSection("Form"));
    EXPECT_FALSE(reader.ReadBool("MultiInstance", true));
    EXPECT_FALSE(reader.OpenSection("Form")) << "the value must not have made a second [Form]";
}

TEST(KsFastIniWriter, SaveFailsWithoutAUsableName)
{
    testing::TempDir dir;
    TKsFastIniWriter unnamed("");
    unnamed.WriteSection("S");
    EXPECT_FALSE(unnamed.Save());
    // Save does not create the missing folder.
    TKsFastIniWriter nowhere(dir.File("missing/folder.ini"));
    nowhere.WriteSection("S");
    EXPECT_FALSE(nowhere.Save());
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(KsFastIniWriter, SaveReplacesTheFileKeepingItsPermissions)
{
    testing::TempDir dir;
    // The old contents are longer than the new ones, so a file rewritten in place could keep
    // trailing old bytes.
    const std::string file = dir.Write("keep.ini", "old contents that are longer than the new ones\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    TKsFastIniWriter writer(file);
    writer.WriteSection("N");
    ASSERT_TRUE(writer.Save());
    EXPECT_EQ(testing::TempDir::Read(file), "\r\n[N]\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
}

TEST(KsFastIniWriter, SaveThroughALinkReplacesItsTarget)
{
    testing::TempDir dir;
    const std::string target = dir.Write("real.ini", "old\r\n");
    const std::string link = dir.File("link.ini");
    std::filesystem::create_symlink(target, link);
    TKsFastIniWriter writer(link);
    writer.WriteSection("L");
    ASSERT_TRUE(writer.Save());
    // The link is still a link and its target holds the new text.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testing::TempDir::Read(target), "\r\n[L]\r\n");
}

// A full disk during a save, simulated with a file-size limit: the write fails, the
// save says so, and the old file is whole.
TEST(KsFastIniWriter, FailedWriteLeavesTheOldFileWhole)
{
    testing::TempDir dir;
    const std::string old = "\r\n[Old]\r\nKeep=1\r\n";
    const std::string file = dir.Write("full.ini", old);
    TKsFastIniWriter writer(file);
    writer.WriteSection("New");
    // The 64 KiB value exceeds the 4096-byte limit set below, so writing it fails.
    writer.WriteString("Big", std::string(64 * 1024, 'x'));

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; with it ignored,
    // the write returns an error instead.
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised back afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the signal are restored before any check, so a failing check cannot leave them
    // set for later tests.
    const bool saved_ok = writer.Save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(testing::TempDir::Read(file), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
}

} // namespace
} // namespace vantrel
