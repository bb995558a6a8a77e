/*
 * Checks that Drive.ini is read into a player's per-drive settings and a separate extras table,
 * and written back from both. Each test first builds a one-track disc image, opens it in a session
 * and asks the player for that drive's index; the index selects both the player's settings and the
 * extras entry. A missing file yields defaults, and a section for the drive fills both stores. A
 * write keeps the sections of drives the player lacks but places them after the present drive, and
 * repeated writes give identical bytes.
 */
#include "app/DriveIni.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "session/DriveSession.h"
#include "session/Ripper.h"
#include "common/TempDir.h"
#include "engine/KsCdPlayer.h"
#include "vdrive/DiscMaker.h"

namespace vantrel {
namespace {

class DriveIniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vdrive::DiscPlan plan;
        std::string error, image;
        ASSERT_TRUE(vdrive::ParseDiscPlan("disc\ntrack length=00:04:00", plan, error)) << error;
        std::filesystem::create_directories(dir.File("disc"));
        ASSERT_TRUE(vdrive::MakeDisc(plan, dir.File("disc"), image, error)) << error;
        ASSERT_TRUE(session.Open(image, "", error)) << error;
        player = MakePlayer(session);
        letter = session.ImageLetter();
        index = player->GetDriveIndex(letter);
        // The index must be non-negative, since the tests use it directly to subscript the extras
        // table.
        ASSERT_GE(index, 0);
    }

    testing::TempDir dir;
    DriveSession session;
    std::unique_ptr<TKsCdPlayer> player;
    std::string letter;
    int index = -1;
    TDriveExtrasTable extras;
};

TEST_F(DriveIniTest, AFirstRunGivesTheFileDefaults)
{
    // No Drive.ini exists yet at this path, so each value checked is the default the reader fills
    // in.
    ReadDriveIni(dir.File("Drive.ini"), *player, extras);
    EXPECT_EQ(player->GetDriveSettings(index).PlayMode, pmMci);
    EXPECT_EQ(player->GetDriveSettings(index).TimeOffset, -135);
    EXPECT_EQ(player->GetDriveSettings(index).AWaitFirst, 100u);
    EXPECT_EQ(player->GetDriveSettings(index).AInterval, 20u);
    EXPECT_EQ(player->GetDriveSettings(index).BufLength, 500u);
    EXPECT_TRUE(player->GetDriveSettings(index).CdgSyncEnabled);
    EXPECT_EQ(extras[index].SpinUpInterval, 10);
}

TEST_F(DriveIniTest, ReadsTheDriveWritesItFirstAndKeepsAbsentDrives)
{
    // Q: is a drive the session does not have, and its unknown key OwnKey must survive a rewrite;
    // ReadSpeed1=70000 is the one listed speed outside the accepted range.
    const std::string file = dir.Write("Drive.ini", "\r\n[Q:]\r\nPlayMode=2\r\nOwnKey=kept\r\n\r\n[" + letter +
                                                        "]\r\nPlayMode=3\r\nTimeOffset=-20\r\nSectorSize=2\r\n"
                                                        "ReadAtOnce=30\r\nSpinUpTime=4\r\nSpinUpInterval=7\r\n"
                                                        "SetReadSpeed=True\r\nReadSpeed=2822\r\nNumReadSpeeds=3\r\n"
                                                        "ReadSpeed0=706\r\nReadSpeed1=70000\r\nReadSpeed2=1411\r\n");
    ReadDriveIni(file, *player, extras);
    EXPECT_EQ(player->GetDriveSettings(index).PlayMode, pmDigital);
    EXPECT_EQ(player->GetDriveSettings(index).TimeOffset, -20);
    EXPECT_EQ(player->GetDriveSettings(index).SubCodeMode, SubCodeModes(2));
    EXPECT_EQ(player->GetDriveSettings(index).ReadAtOnce, 30);
    EXPECT_TRUE(player->GetDriveSettings(index).ReadSpeedEnabled);
    EXPECT_EQ(player->GetDriveSettings(index).ReadSpeed, 2822u);
    EXPECT_EQ(extras[index].SpinUpTime, 4);
    EXPECT_EQ(extras[index].SpinUpInterval, 7);
    EXPECT_EQ(extras[index].ReadSpeeds, (std::vector<std::uint32_t>{706, 1411})) << "speeds out of range are skipped";

    ASSERT_TRUE(WriteDriveIni(file, *player, extras));
    const std::string written = testing::TempDir::Read(file);
    const auto ours = written.find("[" + letter + "]");
    const auto absent = written.find("[Q:]");
    ASSERT_NE(ours, std::string::npos);
    ASSERT_NE(absent, std::string::npos);
    EXPECT_LT(ours, absent) << "the absent drive's section moves behind the present ones";
    EXPECT_NE(written.find("[Q:]\r\nPlayMode=2\r\nOwnKey=kept\r\n"), std::string::npos);
    // The written section uses the writer's own key order: UseSpti follows PlayMode even though
    // the file read had none, and NumReadSpeeds becomes 2, the count kept, not the 3 that were
    // read.
    EXPECT_NE(written.find("PlayMode=3\r\nUseSpti=False\r\n"), std::string::npos);
    EXPECT_NE(written.find("SetReadSpeed=True\r\nReadSpeed=2822\r\nNumReadSpeeds=2\r\nReadSpeed0=706\r\nReadSpeed1=1411\r\n"),
              std::string::npos);
    EXPECT_EQ(written.find("[" + letter + "]", ours + 1), std::string::npos) << "the old section is not kept twice";

    // Written twice without changes, the file stays the same.
    ASSERT_TRUE(WriteDriveIni(file, *player, extras));
    EXPECT_EQ(testing::TempDir::Read(file), written);
}

// Each exit saves the file: a second save gives the same bytes, other drives' sections kept.
TEST_F(DriveIniTest, SavingAgainChangesNothing)
{
    const std::string file = dir.Write("Drive.ini", "[Q:]\r\nPlayMode=2\r\n");
    ASSERT_TRUE(WriteDriveIni(file, *player, extras));
    const std::string once = testing::TempDir::Read(file);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WriteDriveIni(file, *player, extras));
    EXPECT_EQ(testing::TempDir::Read(file), once) << "no blank line gathers at each save";
    // The present drive's section comes first and ends with one blank line before the kept [Q:]
    // section.
    EXPECT_NE(once.find("\r\n\r\n[Q:]\r\nPlayMode=2\r\n"), std::string::npos) << once;
}

TEST_F(DriveIniTest, AReadSpeedOutOfRangeTurnsSpeedSettingOff)
{
    // Zero, 65536 and a negative value are each refused; any of them switches speed setting off
    // and leaves ReadSpeed at 0, although SetReadSpeed=True is written.
    for (const char* speed : {"0", "65536", "-5"}) {
        const std::string file = dir.Write("Drive.ini", "[" + letter + "]\r\nSetReadSpeed=True\r\nReadSpeed=" + speed + "\r\n");
        ReadDriveIni(file, *player, extras);
        EXPECT_FALSE(player->GetDriveSettings(index).ReadSpeedEnabled) << speed;
        EXPECT_EQ(player->GetDriveSettings(index).ReadSpeed, 0u) << speed;
    }
}

} // namespace
} // namespace vantrel
