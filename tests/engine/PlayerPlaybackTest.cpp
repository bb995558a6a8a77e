/*
 * Drives the player component through playback against the fixture's doubles: starts in each play
 * mode, engine notifications, seeking, time keeping, device and drive events, settings and
 * disk-writer paths. Engine notifications are fed in by calling TKsCdPlayer::DcdInProc directly,
 * often on a separate thread through OnWorker, as an engine worker would. Events that the player
 * passes to its owner thread reach their handlers only when the test pumps the player's window, so
 * each test checks state before and after pumping. Mock expectations pin the exact arguments the
 * player passes to the engines.
 */
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "PlayerFixture.h"
#include "platform/Event.h"

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::_;

// Runs f on another thread, as an engine's worker would, and waits for it.
template <class F> void OnWorker(F f)
{
    // The join means every state change the call made is visible to the test once OnWorker
    // returns.
    std::thread worker(f);
    worker.join();
}

TEST_F(PlayerTest, DigitalPlayGoesThroughBusyPlayingPausedAndBackToIdle)
{
    int ends = 0;
    player->OnPlayEnd = [&](TKsCdPlayer&) { ++ends; };
    // This test starts two plays, so SetDrive is expected twice, with D:'s ASPI transport and
    // frames 150 to 13500.
    EXPECT_CALL(*digital, SetDrive(0, Transport::Aspi, 150, 13500)).Times(2);
    ASSERT_TRUE(StartOn(pmDigital));
    // Play has succeeded, but the component stays busy until the engine reports dnRunning.
    EXPECT_TRUE(player->IsBusy());
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_TRUE(track.Played);
    EXPECT_EQ(player->Tag, pmDigital);
    EXPECT_FALSE(player->Stop()) << "nothing is accepted while the start is under way";
    EXPECT_FALSE(player->Pause());
    EXPECT_FALSE(player->Seek(100));
    EXPECT_FALSE(player->Play());

    int started = 0;
    player->OnPlayStarted = [&](TKsCdPlayer&) { ++started; };
    // OnPlayStarted is set only now, after Play, and still counts the start, because dnRunning is
    // what raises it.
    OnWorker([&] { TKsCdPlayer::DcdInProc(dnRunning, 0, player.get()); });
    EXPECT_FALSE(player->IsBusy());
    EXPECT_EQ(started, 0) << "the start is told on the owner thread";
    EXPECT_EQ(player->Window().Pump(), 1u);
    EXPECT_EQ(started, 1);
    // Here Pause returns true when it pauses and false when it resumes.
    EXPECT_TRUE(player->Pause());
    EXPECT_TRUE(player->IsPaused());
    EXPECT_FALSE(player->Pause()) << "the second call resumes";
    EXPECT_FALSE(player->IsPaused());

    // dnEnd ends the play at once, but OnPlayEnd needs the pump.
    OnWorker([&] { TKsCdPlayer::DcdInProc(dnEnd, 0, player.get()); });
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(ends, 0) << "the event waits for the owner thread";
    EXPECT_EQ(player->Window().Pump(), 1u);
    EXPECT_EQ(ends, 1);

    // A second start is made to run from the worker, so Stop reaches the digital engine's Stop and
    // Delete then finds the component idle.
    ASSERT_TRUE(player->Play());
    OnWorker([&] { TKsCdPlayer::DcdInProc(dnRunning, 0, player.get()); });
    EXPECT_CALL(*digital, Stop()).WillOnce(Return(true));
    EXPECT_TRUE(player->Stop());
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_FALSE(player->IsPaused());
    EXPECT_TRUE(player->Delete());
}

TEST_F(PlayerTest, EngineErrorBecomesOnPlayError)
{
    int errors = 0;
    player->OnPlayError = [&](TKsCdPlayer&) { ++errors; };
    ASSERT_TRUE(StartOn(pmDigital));
    // dnError clears busy at once, and OnPlayError fires only when the queued event is pumped.
    OnWorker([&] { TKsCdPlayer::DcdInProc(dnError, 0, player.get()); });
    EXPECT_FALSE(player->IsBusy());
    player->Window().Pump();
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(player->IsPlaying());
}

TEST_F(PlayerTest, FailedStartLeavesTheComponentIdle)
{
    // The engine refuses Start, so unlike the successful starts Play fails and the track is not
    // marked Played.
    EXPECT_CALL(*digital, Start()).WillOnce(Return(false));
    EXPECT_FALSE(StartOn(pmDigital));
    EXPECT_FALSE(player->IsBusy());
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_FALSE(track.Played);
}

TEST_F(PlayerTest, DispatchFollowsThePlayModeOfTheTracksDrive)
{
    // Id 7 comes from the fixture's Open. The end 0:02:59:74 is one frame before the track's
    // 3:00:00 end address.
    EXPECT_CALL(*cd, Play(7, TCdAddress{0, 0, 2, 0}, TCdAddress{0, 2, 59, 74}, &player->Window()))
        .WillOnce(Return(true));
    ASSERT_TRUE(StartOn(pmMci));
    EXPECT_FALSE(player->IsBusy()) << "the CD-audio device plays at once";
    // The MCI stop also goes to device 7.
    EXPECT_CALL(*cd, Stop(7));
    EXPECT_TRUE(player->Stop());

    // Analog mode reaches D: over ASPI with the same frame range as digital.
    EXPECT_CALL(*analog, SetDrive(0, Transport::Aspi, 150, 13500));
    EXPECT_CALL(*analog, Start()).WillOnce(Return(true));
    ASSERT_TRUE(StartOn(pmAnalog));
    OnWorker([&] { TKsCdPlayer::DcdInProc(dnRunning, 0, player.get()); });
    // A plain stop asks the analog engine for Stop(true); compare Stop(false) in the drive-check
    // test.
    EXPECT_CALL(*analog, Stop(true)).WillOnce(Return(true));
    EXPECT_TRUE(player->Stop());

    track.DriveLetter = "G:"; // a drive with no way to play
    player->EditDriveSettings(3, [&](TDriveSettings& s) { s.PlayMode = pmMci; });
    player->SetCurrentTrack(&track);
    // The settings ask for MCI, but G: offers no way in, so the mode falls to pmNone and both Play
    // and Stop fail.
    EXPECT_EQ(player->GetCurrentMode(), pmNone);
    EXPECT_FALSE(player->Play());
    EXPECT_FALSE(player->Stop());

    track.DriveLetter = "Q:"; // no such drive: no current track
    player->SetCurrentTrack(&track);
    // An unknown letter leaves neither a current track nor a drive; Play fails, while Stop still
    // returns true.
    EXPECT_EQ(player->GetCurrentTrack(), nullptr);
    EXPECT_EQ(player->GetCurrentDrive(), -1);
    EXPECT_FALSE(player->Play());
    EXPECT_TRUE(player->Stop());
}

TEST_F(PlayerTest, SeekConvertsHundredthsToFrames)
{
    ASSERT_TRUE(StartOn(pmDigital));
    EXPECT_FALSE(player->Seek(150)) << "busy";
    // Fed on the test thread here, since only the state change is needed.
    TKsCdPlayer::DcdInProc(dnRunning, 0, player.get());
    // Seek takes hundredths of a second and turns them into frames at 75 a second, dropping the
    // fraction: 150 is 1.5 s or 112.5 frames, passed as 112, and the saved time becomes 1500 ms.
    EXPECT_CALL(*digital, Seek(112)).WillOnce(Return(true));
    EXPECT_TRUE(player->Seek(150));
    EXPECT_EQ(player->GetSavedTime(), 1500);
    // 61 hundredths is 45.75 frames, passed as 45. The engine refuses, so Seek fails and the saved
    // time stays 1500.
    EXPECT_CALL(*digital, Seek(45)).WillOnce(Return(false));
    EXPECT_FALSE(player->Seek(61));
    EXPECT_EQ(player->GetSavedTime(), 1500);
}

TEST_F(PlayerTest, MciSeekWhilePausedResumesAtTheTarget)
{
    ASSERT_TRUE(StartOn(pmMci));
    // 0:12:00 is 10 s after the track's 0:02:00 start, so pausing saves 10000 ms.
    ON_CALL(*cd, Position).WillByDefault([](std::uint32_t, TCdAddress& p) {
        p = TCdAddress{0, 0, 12, 0}; // 10 s into the track
        return true;
    });
    EXPECT_TRUE(player->Pause());
    EXPECT_EQ(player->GetSavedTime(), 10000);
    // While paused, Seek only moves the saved position to 20 s after the start, 0:22:00; the
    // resume below plays from there.
    EXPECT_TRUE(player->Seek(2000)); // 20 s
    EXPECT_EQ(player->GetSavedPosition(), (TCdAddress{0, 0, 22, 0}));
    EXPECT_CALL(*cd, Play(7, TCdAddress{0, 0, 22, 0}, TCdAddress{0, 2, 59, 74}, _)).WillOnce(Return(true));
    EXPECT_FALSE(player->Pause());
    EXPECT_EQ(player->GetTime(), 20000);
}

TEST_F(PlayerTest, MciTimeOffsetMovesTheSavedPosition)
{
    player->EditDriveSettings(0, [&](TDriveSettings& s) { s.UseTimeOffset = true; });
    // An offset of 75 frames, one second, moves the read 0:12:00 to 0:13:00, so the saved time is
    // 11000 ms instead of 10000.
    player->EditDriveSettings(0, [&](TDriveSettings& s) { s.TimeOffset = 75; });
    ASSERT_TRUE(StartOn(pmMci));
    ON_CALL(*cd, Position).WillByDefault([](std::uint32_t, TCdAddress& p) {
        p = TCdAddress{0, 0, 12, 0};
        return true;
    });
    EXPECT_TRUE(player->Pause());
    EXPECT_EQ(player->GetSavedTime(), 11000);
    EXPECT_EQ(player->GetSavedPosition(), (TCdAddress{0, 0, 13, 0}));
}

TEST_F(PlayerTest, MciNotifyCodes)
{
    struct Case {
        std::uintptr_t code;
        int ends, errors;
        bool stillPlaying;
    };
    // Code 1 raises an end, code 8 an error, and codes 2 and 4 neither, leaving the play running.
    const Case cases[] = {{1, 1, 0, false}, {8, 0, 1, false}, {2, 0, 0, true}, {4, 0, 0, true}};
    for (const Case& c : cases) {
        int ends = 0, errors = 0;
        player->OnPlayEnd = [&](TKsCdPlayer&) { ++ends; };
        player->OnPlayError = [&](TKsCdPlayer&) { ++errors; };
        ASSERT_TRUE(StartOn(pmMci));
        // The code is posted as the window's MCI notify message and takes effect only when pumped.
        player->Window().Post(platform::MM_MCINOTIFY, c.code);
        player->Window().Pump();
        EXPECT_EQ(ends, c.ends) << c.code;
        EXPECT_EQ(errors, c.errors) << c.code;
        EXPECT_EQ(player->IsPlaying(), c.stillPlaying) << c.code;
        // Returns the player to idle before the next case starts it again.
        player->Stop();
    }
}

TEST_F(PlayerTest, DeviceChangeReportsTheLowestDriveLetter)
{
    struct Case {
        std::uintptr_t event;
        std::uint32_t type, mask;
        bool raised;
        const char* letter;
        bool inserted;
    };
    // Bit n of the mask is the letter A: plus n, and the lowest set bit wins, so bits 3 and 4 give
    // D:. Bit 26 and an empty mask still raise the event, but with an empty letter; type 3 or
    // another event code raises nothing.
    const Case cases[] = {
        {platform::DBT_DEVICEARRIVAL, 2, (1u << 3) | (1u << 4), true, "D:", true},
        {platform::DBT_DEVICEREMOVECOMPLETE, 2, 1u << 25, true, "Z:", false},
        {platform::DBT_DEVICEARRIVAL, 2, 1u << 0, true, "A:", true},
        {platform::DBT_DEVICEARRIVAL, 2, 1u << 26, true, "", true},
        {platform::DBT_DEVICEARRIVAL, 2, 0, true, "", true},
        {platform::DBT_DEVICEARRIVAL, 3, 1u << 3, false, "", false}, // not a volume
        {0x8001, 2, 1u << 3, false, "", false},                      // another event
    };
    for (const Case& c : cases) {
        bool raised = false;
        std::string letter;
        bool inserted = false;
        player->OnDiscChange = [&](TKsCdPlayer&, const std::string& l, bool in) {
            raised = true;
            letter = l;
            inserted = in;
        };
        // The device type and the mask are packed into the broadcast parameter that the window
        // reads.
        player->Window().Post(platform::WM_DEVICECHANGE, c.event, platform::PackDeviceBroadcast(c.type, c.mask));
        player->Window().Pump();
        EXPECT_EQ(raised, c.raised) << c.mask;
        EXPECT_EQ(letter, c.letter) << c.mask;
        EXPECT_EQ(inserted, c.inserted) << c.mask;
    }
}

TEST_F(PlayerTest, CdgPacksReachTheApplicationThroughTheBuffer)
{
    std::size_t taken = 0;
    player->OnCdgRead = [&](TKsCdPlayer&, TCdgBuffer& buffer) {
        std::unique_ptr<std::uint8_t[]> packs;
        taken = buffer.TakeAll(packs);
        // Byte 23 of the eighth pack holds 191, which shows that all 8 packs of 24 bytes arrived,
        // in order.
        EXPECT_EQ(packs[24 * 7 + 23], 7 * 24 + 23);
    };
    // Eight packs of 24 bytes, each byte holding its own index.
    std::uint8_t packs[8 * 24];
    for (int i = 0; i < 8 * 24; ++i)
        packs[i] = static_cast<std::uint8_t>(i);
    // Only the packs that follow the count of 8 are kept: the first call precedes any count, and
    // the last finds the count used up.
    OnWorker([&] {
        TKsCdPlayer::DcdInProc(dnCdgPacks, reinterpret_cast<std::intptr_t>(packs), player.get()); // no count yet
        TKsCdPlayer::DcdInProc(dnCdgCount, 8, player.get());
        TKsCdPlayer::DcdInProc(dnCdgPacks, reinterpret_cast<std::intptr_t>(packs), player.get());
        TKsCdPlayer::DcdInProc(dnCdgPacks, reinterpret_cast<std::intptr_t>(packs), player.get()); // count used up
    });
    // The kept packs cause one posted message, whose OnCdgRead takes all 8.
    EXPECT_EQ(player->Window().Pump(), 1u);
    EXPECT_EQ(taken, 8u);

    player->CdgBuffer.Put(packs, 2);
    // dnCdgClear empties the buffer directly, with no pump.
    TKsCdPlayer::DcdInProc(dnCdgClear, 0, player.get());
    EXPECT_EQ(player->CdgBuffer.Count(), 0u);
}

TEST_F(PlayerTest, TimeFollowsPositionSpeedAndDirection)
{
    ASSERT_TRUE(StartOn(pmDigital));
    player->TimerProc();
    EXPECT_EQ(player->GetTime(), 0) << "no time passes while busy";
    TKsCdPlayer::DcdInProc(dnRunning, 0, player.get());
    // Frame 150 reads as 2000 ms at 75 frames a second.
    TKsCdPlayer::DcdInProc(dnPosition, 150, player.get());
    EXPECT_EQ(player->GetTime(), 2000);
    const float ratio = 1.5f;
    // The ratio is passed by address. One tick at 1.5 adds 15 ms, taking the time from 2000 to
    // 2015.
    TKsCdPlayer::DcdInProc(dnSpeedRatio, reinterpret_cast<std::intptr_t>(&ratio), player.get());
    player->TimerProc();
    EXPECT_EQ(player->GetTime(), 2015);
    // Direction 1 runs time backwards: 200 ticks of 15 ms would take 3000 ms off 2015, so the time
    // is held at 0.
    TKsCdPlayer::DcdInProc(dnDirection, 1, player.get());
    for (int i = 0; i < 200; ++i)
        player->TimerProc();
    EXPECT_EQ(player->GetTime(), 0) << "reverse play past the start reads as 0";
    TKsCdPlayer::DcdInProc(dnDirection, 0, player.get());
    EXPECT_TRUE(player->Pause());
    player->TimerProc();
    EXPECT_EQ(player->GetTime(), 0) << "no time passes while paused";
}

TEST_F(PlayerTest, TimerRaisesTimeCountOnItsOwnThread)
{
    const auto owner = std::this_thread::get_id();
    // An interval of 0 is raised to 10 ms.
    player->SetInterval(0);
    EXPECT_EQ(player->GetInterval(), 10u);
    ASSERT_TRUE(StartOn(pmDigital)); // raises its 0 here, before a handler is set
    // Clears busy first, since no time passes while busy.
    std::thread worker([&] { TKsCdPlayer::DcdInProc(dnRunning, 0, player.get()); });
    worker.join();

    // The second time the handler throws: that must neither end the timer nor the process.
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "handler throws" : "handler returns");
        // Atomics, because the handler runs on the timer's thread while the test thread reads the
        // values.
        std::atomic<int> counts{0}, onOwner{0};
        std::atomic<std::int32_t> last{0};
        // A manual-reset event, set on the tenth tick, so the wait below ends once enough ticks
        // have come.
        platform::Event enough(platform::Event::Reset::Manual);
        const std::int32_t before = player->GetTime();
        player->OnTimeCount = [&](TKsCdPlayer&, std::int32_t time) {
            onOwner += std::this_thread::get_id() == owner;
            last = time;
            if (++counts == 10)
                enough.Set();
            if (throws)
                throw std::runtime_error("handler failed");
        };
        // CmStart runs the timer thread. CmStop returns true the first time and false when the
        // timer is already stopped.
        ASSERT_TRUE(player->CmStart());
        ASSERT_TRUE(enough.WaitFor(5s));
        EXPECT_TRUE(player->CmStop());
        EXPECT_FALSE(player->CmStop());
        // Ten ticks of 10 ms should add at least 100 ms to the time read before the round.
        EXPECT_GE(last.load(), before + 100);
        EXPECT_EQ(onOwner.load(), 0) << "every tick on the timer's thread";
    }
    // The handler captures locals of the finished loop, so it is cleared.
    player->OnTimeCount = nullptr;
}

TEST_F(PlayerTest, DriveChecksStopOrKeepThePlay)
{
    // Nothing current: always fine.
    EXPECT_TRUE(player->StopDriveCheck("D:", true));
    // Removal of the current track's drive while nothing plays: the track is dropped.
    player->SetCurrentTrack(&track);
    EXPECT_TRUE(player->DeleteDriveCheck("D:", true));
    EXPECT_EQ(player->GetCurrentTrack(), nullptr);

    ASSERT_TRUE(StartOn(pmDigital));
    EXPECT_FALSE(player->StopDriveCheck("E:", true)) << "another drive goes while a start is under way";
    TKsCdPlayer::DcdInProc(dnRunning, 0, player.get());
    // Once running, a check with true for another drive leaves the play alone.
    EXPECT_TRUE(player->StopDriveCheck("E:", true));
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_CALL(*digital, Stop()).WillOnce(Return(true));
    EXPECT_TRUE(player->StopDriveCheck("E:", false)) << "a track of another drive is about to start";
    EXPECT_FALSE(player->IsPlaying());

    ASSERT_TRUE(StartOn(pmAnalog));
    TKsCdPlayer::DcdInProc(dnRunning, 0, player.get());
    // The same-drive case asks the analog engine for Stop(false), not the Stop(true) of a plain
    // stop, and still drops the current track.
    EXPECT_CALL(*analog, Stop(false)).WillOnce(Return(true));
    EXPECT_TRUE(player->DeleteDriveCheck("D:", false)) << "a new play on the same drive keeps it spinning";
    EXPECT_EQ(player->GetCurrentTrack(), nullptr);
}

TEST_F(PlayerTest, SettingsReachThePlayingEngineAndStayWhenRefused)
{
    ASSERT_TRUE(StartOn(pmDigital));
    // 19 steps wrap to 3 modulo 16; DigitalVol turns steps into the float level the engine takes.
    EXPECT_CALL(*digital, SetVolumes(player->DigitalVol(3), player->DigitalVol(4))).WillOnce(Return(true));
    EXPECT_TRUE(player->SetVolume(19, 4)); // steps modulo 16
    EXPECT_EQ(player->GetLeftVolume(), 3);
    // A refused change returns false and keeps the stored left volume at 3.
    EXPECT_CALL(*digital, SetVolumes(_, _)).WillOnce(Return(false));
    EXPECT_FALSE(player->SetVolume(1, 1));
    EXPECT_EQ(player->GetLeftVolume(), 3);

    EXPECT_CALL(*digital, SetStereo(smSide)).WillOnce(Return(true));
    player->SetStereoMode(smSide);
    EXPECT_EQ(player->GetStereoMode(), smSide);
    // 5 is not taken as a stereo mode, so smSide stays.
    player->SetStereoMode(5);
    EXPECT_EQ(player->GetStereoMode(), smSide);

    // With the drive's normalizer off, the engine gets enabled false, while the stored parameters
    // keep enabled true.
    player->EditDriveSettings(0, [&](TDriveSettings& s) { s.UseNormalizer = false; });
    EXPECT_CALL(*digital, SetNormalizer(::testing::Field(&TNormParams::enabled, false)));
    player->SetNormParams(true, 10, 60, 33, 0, 180, 100, true, 75);
    EXPECT_TRUE(player->GetNormParams().enabled);
}

TEST_F(PlayerTest, DigitalPlayHandsOverTheDrivesSettings)
{
    player->EditDriveSettings(0, [&](TDriveSettings& s) { s.MinSectorIsTrack1 = true; });
    player->EditDriveSettings(0, [&](TDriveSettings& s) { s.MinSectorIsTrack1Min = 200; });
    // 182 is under MinSectorIsTrack1Min's 200, so the frame below comes from MinSector, 33.
    player->SetTrack1Address(0, 182); // below the minimum: MinSector stays
    player->EditDriveSettings(0, [&](TDriveSettings& s) { s.MinSector = 33; });
    player->EditDriveSettings(0, [&](TDriveSettings& s) { s.MaxSectorMode = 2; });
    // With MaxSectorMode 2 and the track in session 1, MaxFrame becomes session 1's lead-out 60000
    // rather than session 0's 90000.
    player->SetLeadOut(0, 0, 90000);
    player->SetLeadOut(0, 1, 60000);
    track.Session = 1;
    track.PreEmphasis = true;
    // Pre-emphasis on the track together with DeEmphasize turns de-emphasis on in the engine.
    player->DeEmphasize = true;
    player->EditOutputSettings([&](TOutputSettings& s) { s.WaveOutputFormat = 3; });
    player->EditOutputSettings([&](TOutputSettings& s) { s.InternalFormat = 4; });
    EXPECT_CALL(*digital, SetMinFrame(33));
    EXPECT_CALL(*digital, SetMaxFrame(60000));
    EXPECT_CALL(*digital, SetDeEmphasis(true));
    // Kind 0 without the disk writer; the next test expects 3 with it.
    EXPECT_CALL(*digital, SetOutputKind(0));
    EXPECT_CALL(*digital, SetOutputFormat(4, false)); // INT32
    EXPECT_CALL(*digital, SetInternalFormat(7));      // FLOAT32 on the 16-bit scale
    EXPECT_CALL(*digital, SetOverlaps(5, 2));
    EXPECT_TRUE(StartOn(pmDigital));
}

TEST_F(PlayerTest, DiskWriterPlayWritesUnderTheRootFolder)
{
    char pattern[] = "/tmp/vantrel-wav-XXXXXX";
    // mkdtemp replaces the Xs to make a new folder of its own.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    player->DiskWriterEnable = true;
    player->DiskWriterRootDir = root;
    // The album's ".." parts are dropped and ":" and "?" become "-", while "/" in the title makes
    // a subfolder, so the file lands at root/etc/A/B- live-.wav.
    track.AlbumTitle = "../../etc";
    track.Title = "A/B: live?";
    EXPECT_CALL(*digital, SetOutputKind(3));
    EXPECT_CALL(*digital, SetFileName(root + "/etc/A/B- live-.wav"));
    EXPECT_TRUE(StartOn(pmDigital));
    // Removes the folder and the file under it.
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace vantrel::testing
