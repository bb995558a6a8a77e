// The player component over the real drive system with an emulated drive behind it:
// the drive is listed with its letter and paths, and the tray and speed operations reach it.
#include <gtest/gtest.h>

#include "EmulatedPlayer.h"
#include "common/TempDir.h"
#include "common/TestDisc.h"
#include "drive/DriveSystem.h"
#include "engine/KsCdPlayer.h"
#include "engine/ScsiDriveServices.h"
#include "vdrive/DiscMaker.h"
#include "vdrive/drive/EmulatedScsiDevice.h"

namespace vantrel {
namespace {

// Builds one emulated drive V: over the real drive system for each test; the player has not
// scanned yet, so every test calls GetCdDrives first.
class ScsiDrivesTest : public ::testing::Test {
protected:
    ScsiDrivesTest()
    {
        // The five-second single-track disc goes into the drive before the drive system is built
        // over the device.
        drive.Insert(testing::MakeTestDisc(dir, "disc\ntrack length=00:05:00\n"));
        // An empty sysfs tree: no real drives take part.
        system = std::make_unique<TDriveSystem>(std::vector<TDriveSystem::Emulated>{{&device, "V:"}},
                                                dir.Path().string());
        TKsCdPlayer::Engines engines;
        engines.drives = std::make_unique<TScsiDriveList>(*system);
        engines.commands = std::make_unique<TScsiDriveCommands>(*system);
        player = std::make_unique<TKsCdPlayer>(std::move(engines));
    }

    // Member order matters: device is built from drive, so drive comes first, and system takes
    // device's address. Members are destroyed in reverse order, so player goes first.
    testing::TempDir dir;
    vdrive::VirtualDrive drive;
    testing::CountingDevice device{drive}; // counts the commands by operation code
    std::unique_ptr<TDriveSystem> system;
    std::unique_ptr<TKsCdPlayer> player;
};

TEST_F(ScsiDrivesTest, TheEmulatedDriveIsListedWithBothPaths)
{
    ASSERT_EQ(player->GetCdDrives(), 1);
    EXPECT_EQ(player->GetDriveLetter(0), "V:");
    EXPECT_TRUE(player->GetAspiAvail());
    EXPECT_TRUE(player->GetSptiAvail());
    EXPECT_TRUE(player->GetAspiAvails(0));
    EXPECT_TRUE(player->GetSptiAvails(0));
    EXPECT_TRUE(player->GetMciAvails(0));

    // With ASPI turned off on the rescan, only the letter path remains and the player uses it.
    player->NoAspi = true;
    ASSERT_EQ(player->GetCdDrives(), 1);
    EXPECT_FALSE(player->GetAspiAvails(0));
    EXPECT_TRUE(player->GetUseSpti(0)) << "without the adapter path the letter path is used";
}

TEST_F(ScsiDrivesTest, TrayOperationsReachTheDriveThroughEitherPath)
{
    ASSERT_EQ(player->GetCdDrives(), 1);
    for (const bool letterPath : {false, true}) {
        // The play mode is stored again each round because storing a play mode picks the transport
        // anew; SetUseSpti then sets the path under test.
        player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PlayMode = pmDigital; });
        player->SetUseSpti(0, letterPath);
        ASSERT_EQ(player->GetUseSpti(0), letterPath);
        EXPECT_TRUE(player->IsTrayLoaded("V:"));
        EXPECT_TRUE(player->EjectTray("V:"));
        EXPECT_TRUE(drive.TrayOpen());
        EXPECT_FALSE(player->IsTrayLoaded("V:"));
        EXPECT_TRUE(player->LoadTray("V:"));
        EXPECT_TRUE(drive.HasDisc());
        EXPECT_TRUE(player->IsTrayLoaded("V:"));
    }
    // A letter missing from the drive list makes the eject fail.
    EXPECT_FALSE(player->EjectTray("Q:"));
}

TEST(SoundDevices, TheListStartsWithTheDefaultDevice)
{
    // Index 0 is the default device; an index below 0 or equal to count yields an empty name.
    const int count = TKsCdPlayer::GetWaveOutNumDevs();
    ASSERT_GE(count, 1);
    EXPECT_EQ(TKsCdPlayer::GetWaveOutDevName(0), "default");
    EXPECT_EQ(TKsCdPlayer::GetWaveOutDevName(count), "");
    EXPECT_EQ(TKsCdPlayer::GetWaveOutDevName(-1), "");
}

TEST_F(ScsiDrivesTest, ReadSpeedsComeFromTheDriveUnlessModeCommandsAreOff)
{
    // These are the SCSI operation codes of SET CD SPEED, MODE SENSE(6) and MODE SENSE(10), as
    // counted by the device.
    constexpr std::uint8_t kSetCdSpeed = 0xBB, kModeSense6 = 0x1A, kModeSense10 = 0x5A;
    ASSERT_EQ(player->GetCdDrives(), 1);
    player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PlayMode = pmDigital; });
    for (const bool letterPath : {false, true}) {
        SCOPED_TRACE(letterPath ? "letter path" : "adapter path");
        player->SetUseSpti(0, letterPath);
        player->EditDriveSettings(0, [&](TDriveSettings& s) { s.ModeCmdType = 0; });
        std::uint32_t speeds[16] = {};
        ASSERT_EQ(player->GetReadSpeeds(0, 16, speeds), 6) << "the emulated drive's six speeds";
        EXPECT_EQ(speeds[0], 706u);
        EXPECT_EQ(speeds[5], 7056u);

        // The device's counts add up over both rounds, so the later checks compare against this
        // snapshot rather than zero.
        const int sent[] = {device.Count(kSetCdSpeed), device.Count(kModeSense6), device.Count(kModeSense10)};
        EXPECT_GT(sent[0], 0);
        EXPECT_GT(sent[1] + sent[2], 0);
        // A ModeCmdType of -1 turns mode commands off: GetReadSpeeds returns no speeds and sends
        // none of the three commands.
        player->EditDriveSettings(0, [&](TDriveSettings& s) { s.ModeCmdType = -1; });
        EXPECT_EQ(player->GetReadSpeeds(0, 16, speeds), 0);
        EXPECT_EQ(device.Count(kSetCdSpeed), sent[0]) << "no SET CD SPEED with mode commands off";
        EXPECT_EQ(device.Count(kModeSense6), sent[1]) << "no MODE SENSE(6)";
        EXPECT_EQ(device.Count(kModeSense10), sent[2]) << "no MODE SENSE(10)";
    }
}

}  // namespace
}  // namespace vantrel
