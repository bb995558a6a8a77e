// The CD-audio device over the emulated drive: its end notices, time formats, status and
// identity, then the player component's CD-audio path over it. The drive's clock moves
// only when the test moves it; the devices poll every 2 ms.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "EmulatedPlayer.h"
#include "drive/CdToc.h"
#include "platform/CdAudioDevice.h"
#include "platform/Event.h"
#include "platform/Message.h"

namespace vantrel {
namespace {

using platform::CdAudioDevice;
using platform::PackMsf;
using platform::PackTmsf;
using std::chrono::milliseconds;
using testing::EmulatedDisc;
using testing::EmulatedPlayer;
using Mode = CdAudioDevice::Mode;
using TimeFormat = CdAudioDevice::TimeFormat;

// Tracks of 4, 3, 5 and 2 s: starts at frames 150, 450, 675 and 1050, lead-out 1200.
const char* const kFourTracks = "disc\ntrack length=00:04:00\ntrack length=00:03:00\n"
                                "track length=00:05:00\ntrack length=00:02:00\n";
// Track 2 runs from frame 450 to 675, 225 frames, so a play from kTrack2 to kTrack3 lasts 3 s at
// 75 frames a second.
constexpr std::int64_t kTrack2 = 450, kTrack3 = 675;

// A window that keeps the notices posted to it.
class NoticeWindow {
public:
    NoticeWindow()
        : window_([this](const platform::Message& m) {
              // Only MM_MCINOTIFY is kept: wParam holds the notice code and lParam the id of the
              // device that sent it, which the tests compare with the id Open returned.
              if (m.msg == platform::MM_MCINOTIFY) {
                  notices.push_back(m.wParam);
                  devices.push_back(static_cast<std::uint32_t>(m.lParam));
              }
          })
    {
    }
    platform::MessageWindow* Window() { return &window_; }
    // Pumps until count notices came, then a little longer for any that must not come.
    void WaitFor(std::size_t count)
    {
        // The 5 s bound turns a notice that never comes into a failed comparison instead of a hung
        // test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (notices.size() < count && std::chrono::steady_clock::now() < deadline)
            window_.PumpFor(milliseconds(1));
        const auto settle = std::chrono::steady_clock::now() + milliseconds(30);
        while (std::chrono::steady_clock::now() < settle)
            window_.PumpFor(milliseconds(1));
    }

    std::vector<std::uintptr_t> notices;
    std::vector<std::uint32_t> devices;

private:
    platform::MessageWindow window_;
};

// Opens drive "V:" through TCdAudio with 2 ms polling; Open fills id, and the device object is
// then looked up by that id.
struct Device {
    explicit Device(const std::string& description, const std::string& options = "")
        : disc(description, options), cd(*disc.system, milliseconds(2))
    {
        EXPECT_TRUE(cd.Open("V:", id));
        device = cd.Device(id);
    }
    // disc is declared before cd because cd is built from *disc.system and members are initialised
    // in declaration order; for the same reason cd is destroyed first.
    EmulatedDisc disc;
    TCdAudio cd;
    std::uint32_t id = 0;
    CdAudioDevice* device = nullptr;
};

TEST(CdAudioDeviceTest, NoticesFollowWhatBecomesOfThePlay)
{
    enum class Then { Nothing, Stop, Pause, PlayWithNotice, PlayWithout, OpenDoor };
    struct Case {
        const char* name;
        std::string options;
        Then then;
        std::vector<std::uintptr_t> expected;
    };
    const Case cases[] = {
        {"plays to its end", "", Then::Nothing, {CdAudioDevice::Successful}},
        {"stopped", "", Then::Stop, {CdAudioDevice::Aborted}},
        {"paused", "", Then::Pause, {CdAudioDevice::Aborted}},
        {"replaced by a play with notice",
         "",
         Then::PlayWithNotice,
         {CdAudioDevice::Superseded, CdAudioDevice::Successful}},
        {"replaced by a play without", "", Then::PlayWithout, {CdAudioDevice::Aborted}},
        {"door opened", "", Then::OpenDoor, {CdAudioDevice::Aborted}},
        {"read error", "errors=500", Then::Nothing, {CdAudioDevice::Failure}},
        {"tray opens mid-play", "tray-open-at=500", Then::Nothing, {CdAudioDevice::Failure}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeWindow window; // outlives the device's notices
        Device d(kFourTracks, c.options);
        // The window is the notice target, so this play's end, whatever it turns out to be, posts
        // exactly one notice there.
        ASSERT_TRUE(d.device->PlayFrames(kTrack2, kTrack3, window.Window()));
        // One second into the three-second play, so every case below acts on a play that is still
        // running.
        d.disc.Advance(milliseconds(1000));
        switch (c.then) {
        case Then::Nothing:
            break;
        case Then::Stop:
            EXPECT_TRUE(d.device->Stop());
            break;
        case Then::Pause:
            EXPECT_TRUE(d.device->Pause());
            break;
        case Then::PlayWithNotice:
            // The new 150-frame play also asks for a notice, so the old play is told Superseded
            // and the new one later reports Successful.
            EXPECT_TRUE(d.device->PlayFrames(kTrack3, kTrack3 + 150, window.Window()));
            break;
        case Then::PlayWithout:
            // A replacement play without a window still ends the old play, as Aborted, and sends
            // nothing itself.
            EXPECT_TRUE(d.device->PlayFrames(kTrack3, kTrack3 + 150, nullptr));
            break;
        case Then::OpenDoor:
            EXPECT_TRUE(d.device->SetDoor(true));
            break;
        }
        // Waits for all but the last expected notice before the clock moves; with one expected
        // notice the count is 0 and this only lets 30 ms pass.
        window.WaitFor(c.expected.size() - 1);
        // Ten seconds is past both the remaining 2 s of the first play and the 2 s replacement
        // play, so any play still running ends here.
        d.disc.Advance(milliseconds(10000));
        window.WaitFor(c.expected.size());
        EXPECT_EQ(window.notices, c.expected);
        EXPECT_EQ(window.devices, std::vector<std::uint32_t>(c.expected.size(), d.id));
    }
}

// A drive whose status read hangs until released (a drive that takes its whole time-out)
// and then reports the play completed.
class HangingStatusDrive : public platform::ICdAudioDrive {
public:
    platform::CdMedia Media() override { return platform::CdMedia::Present; }
    // A single audio track from frame 150 to lead-out 1200, so the play of frames 150 to 900 below
    // lies inside the disc.
    bool ReadToc(platform::CdAudioToc& toc) override
    {
        toc.firstTrack = 1;
        toc.starts = {150};
        toc.audio = {true};
        toc.leadOut = 1200;
        return true;
    }
    bool Play(std::int64_t, std::int64_t) override { return true; }
    bool Stop() override { return true; }
    bool Pause() override { return true; }
    bool Resume() override { return true; }
    // Signals that the read has begun, then blocks until the test releases it, and only then
    // reports Completed.
    bool Status(platform::CdPlayStatus& status) override
    {
        hanging.Set();
        release.Wait();
        status.state = platform::CdPlayState::Completed;
        return true;
    }
    bool SetTray(bool) override { return true; }

    // Both events are manual-reset: hanging stays set even if it fires before the test waits, and
    // release stays set so that any later status read returns at once.
    platform::Event hanging{platform::Event::Reset::Manual};
    platform::Event release{platform::Event::Reset::Manual};
};

TEST(CdAudioDeviceTest, AStatusReadThatHangsBlocksNoOtherCallAndItsLateAnswerIsDropped)
{
    NoticeWindow window;
    // A reference is taken before ownership moves into the device, so the test can still reach the
    // drive's events.
    auto owned = std::make_unique<HangingStatusDrive>();
    HangingStatusDrive& drive = *owned;
    CdAudioDevice device(std::move(owned), 7, milliseconds(1));
    ASSERT_TRUE(device.PlayFrames(150, 900, window.Window()));
    // Ensures the watcher is stuck inside Status before Stop is called.
    ASSERT_TRUE(drive.hanging.WaitFor(milliseconds(5000)));

    platform::Event stopped(platform::Event::Reset::Manual);
    // Stop runs on its own thread so that a Stop that waits for the hanging read is measured
    // against the 2 s bound instead of blocking the test.
    std::thread stop([&] {
        device.Stop();
        stopped.Set();
    });
    const bool inTime = stopped.WaitFor(milliseconds(2000));
    drive.release.Set();  // lets a device that waits for the drive go on, so the test ends
    stop.join();
    EXPECT_TRUE(inTime) << "Stop waited for the watcher's status read";
    // Waits for two notices while only one may come: the full 5 s passes, so a second notice
    // caused by the late Completed answer would be caught.
    window.WaitFor(2);
    EXPECT_EQ(window.notices, std::vector<std::uintptr_t>{CdAudioDevice::Aborted})
        << "the completed status of the aborted play must not end it a second time";
}

TEST(CdAudioDeviceTest, TimeFormatsForPlayPositionAndLengths)
{
    struct Case {
        TimeFormat format;
        std::uint32_t from; // track 2 plus one second
        std::uint32_t discLength, track3Length, track3Start;
    };
    // Milliseconds count from frame 0: 7000 is frame 525 (track 2 at 450 plus 75), and 9000 is
    // track 3 at frame 675. Lengths are 14000 for 1050 frames (lead-out 1200 minus 150) and 5000
    // for 375 frames. In TMSF the position is a track and an offset, while lengths stay plain MSF.
    const Case cases[] = {
        {TimeFormat::Milliseconds, 7000, 14000, 5000, 9000},
        {TimeFormat::Msf, PackMsf(kTrack2 + 75), PackMsf(1050), PackMsf(375), PackMsf(kTrack3)},
        {TimeFormat::Tmsf, PackTmsf(2, 75), PackMsf(1050), PackMsf(375), PackTmsf(3, 0)},
    };
    Device d(kFourTracks);
    EXPECT_EQ(d.device->GetTimeFormat(), TimeFormat::Milliseconds);
    EXPECT_EQ(PackMsf(kTrack2 + 75), 0x0700u) << "00:07:00 as minute + second * 256 + frame * 65536";
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        d.device->SetTimeFormat(c.format);
        // With no end given, the play runs from the start point onwards and sends no notice.
        ASSERT_TRUE(d.device->Play(c.from, std::nullopt, nullptr));
        std::uint32_t value = 0;
        EXPECT_TRUE(d.device->Position(value));
        EXPECT_EQ(value, c.from);
        EXPECT_TRUE(d.device->Length(0, value));
        EXPECT_EQ(value, c.discLength);
        EXPECT_TRUE(d.device->Length(3, value));
        EXPECT_EQ(value, c.track3Length);
        EXPECT_TRUE(d.device->TrackPosition(3, value));
        EXPECT_EQ(value, c.track3Start);
        // Track 5 does not exist on this four-track disc.
        EXPECT_FALSE(d.device->Length(5, value));
    }
    // Outside the disc, or an empty range.
    d.device->SetTimeFormat(TimeFormat::Tmsf);
    // Track 9 is past the last track.
    EXPECT_FALSE(d.device->Play(PackTmsf(9, 0), std::nullopt, nullptr));
    d.device->SetTimeFormat(TimeFormat::Milliseconds);
    EXPECT_FALSE(d.device->Play(0, std::nullopt, nullptr)) << "before track 1";
    // 20000 ms is frame 1500, past the lead-out at 1200; the next line is an empty range with from
    // equal to to.
    EXPECT_FALSE(d.device->Play(7000, 20000, nullptr));
    EXPECT_FALSE(d.device->Play(7000, 7000, nullptr));
}

TEST(CdAudioDeviceTest, ModeFollowsPlayAndDoor)
{
    Device d(kFourTracks);
    EXPECT_EQ(d.device->GetMode(), Mode::Stopped);
    EXPECT_TRUE(d.device->MediaPresent());
    EXPECT_EQ(d.device->NumberOfTracks(), 4);

    ASSERT_TRUE(d.device->PlayFrames(kTrack2, kTrack3, nullptr));
    EXPECT_EQ(d.device->GetMode(), Mode::Playing);
    // The pause is followed by a second of clock time, which must not move the position.
    ASSERT_TRUE(d.device->Pause());
    EXPECT_EQ(d.device->GetMode(), Mode::Paused);
    d.disc.Advance(milliseconds(1000));
    ASSERT_TRUE(d.device->Resume(nullptr));
    d.disc.Advance(milliseconds(1000));
    std::int64_t frames = 0;
    // After the resume, one more second is 75 frames past track 2's start.
    EXPECT_TRUE(d.device->PositionFrames(frames));
    EXPECT_EQ(frames, kTrack2 + 75) << "the paused second does not count";
    ASSERT_TRUE(d.device->Stop());
    EXPECT_EQ(d.device->GetMode(), Mode::Stopped);

    // Starts at true, so the final check shows that IsDoorOpen really wrote false once the tray
    // closed.
    bool open = true;
    ASSERT_TRUE(d.device->SetDoor(true));
    EXPECT_TRUE(d.disc.drive->TrayOpen());
    EXPECT_EQ(d.device->GetMode(), Mode::Open);
    EXPECT_TRUE(d.device->IsDoorOpen(open));
    EXPECT_TRUE(open);
    EXPECT_FALSE(d.device->MediaPresent());
    EXPECT_EQ(d.device->NumberOfTracks(), 0);
    std::string identity;
    // With the tray open there is no disc to identify, and the play on the next line is refused as
    // well.
    EXPECT_FALSE(d.cd.MediaIdentity(d.id, identity));
    EXPECT_FALSE(d.device->PlayFrames(kTrack2, kTrack3, nullptr));

    ASSERT_TRUE(d.device->SetDoor(false));
    EXPECT_EQ(d.device->GetMode(), Mode::Stopped);
    EXPECT_TRUE(d.device->IsDoorOpen(open));
    EXPECT_FALSE(open);
}

// Tracks of 30 and 20 s, then a data track of 40 s.
const char* const kDataLast = "disc\ntrack length=00:30:00\ntrack length=00:20:00\n"
                              "track length=00:40:00 data=1\n";

TEST(CdAudioDeviceTest, MediaIdentityIsTheDiscIdentifierInDecimal)
{
    struct Case {
        const char* disc;
        const char* identity; // "" to compare with the disc identifier alone
    };
    const Case cases[] = {
        {kFourTracks, "7936"}, // 00:02:00 + 00:06:00 + 00:09:00 + 00:14:00, packed: 1F00 hex
        {"disc\ntrack length=00:30:00\n", ""},
        {"disc\ntrack length=01:00:10\ntrack length=00:02:33\n", ""},
        {kDataLast, ""}, // the data track is left out of the sum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        Device d(c.disc);
        TCdToc toc;
        ASSERT_TRUE(ReadTocNormal(d.disc.system->Spti(), d.disc.rom, toc));
        std::string identity;
        ASSERT_TRUE(d.cd.MediaIdentity(d.id, identity));
        // The identity is the decimal form of ComputeCdPlayerId over the table read straight from
        // the drive, and VolumeSerial returns the same number.
        EXPECT_EQ(identity, std::to_string(ComputeCdPlayerId(toc)));
        EXPECT_EQ(d.cd.VolumeSerial("V:"), ComputeCdPlayerId(toc));
        if (*c.identity) {
            EXPECT_EQ(identity, c.identity);
        }
    }
    Device d(kFourTracks);
    EXPECT_EQ(d.cd.VolumeSerial("Q:"), 0u) << "no such drive";
    ASSERT_TRUE(d.device->SetDoor(true));
    EXPECT_EQ(d.cd.VolumeSerial("V:"), 0u) << "no disc";
}

TEST(CdAudioDeviceTest, OpenByLetterAndClose)
{
    EmulatedDisc disc(kFourTracks);
    TCdAudio cd(*disc.system, milliseconds(2));
    std::uint32_t first = 0, second = 0;
    // No drive "Q:" is known.
    EXPECT_FALSE(cd.Open("Q:", first));
    ASSERT_TRUE(cd.Open("V:", first));
    // Opening the same letter twice gives a second, distinct id, and the two are closed and used
    // independently below.
    ASSERT_TRUE(cd.Open("V:", second));
    EXPECT_NE(first, second);
    EXPECT_TRUE(cd.Close(first));
    // Once closed, the id is unknown: a second Close fails, Device returns nullptr and Stop fails,
    // while the other id still works.
    EXPECT_FALSE(cd.Close(first));
    EXPECT_EQ(cd.Device(first), nullptr);
    EXPECT_FALSE(cd.Stop(first));
    EXPECT_TRUE(cd.Stop(second));

    // The Linux side opens only CD-ROM devices.
    const std::string file = disc.dir.Write("not-a-drive", "data");
    EXPECT_EQ(platform::OpenCdromDrive(file), nullptr);
    EXPECT_EQ(platform::OpenCdromDrive(disc.dir.File("missing")), nullptr);
}

// ---------------------------------------------------------------------------------
// The component's CD-audio path

class MciPlayTest : public ::testing::Test {
protected:
    // The component's default play mode is pmMci, so the tests in this fixture drive the CD-audio
    // device.
    MciPlayTest()
    {
        EXPECT_EQ(player.GetDriveSettings(0).PlayMode, pmMci);
        EXPECT_TRUE(player.Open(0));
        player.SetCurrentTrack(&track1);
    }
    // Where the drive plays, absolute.
    TCdAddress DrivePosition()
    {
        TCdAddress position;
        EXPECT_TRUE(ui.cdAudio->Position(player.GetDeviceID(0), position));
        return position;
    }
    Mode DriveMode() { return ui.cdAudio->Device(player.GetDeviceID(0))->GetMode(); }

    // The disc holds tracks of 20 s and 5 s.
    EmulatedDisc disc{"disc\ntrack length=00:20:00\ntrack length=00:05:00\n"};
    EmulatedPlayer ui{*disc.system};
    TKsCdPlayer& player = *ui.player;
    // disc, ui, player and the tracks depend on each other in this order, which the member
    // declaration order preserves.
    TTrackInfo track1 = disc.Track(1), track2 = disc.Track(2);
};

TEST_F(MciPlayTest, PlayEndsWithOnPlayEnd)
{
    ASSERT_TRUE(player.Play());
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(DriveMode(), Mode::Playing);
    // 19.9 s of the 20 s track: the play must not have ended yet.
    disc.Advance(milliseconds(19900));
    ui.PumpFor(milliseconds(30));
    EXPECT_EQ(ui.ends, 0);

    disc.Advance(milliseconds(100));
    // The last 100 ms completes track 1, and the end arrives as one OnPlayEnd.
    ASSERT_TRUE(ui.PumpUntil([this] { return ui.ends == 1; }));
    EXPECT_EQ(ui.errors, 0);
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(MciPlayTest, APlayReplacedByAnotherRaisesOneEnd)
{
    player.SetCurrentTrack(&track2);
    ASSERT_TRUE(player.Play());
    // One second of track 2's 5 s; the replacing play of track 1 starts at track 1's own address.
    disc.Advance(milliseconds(1000));
    player.SetCurrentTrack(&track1);
    ASSERT_TRUE(player.Play());
    EXPECT_EQ(DrivePosition(), track1.StartAddress);

    disc.Advance(milliseconds(6000)); // the first play would be over
    ui.PumpFor(milliseconds(30));
    EXPECT_EQ(ui.ends, 0);
    EXPECT_TRUE(player.IsPlaying());

    // 6 s plus 14 s completes track 1's 20 s; the extra pump after the end makes sure the replaced
    // play adds no second end.
    disc.Advance(milliseconds(14000));
    ASSERT_TRUE(ui.PumpUntil([this] { return ui.ends == 1; }));
    ui.PumpFor(milliseconds(30));
    EXPECT_EQ(ui.ends, 1);
    EXPECT_EQ(ui.errors, 0);
}

TEST_F(MciPlayTest, PauseAndSeekDecideWherePlayResumes)
{
    struct Case {
        const char* name;
        bool useTimeOffset;
        std::int32_t seek; // hundredths of a second, -1 for none
        TCdAddress resumeAt;
        std::int32_t time;
    };
    // Paused two seconds into track 1, that is at 00:04:00.
    const Case cases[] = {
        {"where it stopped", false, -1, {0, 0, 4, 0}, 2000},
        {"a second later with a 75-frame time offset", true, -1, {0, 0, 5, 0}, 3000},
        {"at the seek target", false, 500, {0, 0, 7, 0}, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the second case uses the offset; TimeOffset is 75 in every case.
        player.EditDriveSettings(0, [&](TDriveSettings& s) { s.UseTimeOffset = c.useTimeOffset; });
        player.EditDriveSettings(0, [&](TDriveSettings& s) { s.TimeOffset = 75; });
        ASSERT_TRUE(player.Play());
        disc.Advance(milliseconds(2000));

        EXPECT_TRUE(player.Pause());
        // The component's pause stops the drive rather than pausing it, so resuming has to play
        // again from a computed address.
        EXPECT_EQ(DriveMode(), Mode::Stopped);
        // Three seconds pass while paused and must not move where play resumes.
        disc.Advance(milliseconds(3000));
        if (c.seek >= 0) {
            EXPECT_TRUE(player.Seek(c.seek));
        }
        // A second Pause returns false and resumes play.
        EXPECT_FALSE(player.Pause()) << "resumed";
        EXPECT_EQ(DrivePosition(), c.resumeAt);
        EXPECT_EQ(DriveMode(), Mode::Playing);
        EXPECT_EQ(player.GetTime(), c.time);
        ASSERT_TRUE(player.Stop());
    }
    ui.PumpFor(milliseconds(30));
    // Neither the stops nor the pauses raise an end or an error.
    EXPECT_EQ(ui.ends + ui.errors, 0);
}

TEST_F(MciPlayTest, TrayThroughTheDevice)
{
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "device open" : "device opened for the call");
        // On the second pass the device is closed, so the tray calls have to open it themselves.
        if (!opened)
            player.Close(0);
        EXPECT_TRUE(player.IsTrayLoaded("V:"));
        EXPECT_TRUE(player.EjectTray("V:"));
        EXPECT_TRUE(disc.drive->TrayOpen());
        EXPECT_FALSE(player.IsTrayLoaded("V:"));
        EXPECT_TRUE(player.LoadTray("V:"));
        EXPECT_TRUE(disc.drive->HasDisc());
        EXPECT_TRUE(player.IsTrayLoaded("V:"));
    }
}

// The component on a drive it reaches only through the CD-audio device: the table and
// the identifiers are the disc's own, and its last track plays to the end.
TEST(MciDiscInfoTest, WithoutScsiTheDeviceGivesTheDiscsTableAndIdentifiers)
{
    for (const char* description : {kFourTracks, "disc\ntrack length=00:30:00\n", kDataLast}) {
        SCOPED_TRACE(description);
        EmulatedDisc disc(description);
        EmulatedPlayer ui(*disc.system);
        TKsCdPlayer& player = *ui.player;
        // With the SCSI routes turned off, only the CD-audio device is left to read the disc.
        player.NoAspi = player.NoSpti = true;
        ASSERT_EQ(player.GetCdDrives(), 1);
        ASSERT_TRUE(player.GetMciAvails(0));
        ASSERT_FALSE(player.GetAspiAvails(0) || player.GetSptiAvails(0));
        TCdToc scsi;
        // The reference table is read straight through SPTI so that the device's table and
        // identifiers can be compared with it.
        ASSERT_TRUE(ReadTocNormal(disc.system->Spti(), disc.rom, scsi));

        TCdToc toc;
        TCddbParams params;
        ASSERT_TRUE(player.GetDiscInfo("V:", toc, params));
        const int count = TocTrackCount(scsi);
        ASSERT_EQ(TocTrackCount(toc), count);
        EXPECT_EQ(toc.leadOut, scsi.leadOut);
        // The last entry ends at the lead-out, so the last track plays to the disc's end.
        EXPECT_EQ(toc.tracks[count - 1].end, scsi.leadOut);
        EXPECT_EQ(params.CdPlayerId, ComputeCdPlayerId(scsi)) << "the identifier stored files are keyed by";
        EXPECT_EQ(params.CddbId, ComputeCddbId(scsi));
        EXPECT_EQ(player.GetLeadOut(0, 0), AddressToFrames(scsi.leadOut));

        // The last audio track, as the track list makes it from this table.
        const int last = toc.tracks[count - 1].dataTrack ? count - 1 : count;
        TTrackInfo track;
        track.DriveLetter = "V:";
        track.TrackNumber = last;
        // Track numbers count from 1 and the table from 0.
        track.StartAddress = toc.tracks[last - 1].start;
        track.EndAddress = toc.tracks[last - 1].end;
        ASSERT_TRUE(player.Open(0));
        player.SetCurrentTrack(&track);
        ASSERT_TRUE(player.Play()) << "the device plays up to the lead-out";
        // Advances by the track's length in ms at 75 frames a second: for example, the 30 s single
        // track has 2250 frames, giving 30000 ms.
        disc.Advance(milliseconds((AddressToFrames(track.EndAddress) - AddressToFrames(track.StartAddress)) * 1000 / 75));
        EXPECT_TRUE(ui.PumpUntil([&] { return ui.ends == 1; }));
        EXPECT_EQ(ui.errors, 0);
    }
}

} // namespace
} // namespace vantrel
