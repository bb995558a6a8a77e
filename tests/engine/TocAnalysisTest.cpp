// The table-of-contents analyses of the player component: pre-gaps found by every Q
// method on generated discs, the table rebuilt from the sub-channel, cancelling, drives
// that fail or hang mid-analysis, and the CD-audio and transport rules of GetDiscInfo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "PlayerFixture.h"
#include "common/TempDir.h"
#include "common/TestDisc.h"
#include "drive/DriveSystem.h"
#include "engine/KsCdPlayer.h"
#include "engine/ScsiDriveServices.h"
#include "vdrive/DiscMaker.h"
#include "vdrive/drive/EmulatedScsiDevice.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using ::testing::_;
using ::testing::DoAll;
using ::testing::ElementsAre;
using ::testing::Return;
using ::testing::SetArgReferee;

// Hidden audio before track 1, a track without pre-gap, a short and a long pre-gap (the
// long one around an index 2), and a data track with a pre-gap. Absolute frames: track 1
// at 375, track 2 at 1875, track 3 at 2625/2775 (index 0/1), track 4 at 3675/8925, track 5
// at 9525/9750, lead-out 10500.
const char* const kGapsDisc = "disc hidden=00:03:00\n"
                              "track length=00:20:00\n"
                              "track length=00:10:00\n"
                              "track length=00:12:00 pregap=00:02:00\n"
                              "track length=00:08:00 pregap=01:10:00 index=00:04:00\n"
                              "track length=00:10:00 pregap=00:03:00 data=1\n";
// Two audio tracks, then a data track in a second session.
const char* const kTwoSessions = "disc\n"
                                 "track length=00:10:00\n"
                                 "track length=00:10:00 pregap=00:02:00\n"
                                 "track length=00:20:00 data=1 session=2\n";

// Turns a table address into an absolute frame count, so checks compare plain numbers with the
// generated disc's positions.
std::int64_t F(TCdAddress address)
{
    return AddressToFrames(address);
}

// Hands commands to the emulated drive, keeping the sector of every READ CD.
class LoggingDevice : public IScsiDevice {
public:
    explicit LoggingDevice(vdrive::VirtualDrive& drive) : inner_(drive) {}
    // Opcode 0xBE is READ CD, and bytes 2 to 5 of its command block hold the starting sector
    // big-endian. Every other command passes through unlogged. The lock is needed because analyses
    // send commands from a worker thread while the test may read the log.
    bool Execute(const ScsiRequest& request, ScsiSense& sense) override
    {
        // The length check makes sure bytes 2 to 5 exist before they are read.
        if (request.cdb && request.cdbLength >= 6 && request.cdb[0] == 0xBE) {
            std::scoped_lock lock(mutex_);
            readCd_.push_back(static_cast<std::int32_t>(request.cdb[2] << 24 | request.cdb[3] << 16 |
                                                        request.cdb[4] << 8 | request.cdb[5]));
        }
        return inner_.Execute(request, sense);
    }
    // Returns a copy made under the lock, so the caller can walk it while commands still arrive.
    std::vector<std::int32_t> ReadCdSectors()
    {
        std::scoped_lock lock(mutex_);
        return readCd_;
    }

private:
    vdrive::EmulatedScsiDevice inner_;
    std::mutex mutex_;
    std::vector<std::int32_t> readCd_;
};

// A disc made for the test in an emulated drive "V:" reached through the adapter path,
// and a player component over it. The drive's delay option can be made to hang from a
// chosen read on: reads before it come at once, the rest wait until the test ends.
class EmulatedToc {
public:
    // aspiWait is handed to the drive system as the adapter path's wait. fastReads counts the
    // sleeps that return at once, and the default of 1 << 30 means no sleep ever blocks.
    explicit EmulatedToc(const std::string& description, const std::string& options = "",
                         std::chrono::milliseconds aspiWait = 10s, int fastReads = 1 << 30)
        : fastReads_(fastReads)
    {
        disc = testing::MakeTestDisc(dir, description);
        vdrive::DriveOptions driveOptions;
        std::string error;
        EXPECT_TRUE(vdrive::ParseDriveOptions(options, driveOptions, error)) << error;
        drive = std::make_unique<vdrive::VirtualDrive>(driveOptions);
        // Each sleep uses up one fast read. Once none are left, a sleep waits its full time or
        // until the destructor sets released_, whichever comes first. With fastReads 3, the first
        // three sleeps return at once and every later one blocks.
        drive->SetSleep([this](int ms) {
            std::unique_lock lock(mutex_);
            if (fastReads_-- > 0)
                return;
            wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return released_; });
        });
        drive->Insert(disc);
        device = std::make_unique<LoggingDevice>(*drive);
        // An empty sysfs tree: no real drives take part.
        system = std::make_unique<TDriveSystem>(std::vector<TDriveSystem::Emulated>{{device.get(), "V:"}},
                                                dir.Path().string(), aspiWait);
        TKsCdPlayer::Engines engines;
        engines.drives = std::make_unique<TScsiDriveList>(*system);
        engines.commands = std::make_unique<TScsiDriveCommands>(*system);
        player = std::make_unique<TKsCdPlayer>(std::move(engines));
        player->NoMci = true;
        // The list must hold exactly the one emulated drive, which the tests then address as drive
        // 0 or as "V:".
        EXPECT_EQ(player->GetCdDrives(), 1);
        // Every analysis reports to a sink that keeps the notification codes.
        player->SetProgressFactory([this](TKsCdPlayer&) {
            return std::make_unique<TProgressSink>([this](int code, int) {
                // Codes pile up over every analysis of this object. Plain clears them, so a test's
                // expectation covers only the analysis it runs next.
                codes.push_back(code);
                if (onNotify)
                    onNotify(code);
            });
        });
    }
    ~EmulatedToc()
    {
        player.reset();
        {
            // The release happens in the destructor body. Any blocked sleep therefore ends before
            // system, device and drive are destroyed, which happens in reverse declaration order
            // after the body.
            std::scoped_lock lock(mutex_);
            released_ = true;
        }
        wake_.notify_all(); // a hung read ends, so the adapter's worker can be joined
    }

    // Absolute frames of track n's index 0 and index 1 as generated.
    std::int64_t Gap(int n) const { return disc->FindTrack(n)->pregapStart + kLeadInFrames; }
    // The generator counts without the lead-in, and adding kLeadInFrames gives absolute frames.
    // For kGapsDisc, track 1's 225 frames of hidden audio plus 150 gives 375.
    std::int64_t Start(int n) const { return disc->FindTrack(n)->start + kLeadInFrames; }
    std::int64_t LeadOut() const { return disc->LeadOut() + kLeadInFrames; }
    // The number of generated tracks, data tracks included.
    int Tracks() const { return static_cast<int>(disc->tracks.size()); }

    // The drive's own table, as read without analysis.
    TCdToc Plain(int readTocMode)
    {
        TCdToc toc;
        TCddbParams params;
        // PreGapMode is set to 0 so that this read runs no analysis, and it is restored
        // afterwards. ReadTocMode is not restored, so later GetDiscInfo calls read the table in
        // the same form.
        const int mode = player->GetDriveSettings(0).PreGapMode;
        player->EditDriveSettings(0, [&](TDriveSettings& s) { s.ReadTocMode = readTocMode; });
        player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMode = 0; });
        EXPECT_TRUE(player->GetDiscInfo("V:", toc, params));
        player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMode = mode; });
        // Drops the codes of this read so they never mix with those of the analysis under test.
        codes.clear();
        return toc;
    }

    testing::TempDir dir;
    std::shared_ptr<const vdrive::Disc> disc;
    std::unique_ptr<vdrive::VirtualDrive> drive;
    std::unique_ptr<LoggingDevice> device;
    std::unique_ptr<TDriveSystem> system;
    std::unique_ptr<TKsCdPlayer> player;
    std::vector<int> codes;                 // written by the worker, read after the analysis
    std::function<void(int code)> onNotify; // on the worker's thread

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    int fastReads_;
};

// ---------------------------------------------------------------------------------
// Pre-gaps

TEST(TocAnalysis, PreGapsAreFoundByEveryMethodToTheFrame)
{
    // method chooses how Q is read. Under preGapMode 1 a found index 0 also becomes the track's
    // start; under mode 2 it only becomes the pre-gap start, as the checks below expect.
    struct Case {
        int method, preGapMode;
        bool dataGapFound; // READ CDDA cannot read a data track's sectors
    };
    // With methods 0 and 1 the data track's pre-gap is not found, so track 5 stays at its index 1.
    for (const Case c : {Case{0, 1, false}, Case{1, 2, false}, Case{2, 1, true}, Case{3, 2, true}}) {
        SCOPED_TRACE(::testing::Message() << "method " << c.method << ", mode " << c.preGapMode);
        EmulatedToc e(kGapsDisc);
        e.player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMethod = c.method; });
        e.player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMode = c.preGapMode; });
        TCdToc toc;
        TCddbParams params;
        ASSERT_TRUE(e.player->GetDiscInfo("V:", toc, params));
        EXPECT_EQ(e.player->GetLastAnalysisStatus(), asFinished);
        // One step for each searched track, 2 to 5, then a fill before the closing code.
        EXPECT_THAT(e.codes, ElementsAre(anReset, anTotal, anStep, anStep, anStep, anStep, anFill, anFinished));
        ASSERT_EQ(toc.trackCount, 5);

        // Where each track's index 0 was found: the generated one, or the track's own
        // start where it has no pre-gap or the method cannot read it.
        std::vector<std::int64_t> gap(6);
        for (int n = 2; n <= 5; ++n)
            gap[n] = n == 5 && !c.dataGapFound ? e.Start(5) : e.Gap(n);
        EXPECT_EQ(gap[2], e.Start(2)) << "track 2 has no pre-gap";
        // A pre-gap of 01:10:00 is 70 seconds × 75 = 5250 frames, that is 8925 − 3675.
        EXPECT_EQ(e.Start(4) - e.Gap(4), 5250) << "the long pre-gap";

        EXPECT_EQ(F(toc.tracks[0].start), e.Start(1)) << "the hidden audio stays before track 1";
        // Track 1 is never searched, because the hidden audio does not count as a pre-gap.
        EXPECT_EQ(F(toc.tracks[0].preGapStart), 0);
        for (int n = 2; n <= 5; ++n) {
            const TCdTrackEntry& entry = toc.tracks[n - 1];
            const TCdTrackEntry& before = toc.tracks[n - 2];
            EXPECT_EQ(F(entry.preGapStart), gap[n]) << "track " << n;
            // In both modes the previous track's two ends move back to the found index 0.
            EXPECT_EQ(F(before.endBeforeGap), gap[n]) << "track " << n - 1;
            EXPECT_EQ(F(before.end), gap[n]) << "track " << n - 1 << " ends where the next pre-gap begins";
            // Under mode 1, track 4 starts at 3675. Under mode 2 it keeps 8925 while its
            // preGapStart is 3675.
            EXPECT_EQ(F(entry.start), c.preGapMode == 1 ? gap[n] : e.Start(n)) << "track " << n;
        }
        EXPECT_EQ(F(toc.tracks[4].end), e.LeadOut());
        EXPECT_EQ(e.player->GetTrack1Address(0), e.Start(1));
        EXPECT_EQ(e.player->GetLeadOut(0, 0), e.LeadOut());
        // Plain runs after the analysis, so the identifier is compared with the unanalysed table.
        EXPECT_EQ(params.CddbId, ComputeCddbId(e.Plain(0))) << "identifiers come from the table as read";
    }
}

TEST(TocAnalysis, FirstTrackOfALaterSessionIsNotSearched)
{
    EmulatedToc e(kTwoSessions);
    // ReadTocMode 1 reads the full table, which carries the sessions; sessionCount is 2 below only
    // because of it.
    e.player->EditDriveSettings(0, [&](TDriveSettings& s) { s.ReadTocMode = 1; });
    e.player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMode = 1; });
    // Method 2 searches with READ CD, which is the only command LoggingDevice records.
    e.player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMethod = 2; });
    TCdToc toc;
    TCddbParams params;
    ASSERT_TRUE(e.player->GetDiscInfo("V:", toc, params));
    EXPECT_EQ(e.player->GetLastAnalysisStatus(), asFinished);
    ASSERT_EQ(toc.sessionCount, 2);
    EXPECT_EQ(F(toc.tracks[1].start), e.Gap(2)) << "track 2 starts at its index 0";
    EXPECT_EQ(F(toc.tracks[0].end), e.Gap(2));
    EXPECT_EQ(F(toc.tracks[2].start), e.Start(3)) << "the data track keeps its table values";
    EXPECT_EQ(F(toc.tracks[2].preGapStart), e.Start(3));
    // Track 2 ends at session 1's lead-out rather than at track 3, so no search runs past it.
    EXPECT_EQ(F(toc.tracks[1].end), F(toc.sessions[0].leadOut));
    // READ CD sectors count from 0 while absolute frames count from the lead-in, so the bound
    // drops kLeadInFrames.
    const std::int64_t sessionOneEnd = F(toc.sessions[0].leadOut) - kLeadInFrames;
    for (const std::int32_t sector : e.device->ReadCdSectors())
        EXPECT_LT(sector, sessionOneEnd) << "a read beyond the first session";
    EXPECT_EQ(e.player->GetLeadOut(0, 1), F(toc.sessions[0].leadOut));
    // Session 2's lead-out is the disc's own lead-out.
    EXPECT_EQ(e.player->GetLeadOut(0, 2), e.LeadOut());
}

// Read in the normal form, the last audio track before a second session would run on
// through the first session's lead-out and the gap up to the data track.
TEST(TocAnalysis, TheNormalTableEndsTheAudioAtItsSessionsLeadOut)
{
    EmulatedToc e(kTwoSessions);
    // The full read comes first, so that both tables come from the same disc and the normal one is
    // read last with ReadTocMode 0.
    const TCdToc full = e.Plain(1);
    const TCdToc normal = e.Plain(0);
    EXPECT_EQ(normal.sessionCount, 0) << "still the normal form";
    // The normal table's track 2 is cut at the first session's lead-out, a value only the full
    // table states.
    EXPECT_EQ(F(normal.tracks[1].end), F(full.sessions[0].leadOut));
    EXPECT_EQ(F(normal.tracks[1].endBeforeGap), F(full.sessions[0].leadOut));
    EXPECT_LT(F(normal.tracks[1].end), e.Start(3));
    EXPECT_EQ(F(normal.tracks[0].end), F(normal.tracks[1].start)) << "inside the session nothing moves";
    EXPECT_EQ(F(normal.tracks[2].start), e.Start(3));
    EXPECT_EQ(F(normal.leadOut), e.LeadOut());
}

// ---------------------------------------------------------------------------------
// The table from the sub-channel

TEST(TocAnalysis, ManualTableMatchesTheGeneratedOne)
{
    for (const char* description : {kGapsDisc, kTwoSessions}) {
        EmulatedToc e(description);
        // The drive's full table is read before the analysis. Plain leaves ReadTocMode at 1 and
        // clears the codes.
        const TCdToc advanced = e.Plain(1);
        TCdToc toc;
        TCddbParams params;
        ASSERT_TRUE(e.player->GetTocManual("V:", toc, params));
        EXPECT_EQ(e.player->GetLastAnalysisStatus(), asFinished);
        const int tracks = e.Tracks();
        ASSERT_EQ(toc.trackCount, tracks);
        for (int n = 1; n <= tracks; ++n) {
            SCOPED_TRACE(::testing::Message() << "track " << n);
            const TCdTrackEntry& entry = toc.tracks[n - 1];
            EXPECT_EQ(F(entry.start), e.Start(n));
            // In kTwoSessions, track 1 ends at track 2's start, track 2 at session 1's lead-out,
            // and track 3 at session 2's lead-out.
            EXPECT_EQ(F(entry.end), n < tracks && e.disc->FindTrack(n + 1)->session == e.disc->FindTrack(n)->session
                                        ? e.Start(n + 1)
                                        : F(toc.sessions[entry.session - 1].leadOut));
            // Both discs end with their only data track.
            EXPECT_EQ(entry.dataTrack, n == tracks ? 1 : 0);
            EXPECT_EQ(entry.trackNumber, n);
            EXPECT_EQ(entry.session, e.disc->FindTrack(n)->session);
        }
        EXPECT_EQ(F(toc.leadOut), e.LeadOut());
        // memcmp also compares padding bytes, so the two tables must agree in every byte and not
        // only in every field.
        EXPECT_EQ(std::memcmp(&toc, &advanced, sizeof toc), 0) << "the drive's own full table, byte for byte";
        const TCddbParams expected = MakeCddbParams(advanced);
        EXPECT_EQ(params.CddbId, expected.CddbId);
        EXPECT_EQ(params.CdPlayerId, expected.CdPlayerId);
        EXPECT_EQ(params.Frames, expected.Frames);
        EXPECT_EQ(e.player->GetTrack1Address(0), e.Start(1));
        EXPECT_EQ(e.player->GetLeadOut(0, 0), e.LeadOut());
    }
}

TEST(TocAnalysis, ManualTableThenPreGaps)
{
    EmulatedToc e(kGapsDisc);
    // Mode 2 leaves starts at index 1. Method 3 also finds the data track's pre-gap, as in the
    // first test.
    e.player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMode = 2; });
    e.player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMethod = 3; });
    TCdToc toc;
    TCddbParams params;
    ASSERT_TRUE(e.player->GetTocManual("V:", toc, params));
    EXPECT_EQ(F(toc.tracks[2].start), e.Start(3));
    // Track 2 now ends at track 3's index 0, 2625, while track 3 still starts at 2775.
    EXPECT_EQ(F(toc.tracks[1].end), e.Gap(3));
    EXPECT_EQ(F(toc.tracks[2].end), e.Gap(4));
    // Plain(1) runs after the analysis and gives the full table without pre-gaps, the same form
    // GetTocManual builds.
    EXPECT_EQ(params.CddbId, ComputeCddbId(e.Plain(1))) << "identifiers from the table before the pre-gaps";
}

// ---------------------------------------------------------------------------------
// Cancel

TEST(TocAnalysis, CancelledPreGapAnalysisMovesNoStartOrEnd)
{
    // The cancel comes before the search of track `cancelAt`; earlier results stay.
    for (const int cancelAt : {2, 4}) {
        SCOPED_TRACE(::testing::Message() << "cancel before track " << cancelAt);
        EmulatedToc e(kGapsDisc);
        // Also leaves ReadTocMode at 0 for the analysis below.
        const TCdToc plain = e.Plain(0);
        // With cancelAt 4, tracks 2 and 3 must still be found, which proves that this early cancel
        // does not carry over into the next analysis.
        e.player->CancelDlgOperation(); // no analysis runs: nothing to cancel
        e.player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMode = 1; });
        e.player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMethod = 3; });
        int steps = 0;
        // Runs on the worker thread. The k-th step comes before the search of track k + 1, so
        // cancelling at step cancelAt − 1 stops before track cancelAt. With 4, tracks 2 and 3 are
        // searched.
        e.onNotify = [&](int code) {
            if (code == anStep && ++steps == cancelAt - 1)
                e.player->CancelDlgOperation();
        };
        TCdToc toc;
        TCddbParams params;
        // A cancelled pre-gap analysis still returns the table as read.
        EXPECT_TRUE(e.player->GetDiscInfo("V:", toc, params));
        EXPECT_EQ(e.player->GetLastAnalysisStatus(), asCancel);
        // The current status goes back to idle, while the last one keeps the cancel.
        EXPECT_EQ(e.player->GetAnalysisStatus(), asIdle);
        ASSERT_FALSE(e.codes.empty());
        EXPECT_EQ(e.codes.back(), anCancelled);
        for (int i = 0; i < 5; ++i) {
            // Although PreGapMode is 1, a cancel moves no start or end, not even for the tracks
            // already searched.
            EXPECT_EQ(toc.tracks[i].start, plain.tracks[i].start) << i;
            EXPECT_EQ(toc.tracks[i].end, plain.tracks[i].end) << i;
            const int n = i + 1;
            const bool searched = n >= 2 && n < cancelAt;
            EXPECT_EQ(F(toc.tracks[i].preGapStart), searched ? e.Gap(n) : F(plain.tracks[i].preGapStart)) << i;
        }
        if (cancelAt == 2) {
            EXPECT_EQ(std::memcmp(&toc, &plain, sizeof toc), 0) << "cancelled before any search: nothing changed";
        }
    }
}

TEST(TocAnalysis, CancelledTableAnalysisFails)
{
    EmulatedToc e(kGapsDisc);
    // Cancels at the first step of the table analysis.
    e.onNotify = [&](int code) {
        if (code == anStep)
            e.player->CancelDlgOperation();
    };
    TCdToc toc;
    TCddbParams params;
    // Unlike a cancelled pre-gap search, a cancelled table analysis fails outright, and the test
    // expects an empty table and a zero identifier.
    EXPECT_FALSE(e.player->GetTocManual("V:", toc, params));
    EXPECT_EQ(e.player->GetLastAnalysisStatus(), asCancel);
    EXPECT_EQ(e.codes.back(), anCancelled);
    EXPECT_EQ(toc.trackCount, 0);
    EXPECT_EQ(params.CddbId, 0u);
}

// ---------------------------------------------------------------------------------
// Drives that fail

TEST(TocAnalysis, AFailedSearchLeavesItsTrackAndTheAnalysisGoesOn)
{
    // Sector 2325 (absolute 2475) is the first Q read of track 3's search: two thirds
    // from track 2's start (1875) to track 3's (2775). The hanging drive answers three
    // reads (track 2's search, which finds no pre-gap anyway), then takes a minute over
    // each; the adapter path gives up after 300 ms, so every later search fails.
    struct Case {
        const char* name;
        const char* options;
        int method;
        std::chrono::milliseconds wait;
        int fastReads;
    };
    // errors=2325 makes that one sector fail. The hanging cases pair delay=60000 with a 300 ms
    // adapter wait and three fast sleeps.
    const Case cases[] = {
        {"read error, READ CDDA", "errors=2325", 1, 10s, 1 << 30},
        {"read error, READ CD", "errors=2325", 2, 10s, 1 << 30},
        {"read error, automatic", "errors=2325", 0, 10s, 1 << 30},
        {"hang, READ CDDA", "delay=60000", 1, 300ms, 3},
        {"hang, automatic", "delay=60000", 0, 300ms, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the hanging cases pass fewer fast reads than the default.
        const bool hang = c.fastReads < (1 << 30);
        EmulatedToc e(kGapsDisc, c.options, c.wait, c.fastReads);
        const TCdToc plain = e.Plain(0);
        e.player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMode = 1; });
        e.player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PreGapMethod = c.method; });
        TCdToc toc;
        TCddbParams params;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(e.player->GetDiscInfo("V:", toc, params));
        // Four searches, each giving up after at most 300 ms, stay far below ten seconds, whereas
        // a single blocked read would last a minute.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "one give-up per failed search, not a minute";
        EXPECT_EQ(e.player->GetLastAnalysisStatus(), asFinished);
        EXPECT_THAT(e.codes, ElementsAre(anReset, anTotal, anStep, anStep, anStep, anStep, anFill, anFinished));
        if (hang) {
            // Reads hang from the fourth on. Requests are independent of each other, so the
            // automatic method's sub-channel position reads still get through: whatever a
            // search found must be right, and a failed one keeps its table values.
            for (int n = 2; n <= 5; ++n) {
                const std::int64_t found = F(toc.tracks[n - 1].preGapStart);
                EXPECT_TRUE(found == e.Start(n) || found == e.Gap(n)) << "track " << n << ": " << found;
            }
            if (c.method == 1) {
                EXPECT_EQ(std::memcmp(&toc, &plain, sizeof toc), 0) << "with reads alone no search found anything";
            }
            continue;
        }
        // Track 3's search failed: it keeps its table values. The others found theirs
        // (READ CDDA cannot read the data track's pre-gap).
        for (int n = 2; n <= 5; ++n) {
            // Track 3's search meets sector 2325. Track 5 is kept under methods 0 and 1, which do
            // not find a data track's pre-gap.
            const bool kept = n == 3 || (n == 5 && c.method != 2);
            const std::int64_t gap = kept ? e.Start(n) : e.Gap(n);
            EXPECT_EQ(F(toc.tracks[n - 1].preGapStart), gap) << "track " << n;
            // PreGapMode is 1, so the start follows the pre-gap start.
            EXPECT_EQ(F(toc.tracks[n - 1].start), gap) << "track " << n;
            EXPECT_EQ(F(toc.tracks[n - 2].end), gap) << "track " << n - 1;
        }
        // Confirms that track 4, searched after the failure, really has a pre-gap, so finding it
        // shows the analysis went on.
        EXPECT_NE(e.Gap(4), e.Start(4)) << "a track after the failed one was searched";
    }
}

// ---------------------------------------------------------------------------------
// The searches over a scripted sub-channel

// Track 1 from 150, track 2's index 0 at 1000 and index 1 at 1100, lead-out 2000. Every
// seventh frame carries a catalogue number (ADR 2) instead of a position; `noPosition`
// makes every frame do so.
void ScriptedQ(std::int64_t frame, bool noPosition, TQRecord& q)
{
    q.fill(0);
    // The low nibble of byte 0 is the ADR: 1 for a position, 2 for a catalogue number. Frame 1099
    // is 7 × 157, so the last frame of the gap has no position and a search must step over it.
    q[0] = noPosition || frame % 7 == 0 ? 0x02 : 0x01;
    // Track 1 before 1000, track 2 up to 1999, and from 2000 the lead-out, 0xAA.
    q[1] = frame < 1000 ? 1 : frame < 2000 ? 2 : 0xAA;
    // Index 0 from 1000 up to 1099, index 1 everywhere else.
    q[2] = frame >= 1000 && frame < 1100 ? 0 : 1;
    // A control nibble of 8 from frame 1000 on, which the start search returns as 0x8.
    q[0] |= frame >= 1000 ? 0x80 : 0x00; // track 2 has four channels
    // Absolute minute, second and frame as plain binary values, for example 1100 → 0, 14, 50.
    q[7] = static_cast<std::uint8_t>(frame / 4500);
    q[8] = static_cast<std::uint8_t>(frame / 75 % 60);
    q[9] = static_cast<std::uint8_t>(frame % 75);
}

TEST(TocAnalysis, SearchesStepOverFramesWithoutAPosition)
{
    struct Case {
        int method;
        bool noPosition;
    };
    for (const Case c : {Case{1, false}, Case{3, false}, Case{1, true}, Case{3, true}}) {
        SCOPED_TRACE(::testing::Message() << "method " << c.method << (c.noPosition ? ", no position" : ""));
        int reads = 0;
        // Only the frame is used. Every read succeeds and is counted.
        const TQReader read = [&](int, std::int64_t frame, TQRecord& q) {
            ++reads;
            ScriptedQ(frame, c.noPosition, q);
            return true;
        };
        std::atomic<std::uint8_t> status{asIdle};
        std::int64_t gap = 0;
        // The search is given 1100, 150 and 2, which are track 2's index 1, track 1's start and
        // the track number in the script.
        const TSearchResult indexZero = GetIndexZeroPos(read, c.method, gap, 1100, 150, 2, &status);
        if (c.noPosition) {
            EXPECT_EQ(indexZero, TSearchResult::NotFound);
            // With no position anywhere, method 3 gives up after 500 reads and method 1 after 100.
            EXPECT_EQ(reads, c.method == 3 ? 500 : 100) << "the read budget";
        } else {
            ASSERT_EQ(indexZero, TSearchResult::Found);
            EXPECT_EQ(gap, 1000);
        }
        reads = 0;
        std::int64_t start = 0;
        std::uint8_t control = 0;
        const TSearchResult index1 = GetTrackStartPos(read, control, start, 2000, 150, 2, status);
        if (c.noPosition) {
            EXPECT_EQ(index1, TSearchResult::NotFound);
            EXPECT_EQ(reads, 500);
        } else {
            ASSERT_EQ(index1, TSearchResult::Found);
            EXPECT_EQ(start, 1100);
            // The high nibble of q[0], 0x80, reported as 0x8.
            EXPECT_EQ(control, 0x8);
        }
    }
}

TEST(TocAnalysis, AFailedReadEndsTheIndexZeroSearchButNotTheStartSearch)
{
    // Which reads fail, by their number counting from 1.
    struct Case {
        const char* name;
        bool (*fails)(int read);
        bool startFound;
    };
    // In "every other read" the first read fails, so the index-zero search there stops after one
    // read.
    const Case cases[] = {
        {"the third read", [](int n) { return n == 3; }, true},
        {"every other read", [](int n) { return n % 2 == 1; }, true},
        {"every read", [](int) { return true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> asked;
        std::vector<bool> failed;
        const TQReader read = [&](int, std::int64_t frame, TQRecord& q) {
            asked.push_back(frame);
            // Reads are numbered from 1. Because asked is cleared, the numbering starts again for
            // the start search.
            failed.push_back(c.fails(static_cast<int>(asked.size())));
            ScriptedQ(frame, false, q);
            return !failed.back();
        };
        std::atomic<std::uint8_t> status{asIdle};

        std::int64_t gap = 0;
        const TSearchResult indexZero = GetIndexZeroPos(read, 1, gap, 1100, 150, 2, &status);
        EXPECT_EQ(indexZero, TSearchResult::NotFound);
        const auto firstFailure = std::find(failed.begin(), failed.end(), true);
        EXPECT_EQ(asked.size(), static_cast<std::size_t>(firstFailure - failed.begin()) + 1) << "no read after it";

        asked.clear();
        failed.clear();
        std::int64_t start = 0;
        std::uint8_t control = 0;
        const TSearchResult index1 = GetTrackStartPos(read, control, start, 2000, 150, 2, status);
        if (!c.startFound) {
            EXPECT_EQ(index1, TSearchResult::NotFound);
            // When every read fails, the start search still uses its whole budget of 500 reads.
            EXPECT_EQ(asked.size(), 500u) << "every attempt was made";
            continue;
        }
        ASSERT_EQ(index1, TSearchResult::Found);
        EXPECT_EQ(start, 1100);
        // Each failed read is followed by a read of the same frame: the start search retries
        // rather than moving on.
        for (std::size_t i = 0; i + 1 < asked.size(); ++i) {
            if (failed[i]) {
                EXPECT_EQ(asked[i + 1], asked[i]) << "read " << i + 1 << " is asked again";
            }
        }
    }
}

TEST(TocAnalysis, ProgressCountsStepsAndFillsTheBar)
{
    TProgressState state;
    state.baseCaption = state.caption = "Scan";
    EXPECT_FALSE(state.Apply(anReset, 0));
    // Apply returns false for every code that does not close the analysis.
    EXPECT_FALSE(state.Apply(anTotal, 5));
    // A total of 5 gives a bar maximum of 6 and starts the bar at 1, shown as step 1 of 5.
    EXPECT_EQ(state.caption, "Scan... (1/5)");
    EXPECT_EQ(state.barMax, 6);
    EXPECT_EQ(state.barPos, 1);
    state.Apply(anStep, 0);
    state.Apply(anStep, 0);
    // Each step adds one to both the bar and the caption's count.
    EXPECT_EQ(state.caption, "Scan... (3/5)");
    EXPECT_EQ(state.barPos, 3);
    state.Apply(anFill, 0);
    // Fill jumps to the maximum, 6.
    EXPECT_EQ(state.barPos, 6);
    state.Apply(anAdvance, 0);
    EXPECT_EQ(state.barPos, 6) << "never past the maximum";
    state.Apply(anReset, 0);
    state.Apply(anTotal, 1);
    EXPECT_EQ(state.barMax, 2);
    EXPECT_EQ(state.barPos, 0) << "a single step starts empty";
    // Only the three closing codes return true.
    for (const int closing : {anFailed, anFinished, anCancelled})
        EXPECT_TRUE(state.Apply(closing, 0));
}

// ---------------------------------------------------------------------------------
// GetDiscInfo over test doubles: the CD-audio device and the transports

class DiscInfoTest : public testing::PlayerTest {
protected:
    // The CD-audio device's disc: two tracks at 00:02:00 and 01:00:00, the second 02:00:00
    // long and a data track.
    void DeviceDisc(const std::string& identity, std::uint32_t serial)
    {
        // These are defaults for any call. Track 2 at 01:00:00 is 4500 frames and 02:00:00 long is
        // 9000, so the lead-out is 13500, which is 180 seconds.
        ON_CALL(*cd, MediaIdentity).WillByDefault(DoAll(SetArgReferee<1>(identity), Return(true)));
        ON_CALL(*cd, SetTimeFormatMsf).WillByDefault(Return(true));
        ON_CALL(*cd, TrackCount).WillByDefault(DoAll(SetArgReferee<1>(2), Return(true)));
        ON_CALL(*cd, TrackStart(_, 1, _)).WillByDefault(DoAll(SetArgReferee<2>(TCdAddress{0, 0, 2, 0}), Return(true)));
        ON_CALL(*cd, TrackStart(_, 2, _)).WillByDefault(DoAll(SetArgReferee<2>(TCdAddress{0, 1, 0, 0}), Return(true)));
        ON_CALL(*cd, TrackIsAudio(_, 1, _)).WillByDefault(DoAll(SetArgReferee<2>(true), Return(true)));
        ON_CALL(*cd, TrackIsAudio(_, 2, _)).WillByDefault(DoAll(SetArgReferee<2>(false), Return(true)));
        ON_CALL(*cd, TrackLength(_, 2, _))
            .WillByDefault(DoAll(SetArgReferee<2>(TCdAddress{0, 2, 0, 0}), Return(true)));
        ON_CALL(*cd, VolumeSerial).WillByDefault(Return(serial));
    }
};

TEST_F(DiscInfoTest, WithoutScsiTheDeviceTableAndIdentityAreUsed)
{
    struct Case {
        const char* identity;
        std::uint32_t serial, cdPlayerId;
    };
    // An identity that reads as a decimal number becomes CdPlayerId; an empty one, or one like
    // "12AB", falls back to the volume serial.
    for (const Case c : {Case{"305419896", 7, 305419896}, Case{"", 7, 7}, Case{"12AB", 7, 7}}) {
        SCOPED_TRACE(c.identity);
        DeviceDisc(c.identity, c.serial);
        // A pre-gap analysis is asked for, yet without SCSI no Q read and no tray lock may happen.
        player->EditDriveSettings(2, [&](TDriveSettings& s) { s.PreGapMode = 1; });
        EXPECT_CALL(*commands, ReadQ).Times(0);
        EXPECT_CALL(*commands, LockTray).Times(0);
        TCdToc toc;
        TCddbParams params;
        params.Frames = "kept";
        ASSERT_TRUE(player->GetDiscInfo("F:", toc, params));
        ASSERT_EQ(toc.trackCount, 2);
        // Track 1 ends where track 2 starts, 01:00:00.
        EXPECT_EQ(F(toc.tracks[0].end), 4500);
        EXPECT_EQ(toc.tracks[1].dataTrack, 1);
        EXPECT_EQ(F(toc.leadOut), 4500 + 9000) << "the last track's start and length";
        EXPECT_EQ(F(toc.tracks[1].end), F(toc.leadOut));
        EXPECT_EQ(toc.sessionCount, 0);
        EXPECT_EQ(params.CdPlayerId, c.cdPlayerId);
        EXPECT_EQ(params.CddbId, ComputeCddbId(toc));
        EXPECT_EQ(params.TotalSeconds, 180u);
        EXPECT_EQ(params.Frames, "kept") << "the frames text comes only from a SCSI table";
        EXPECT_EQ(player->GetLastAnalysisStatus(), asIdle) << "no analysis ran";
        EXPECT_EQ(player->GetLeadOut(2, 0), 13500);
        ::testing::Mock::VerifyAndClearExpectations(commands);
    }
}

TEST_F(DiscInfoTest, FullTableRefusedFallsBackToTheNormalForm)
{
    TCdToc normal{};
    normal.firstTrack = normal.lastTrack = normal.trackCount = 1;
    normal.tracks[0].start = TCdAddress{0, 0, 2, 0};
    normal.tracks[0].end = normal.tracks[1].start = normal.leadOut = TCdAddress{0, 3, 0, 0};
    // Drive 1 is reached over ASPI. The refused full read must be followed by exactly one normal
    // read.
    EXPECT_CALL(*commands, ReadTocAdvanced(1, Transport::Aspi, false, _)).WillOnce(Return(false));
    EXPECT_CALL(*commands, ReadTocNormal(1, Transport::Aspi, _))
        .WillOnce(DoAll(SetArgReferee<2>(normal), Return(true)));
    player->EditDriveSettings(1, [&](TDriveSettings& s) { s.ReadTocMode = 1; });
    TCdToc toc;
    TCddbParams params;
    ASSERT_TRUE(player->GetDiscInfo("E:", toc, params));
    EXPECT_EQ(toc.sessionCount, 0);
    // 2 from track 1 starting at second 2, 178 for the seconds from there to the 180-second
    // lead-out, and 1 for the track count.
    EXPECT_EQ(params.CddbId, (2u << 24) + (178u << 8) + 1);
    EXPECT_EQ(params.CdPlayerId, 13862u);
    EXPECT_EQ(params.Frames, "");
    // 00:02:00 is 2 × 75 = 150 frames.
    EXPECT_EQ(player->GetTrack1Address(1), 150);
}

TEST_F(DiscInfoTest, NoWayToTheDiscFails)
{
    TCdToc toc;
    TCddbParams params;
    EXPECT_FALSE(player->GetDiscInfo("G:", toc, params));
    EXPECT_FALSE(player->GetDiscInfo("Q:", toc, params));
    EXPECT_FALSE(player->GetTocManual("Q:", toc, params));
    EXPECT_FALSE(player->GetTocManual("G:", toc, params)) << "no transport: the analysis fails";
    EXPECT_EQ(player->GetLastAnalysisStatus(), asFailed);
}

TEST_F(DiscInfoTest, CdTextGoesThroughTheAdapterPathWhereThereIsOne)
{
    player->EditDriveSettings(0, [&](TDriveSettings& s) { s.PlayMode = pmDigital; });
    // Although SPTI is turned on for drive 0, the expectation below takes the CD-Text read over
    // Aspi.
    player->SetUseSpti(0, true);
    ASSERT_TRUE(player->GetUseSpti(0));
    EXPECT_CALL(*commands, ReadCdText(0, Transport::Aspi, _, 8, _))
        .WillOnce([](int, Transport, std::uint8_t* buffer, std::size_t, std::size_t& length) {
            buffer[0] = 0x12;
            length = 22;
            return true;
        });
    std::uint8_t buffer[8];
    // The 0xEE pre-fill shows whether the player clears the buffer, since the mock writes only
    // byte 0.
    std::memset(buffer, 0xEE, sizeof buffer);
    std::size_t length = 99;
    EXPECT_TRUE(player->ReadCdText("D:", buffer, sizeof buffer, length));
    EXPECT_EQ(length, 22u);
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[7], 0) << "zero-filled first";
    // A failure sets the length to 0.
    EXPECT_FALSE(player->ReadCdText("G:", buffer, sizeof buffer, length));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(player->ReadCdText("Q:", buffer, sizeof buffer, length));
}

TEST(TocAnalysis, CdTextFromTheEmulatedDrive)
{
    EmulatedToc e("disc title=\"Album\"\ntrack length=00:10:00 title=\"One\"\n");
    std::vector<std::uint8_t> buffer(4096);
    std::size_t length = 0;
    ASSERT_TRUE(e.player->ReadCdText("V:", buffer.data(), buffer.size(), length));
    // A 4-byte header plus at least three 18-byte packs, which is more than 58 bytes.
    EXPECT_GT(length, 4u + 3 * 18) << "header and packs";
    EXPECT_EQ(buffer[4], 0x80) << "the first pack is a title";
}

} // namespace
} // namespace vantrel
