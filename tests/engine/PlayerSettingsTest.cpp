/*
 * Checks the setting rules of TKsCdPlayer through its public setters and getters. The rules
 * covered are values a setter refuses or bounds, drive indexes outside the list, the play-mode
 * fallback to what a scanned drive offers, and when the SPTI transport is picked. It also covers
 * whole-settings hand-over, the volume tables and speeds sent to the digital engine. Plain TEST
 * cases build their own player, some over a FakeDriveList. TEST_F cases use the PlayerTest
 * fixture, whose player has already scanned the fake drives D: to G: and whose digital engine is a
 * mock that takes call expectations.
 */
#include "PlayerFixture.h"

namespace vantrel::testing {
namespace {

TEST(PlayerSettings, SettersKeepTheirRules)
{
    using Set = void (*)(TKsCdPlayer&, int);
    using Get = int (*)(const TKsCdPlayer&);
    struct Case {
        const char* name;
        Set set;
        Get get;
        // expected is what the getter must return after value is set on a fresh player; a refused
        // value reads back as what the player kept instead.
        int value, expected;
    };
    const Set overlaps = [](TKsCdPlayer& p, int v) {
        p.EditDriveSettings(0, [&](TDriveSettings& s) { s.Overlaps = static_cast<std::uint8_t>(v); });
    };
    const Get getOverlaps = [](const TKsCdPlayer& p) { return int{p.GetDriveSettings(0).Overlaps}; };
    const Set compares = [](TKsCdPlayer& p, int v) {
        p.EditDriveSettings(0, [&](TDriveSettings& s) { s.Compares = static_cast<std::uint8_t>(v); });
    };
    const Get getCompares = [](const TKsCdPlayer& p) { return int{p.GetDriveSettings(0).Compares}; };
    const Set rip = [](TKsCdPlayer& p, int v) {
        p.EditDriveSettings(0, [&](TDriveSettings& s) { s.RipMethod = static_cast<RipMethods>(v); });
    };
    const Get getRip = [](const TKsCdPlayer& p) { return int{p.GetDriveSettings(0).RipMethod}; };
    const Set cdgOffset = [](TKsCdPlayer& p, int v) {
        p.EditDriveSettings(0, [&](TDriveSettings& s) { s.CdgSyncOffset = static_cast<std::uint8_t>(v); });
    };
    const Get getCdgOffset = [](const TKsCdPlayer& p) { return int{p.GetDriveSettings(0).CdgSyncOffset}; };
    const Set gain = [](TKsCdPlayer& p, int v) { p.EditDriveSettings(0, [&](TDriveSettings& s) { s.Gain = v; }); };
    const Get getGain = [](const TKsCdPlayer& p) { return p.GetDriveSettings(0).Gain; };
    const Set toc = [](TKsCdPlayer& p, int v) {
        p.EditDriveSettings(0, [&](TDriveSettings& s) { s.ReadTocMode = v; });
    };
    const Get getToc = [](const TKsCdPlayer& p) { return p.GetDriveSettings(0).ReadTocMode; };
    const Set gapMode = [](TKsCdPlayer& p, int v) {
        p.EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMode = v; });
    };
    const Get getGapMode = [](const TKsCdPlayer& p) { return p.GetDriveSettings(0).PreGapMode; };
    const Set gapMethod = [](TKsCdPlayer& p, int v) {
        p.EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMethod = v; });
    };
    const Get getGapMethod = [](const TKsCdPlayer& p) { return p.GetDriveSettings(0).PreGapMethod; };
    const Set modeCmd = [](TKsCdPlayer& p, int v) {
        p.EditDriveSettings(0, [&](TDriveSettings& s) { s.ModeCmdType = v; });
    };
    const Get getModeCmd = [](const TKsCdPlayer& p) { return p.GetDriveSettings(0).ModeCmdType; };
    const Set play = [](TKsCdPlayer& p, int v) { p.SetPlayPriority(static_cast<PlayPriorities>(v)); };
    const Get getPlay = [](const TKsCdPlayer& p) { return p.GetPlayPriority(); };
    const Set asio = [](TKsCdPlayer& p, int v) { p.SetAsioPriority(static_cast<PlayPriorities>(v)); };
    const Get getAsio = [](const TKsCdPlayer& p) { return p.GetAsioPriority(); };
    // The checks between fields use a fresh player's values: Overlaps is checked against
    // ReadAtOnce 25 and Compares against Overlaps 5, so 24 and 5 are stored while 25 and 6 leave 5
    // and 2.
    const Case cases[] = {
        {"PlayPriority lowest", play, getPlay, ppLowest, -2},
        {"PlayPriority below normal", play, getPlay, ppBelowNormal, -1},
        {"PlayPriority highest", play, getPlay, ppHighest, 2},
        {"PlayPriority time critical", play, getPlay, ppTimeCritical, 3},
        {"PlayPriority unknown (7)", play, getPlay, 7, 15},
        {"AsioPriority lowest", asio, getAsio, ppLowest, -2},
        {"AsioPriority below normal", asio, getAsio, ppBelowNormal, -1},
        {"AsioPriority time critical", asio, getAsio, ppTimeCritical, 3},
        {"Overlaps not below ReadAtOnce (25)", overlaps, getOverlaps, 25, 5},
        {"Overlaps below ReadAtOnce", overlaps, getOverlaps, 24, 24},
        {"Compares above Overlaps (5)", compares, getCompares, 6, 2},
        {"Compares equal to Overlaps", compares, getCompares, 5, 5},
        {"RipMethod 7", rip, getRip, 7, RipMMC},
        {"RipMethod 4", rip, getRip, 4, RipToshiba},
        {"CdgSyncOffset 3", cdgOffset, getCdgOffset, 3, 4},
        {"CdgSyncOffset 2", cdgOffset, getCdgOffset, 2, 2},
        {"Gain -1", gain, getGain, -1, 1},
        {"Gain 100", gain, getGain, 100, 100},
        {"ReadTocMode 2", toc, getToc, 2, 0},
        {"ReadTocMode 1", toc, getToc, 1, 1},
        {"PreGapMode 3", gapMode, getGapMode, 3, 0},
        {"PreGapMethod 3", gapMethod, getGapMethod, 3, 3},
        {"PreGapMethod -1", gapMethod, getGapMethod, -1, 0},
        {"ModeCmdType 3", modeCmd, getModeCmd, 3, 0},
        {"ModeCmdType -5 (no lower bound)", modeCmd, getModeCmd, -5, -5},
    };
    for (const Case& c : cases) {
        // A new player per case keeps one case's stored value from changing the default that
        // another case is checked against.
        TKsCdPlayer player(TKsCdPlayer::Engines{});
        c.set(player, c.value);
        EXPECT_EQ(c.get(player), c.expected) << c.name;
    }
}

TEST_F(PlayerTest, DriveIndexesOutsideTheRangeAreIgnored)
{
    // The test treats 25 as the highest valid index, so -1, 26 and 1000 each fall outside; each
    // must change no drive, read back as default-constructed settings and report SPTI off.
    for (const int bad : {-1, 26, 1000}) {
        player->EditDriveSettings(bad, [&](TDriveSettings& s) { s.ReadAtOnce = 9; });
        EXPECT_EQ(player->GetDriveSettings(bad), TDriveSettings{}) << "an unknown drive reads as the defaults";
        EXPECT_FALSE(player->GetUseSpti(bad));
    }
    // The ReadAtOnce of 9 from the loop above must appear on no drive; 25 is the default.
    for (int i = 0; i < kMaxDrives; ++i)
        EXPECT_EQ(player->GetDriveSettings(i).ReadAtOnce, 25) << "no drive took the change: " << i;
    // Drive 25 was not among the four scanned drives, yet it reads the same defaults, so defaults
    // cover the whole index range.
    EXPECT_EQ(player->GetDriveSettings(25).ReadAtOnce, 25) << "defaults hold for every drive";
    EXPECT_EQ(player->GetDriveSettings(25).AWaitFirst, 200u);
    EXPECT_TRUE(player->GetDriveSettings(25).UseNormalizer);
}

TEST(PlayerPlayMode, FallsBackToWhatTheDriveOffers)
{
    // mci, aspi and spti are the transports the single fake drive offers; stored is the play mode
    // expected once requested is stored. For example, pmDigital with only MCI becomes pmMci, pmMci
    // with only ASPI becomes pmAnalog, and a drive offering nothing stores pmNone.
    struct Case {
        bool mci, aspi, spti;
        PlayModes requested, stored;
    };
    const Case cases[] = {
        {true, true, true, pmDigital, pmDigital}, {true, false, false, pmDigital, pmMci},
        {false, false, false, pmDigital, pmNone}, {false, false, true, pmAnalog, pmAnalog},
        {true, true, false, pmMci, pmMci},        {false, true, false, pmMci, pmAnalog},
        {false, false, false, pmMci, pmNone},     {true, false, false, pmNone, pmMci},
    };
    for (const Case& c : cases) {
        TKsCdPlayer::Engines engines;
        engines.drives =
            std::make_unique<FakeDriveList>(std::vector<FakeDriveList::Drive>{{"D:", c.mci, c.aspi, c.spti}});
        TKsCdPlayer player(std::move(engines));
        // Scanning first gives the player the drive's transports, and the requested mode is then
        // checked against them.
        player.GetCdDrives();
        player.EditDriveSettings(0, [&](TDriveSettings& s) { s.PlayMode = c.requested; });
        EXPECT_EQ(player.GetDriveSettings(0).PlayMode, c.stored)
            << c.mci << c.aspi << c.spti << " asked " << int(c.requested);
    }
}

TEST_F(PlayerTest, ScanSetsTransportsAndModes)
{
    // The fixture has already scanned once with no transport turned off, so the selector and the
    // non-lettered flag seen here come from that scan.
    EXPECT_EQ(driveList->lastSelector, 0);
    EXPECT_TRUE(driveList->lastAddNonLettered);
    EXPECT_EQ(player->GetDriveSettings(0).PlayMode, pmMci);
    EXPECT_EQ(player->GetDriveSettings(1).PlayMode, pmAnalog) << "no CD-audio device on E:";
    EXPECT_FALSE(player->GetUseSpti(0)) << "ASPI preferred where offered";

    // Turning transports off changes the selector that the next GetCdDrives passes to the drive
    // list: 2 with MCI and ASPI off, and 5 once SPTI is off too. Drive 0 then falls back from MCI
    // to analog.
    player->NoMci = true;
    player->NoAspi = true;
    EXPECT_EQ(player->GetCdDrives(), 4);
    EXPECT_EQ(driveList->lastSelector, 2);
    EXPECT_EQ(player->GetDriveSettings(0).PlayMode, pmAnalog);
    EXPECT_FALSE(player->GetMciAvails(0));
    player->NoSpti = true;
    player->GetCdDrives();
    EXPECT_EQ(driveList->lastSelector, 5);

    EXPECT_EQ(player->GetDriveIndex("F:"), 2);
    EXPECT_EQ(player->GetDriveIndex("Z:"), -1);
    EXPECT_EQ(player->GetDriveLetter(9), "");
    // The stale entry shows that GetDriveLetters replaces the vector's contents rather than
    // appending to them; a null vector returns false.
    std::vector<std::string> letters{"stale"};
    EXPECT_TRUE(player->GetDriveLetters(&letters));
    EXPECT_EQ(letters, (std::vector<std::string>{"D:", "E:", "F:", "G:"}));
    EXPECT_FALSE(player->GetDriveLetters(nullptr));
}

TEST_F(PlayerTest, UseSptiNeedsBothTransportsAndNoPlay)
{
    // D: offers both ASPI and SPTI, so the request holds, while E: lacks SPTI and its request is
    // ignored.
    player->SetUseSpti(0, true);
    EXPECT_TRUE(player->GetUseSpti(0));
    player->SetUseSpti(1, true); // E: has no SPTI
    EXPECT_FALSE(player->GetUseSpti(1));
    player->EditDriveSettings(0, [&](TDriveSettings& s) {
        s.PlayMode = pmDigital;
    }); // storing a SCSI mode turns SPTI off where ASPI is offered
    EXPECT_FALSE(player->GetUseSpti(0));
}

TEST_F(PlayerTest, SettingsHandedOverAsAWholeAreHeldTogether)
{
    // Read at once, overlaps and compares that only fit together: each is checked against
    // the others as handed over, not against what the drive held before.
    TDriveSettings wanted = player->GetDriveSettings(0);
    wanted.ReadAtOnce = 40;
    wanted.Overlaps = 30;
    wanted.Compares = 20;
    wanted.BufLength = 250;
    wanted.PreGapMode = 7; // refused: keeps the held 0
    // The three read values are checked against each other within the handed-over struct, so
    // 40/30/20 passes even though a held ReadAtOnce of 25 would refuse Overlaps 30. A refused
    // field such as PreGapMode keeps its held value while the others are stored.
    player->SetDriveSettings(0, wanted);
    const TDriveSettings held = player->GetDriveSettings(0);
    EXPECT_EQ(held.ReadAtOnce, 40);
    EXPECT_EQ(held.Overlaps, 30);
    EXPECT_EQ(held.Compares, 20);
    EXPECT_EQ(held.BufLength, 250u);
    EXPECT_EQ(held.PreGapMode, 0);

    // Handing back what was read changes nothing, the transport choice included.
    player->SetUseSpti(0, true);
    // Storing pmDigital turns SPTI off again on a drive that offers ASPI, which is why SPTI is
    // chosen a second time right after.
    player->EditDriveSettings(0, [](TDriveSettings& s) { s.PlayMode = pmDigital; });
    player->SetUseSpti(0, true);
    // The play mode handed back is unchanged, so the transport is not picked anew and SPTI stays
    // on.
    player->SetDriveSettings(0, player->GetDriveSettings(0));
    EXPECT_EQ(player->GetDriveSettings(0).PlayMode, pmDigital);
    EXPECT_TRUE(player->GetUseSpti(0)) << "only a change of play mode picks the transport anew";
}

TEST_F(PlayerTest, VolumeTables)
{
    // Analog volume gives a byte level per step: step 0 is 255, step 4 is 128 and step 15 is 0.
    EXPECT_EQ(player->AnalogVol(0), 255);
    EXPECT_EQ(player->AnalogVol(4), 128);
    EXPECT_EQ(player->AnalogVol(15), 0);
    EXPECT_FLOAT_EQ(player->DigitalVol(0), 1.0f);
    // The default digital steps are powers of ten, with step 5 at 10^-0.595, step 14 at 10^-2.105
    // and step 15 silent.
    EXPECT_FLOAT_EQ(player->DigitalVol(5), static_cast<float>(std::pow(10.0, -0.595)));
    EXPECT_FLOAT_EQ(player->DigitalVol(14), static_cast<float>(std::pow(10.0, -2.105)));
    EXPECT_FLOAT_EQ(player->DigitalVol(15), 0.0f);
    // Entries 4 to 15 are zero-initialised. The expectations read as (byte + 1) / 256 for nonzero
    // bytes and 0 for byte 0: 127 gives 128/256 = 0.5, 1 gives 2/256 and 255 gives 1.0.
    const std::uint8_t table[16] = {255, 127, 0, 1};
    player->SetDigitalVol(table);
    EXPECT_FLOAT_EQ(player->DigitalVol(0), 1.0f);
    EXPECT_FLOAT_EQ(player->DigitalVol(1), 0.5f);
    EXPECT_FLOAT_EQ(player->DigitalVol(2), 0.0f);
    EXPECT_FLOAT_EQ(player->DigitalVol(3), 2.0f / 256);
}

TEST_F(PlayerTest, SpeedCodesAndLimits)
{
    // Speed 11 is not stored, so GetSpeed stays at 0.
    player->SetSpeed(11);
    EXPECT_EQ(player->GetSpeed(), 0);
    // gmock expectations must be set before the call they match, and WillOnce supplies the
    // engine's answer.
    EXPECT_CALL(*digital, SetSpeed(4095)).WillOnce(Return(false));
    player->SetSpeed(4095);
    EXPECT_EQ(player->GetSpeed(), 4095) << "kept even when the engine refuses it";
    // Speed 255 reaches the engine as SetRandomSpeed with the limits as the player holds them: max
    // 6 unchanged, min -3 raised to -2 and interval 0 replaced by 10. SetSpeed(255) follows.
    player->SetMaxSpeed(6);
    player->SetMinSpeed(-3);
    player->SetSpeedChangeInterval(0);
    EXPECT_CALL(*digital, SetRandomSpeed(6, -2, 10));
    EXPECT_CALL(*digital, SetSpeed(255)).WillOnce(Return(true));
    player->SetSpeed(255);
    EXPECT_EQ(player->GetSpeed(), 255);
    // A refused 2 is not kept, whereas the refused 4095 above was, so the held speed stays at 255.
    EXPECT_CALL(*digital, SetSpeed(2)).WillOnce(Return(false));
    player->SetSpeed(2);
    EXPECT_EQ(player->GetSpeed(), 255) << "kept when the engine refuses";
}

} // namespace
} // namespace vantrel::testing
