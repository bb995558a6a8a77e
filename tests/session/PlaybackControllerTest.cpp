// The playback controller without any window: the real player component over an emulated
// drive, the controller's events pumped by the test. The play orders and their random
// rounds, rows joined into one play written to disk, a track that cannot be read, and a
// disc taken out or commands given while a track is starting.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/MainSettings.h"
#include "common/TempDir.h"
#include "engine/KsCdPlayer.h"
#include "session/DriveSession.h"
#include "session/PlaybackController.h"
#include "session/Ripper.h"
#include "vdrive/DiscMaker.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

const char* const kFiveTracks = "disc title=\"Album\" performer=\"Band\"\n"
                                "track length=00:03:00 title=\"One\"\n"
                                "track length=00:03:00 title=\"Two\"\n"
                                "track length=00:03:00 title=\"Three\"\n"
                                "track length=00:03:00 title=\"Four\"\n"
                                "track length=00:03:00 title=\"Five\"";

// What a front end would see: the rows started, the read errors, the selection.
class RecordingView : public IPlaybackView {
public:
    explicit RecordingView(const TTrackRows& rows) : rows_(rows) {}
    int SelectedRow() const override { return selected; }
    void SelectRow(int row) override { selected = row; }
    void RowStarted(TTrackInfo& row) override { started.push_back(rows_.IndexOf(&row)); }
    void TimeChanged(std::int32_t ms) override { longestInRow = std::max(longestInRow, ms); }
    void ReadFailed(const TTrackInfo& row, bool goesOn) override { failed.emplace_back(row.TrackNumber, goesOn); }
    void OutputFailed(const TTrackInfo& row, const std::string& why) override
    {
        outputFailures.emplace_back(row.TrackNumber, why);
    }
    void DriveLoaded(const std::string& drive, bool loaded) override { loads.emplace_back(drive, loaded); }

    int selected = -1;
    std::vector<int> started;
    std::int32_t longestInRow = 0;
    std::vector<std::pair<int, bool>> failed; // track number, whether the order went on
    std::vector<std::pair<int, std::string>> outputFailures; // track number, the reason
    std::vector<std::pair<std::string, bool>> loads;

private:
    const TTrackRows& rows_;
};

class ControllerFixture : public ::testing::Test {
protected:
    // Makes the disc, puts it into an emulated drive with the options and starts the
    // controller over it with the disc loaded, the play mode set for the drive.
    void Start(const std::string& driveOptions, PlayModes mode, const char* plan = kFiveTracks)
    {
        vdrive::DiscPlan discPlan;
        std::string error;
        ASSERT_TRUE(vdrive::ParseDiscPlan(plan, discPlan, error)) << error;
        ASSERT_TRUE(vdrive::MakeDisc(discPlan, dir.Path().string(), image, error)) << error;
        ASSERT_TRUE(session.Open(image, driveOptions, error)) << error;
        TSettingsContext context;
        context.exeDir = context.settingsDir = context.dataDir = dir.Path().string();
        settings = DefaultMainSettings(context);
        settings.AutoLoad = true;
        settings.PlayOrder = poList;
        player = MakePlayer(session);
        letter = session.ImageLetter();
        player->EditDriveSettings(player->GetDriveIndex(letter), [&](TDriveSettings& s) { s.PlayMode = mode; });
        controller = std::make_unique<TPlaybackController>(*player, settings, dir.Path().string());
        view = std::make_unique<RecordingView>(controller->Rows());
        controller->SetView(view.get());
        // The player's messages and the timer's position (from the timer's thread) reach the
        // test's thread through one queue, in the order they were sent, as an event loop's.
        player->Window().SetWakeHook([this] { Queue([this] { player->Window().Pump(); }); });
        controller->ConnectPlayer([this](std::function<void()> call) { Queue(std::move(call)); });
        player->Loaded();
        Load();
    }

    // Plays the first row to disk from a drive whose every read takes 400 ms: the start's
    // first read is still under way when the test goes on, however the threads are scheduled.
    void StartPlayingSlowly()
    {
        Start("delay=400", pmDigital);
        settings.DiskWriterEnable = player->DiskWriterEnable = true;
        player->DiskWriterRootDir = dir.File("wav");
        view->selected = 0;
        controller->Play();
        ASSERT_TRUE(player->IsBusy()) << "the drive is spinning up";
    }

    // Loads the drive, reading the disc on the controller's worker.
    void Load()
    {
        ASSERT_TRUE(controller->LoadDrive(letter));
        ASSERT_TRUE(PumpUntil([&] { return !controller->Loading(); }));
        ASSERT_TRUE(controller->IsLoaded(letter));
    }

    void TearDown() override
    {
        if (!controller)
            return;
        controller->Stop();
        // As the main window does: the worker ends (it posts into the queue below), then the
        // player goes while the rows it may still point to are there.
        controller->Shutdown();
        player.reset();
        controller.reset();
    }

    void Queue(std::function<void()> call)
    {
        std::scoped_lock lock(mutex);
        queued.push_back(std::move(call));
        arrived.notify_one();
    }

    // Runs the queued calls until done() or the time is up.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            std::function<void()> call;
            {
                std::unique_lock lock(mutex);
                if (!arrived.wait_for(lock, 10ms, [this] { return !queued.empty(); }))
                    continue;
                call = std::move(queued.front());
                queued.pop_front();
            }
            call();
        }
        return done();
    }

    void CheckOnly(const std::set<int>& rows)
    {
        for (int i = 0; i < controller->Rows().Count(); ++i)
            controller->Rows().SetChecked(i, rows.count(i) > 0);
    }

    testing::TempDir dir;
    std::string image, letter;
    DriveSession session;
    TMainSettings settings;
    std::unique_ptr<TKsCdPlayer> player;
    std::unique_ptr<TPlaybackController> controller;
    std::unique_ptr<RecordingView> view;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> queued;
};

TEST_F(ControllerFixture, TheRowsComeFromTheDiscAndTheDriveCountsAsLoaded)
{
    Start("", pmAnalog);
    ASSERT_EQ(controller->Rows().Count(), 5);
    EXPECT_EQ(controller->Rows().Track(0)->Title, "One");
    EXPECT_EQ(controller->Rows().Track(4)->AlbumTitle, "Album");
    EXPECT_TRUE(controller->IsLoaded(letter));
    EXPECT_EQ(controller->AlbumOf(letter), "Album");
    EXPECT_EQ(view->selected, 0) << "checked rows loaded into an empty selection select the first";
    EXPECT_EQ(view->loads, (std::vector<std::pair<std::string, bool>>{{letter, true}}));
    EXPECT_TRUE(controller->LoadDrive(letter)) << "loading a loaded drive is no change";
    EXPECT_EQ(controller->Rows().Count(), 5);
    EXPECT_TRUE(controller->UnloadDrive(letter));
    EXPECT_EQ(controller->Rows().Count(), 0);
    EXPECT_FALSE(controller->IsLoaded(letter));
}

// Each order from the first row to its end: the rows started, in turn.
TEST_F(ControllerFixture, EachPlayOrderStartsTheRowsItPrescribes)
{
    struct Case {
        const char* name;
        std::int64_t order;
        bool repeat;
        std::set<int> checked;
        int selected;
        std::size_t starts;          // how many starts to wait for (or the play to end)
        std::vector<int> expected;   // rows started; empty: see `everyRowOnce`
    };
    const Case cases[] = {
        {"list order plays the checked rows down the list", poList, false, {0, 2, 3}, 0, 3, {0, 2, 3}},
        {"list order from an unchecked selection starts at the next checked row", poList, false, {1, 4}, 2, 1, {4}},
        {"list order with repeat goes round again", poList, true, {1, 3}, 1, 5, {1, 3, 1, 3, 1}},
        {"single play plays the selected row alone", poSingle, false, {0, 1, 2, 3, 4}, 3, 1, {3}},
    };
    Start("clock=30", pmAnalog);
    for (const Case& c : cases) {
        ASSERT_TRUE(PumpUntil([&] {
            controller->Stop();
            return !player->IsPlaying();
        })) << c.name;
        settings.PlayOrder = c.order;
        settings.Repeat = c.repeat;
        CheckOnly(c.checked);
        view->started.clear();
        view->selected = c.selected;
        controller->Play();
        PumpUntil([&] { return view->started.size() >= c.starts && (c.repeat || !controller->Playing()); });
        if (c.repeat)
            view->started.resize(std::min(view->started.size(), c.starts));
        EXPECT_EQ(view->started, c.expected) << c.name;
    }
}

// Random order: every checked row once per round, and with repeat a new round after it.
TEST_F(ControllerFixture, RandomOrderPlaysEachCheckedRowOncePerRound)
{
    Start("clock=30", pmAnalog);
    settings.PlayOrder = poRandom;
    settings.Repeat = true;
    CheckOnly({0, 1, 3, 4});
    view->selected = 0;
    controller->Play();
    // The stop waits for the start under way to be over: a player still starting a track
    // refuses to let go of it.
    ASSERT_TRUE(PumpUntil([&] { return view->started.size() >= 8 && !player->IsBusy(); }, 40s));
    controller->Stop();
    ASSERT_EQ(player->GetCurrentTrack(), nullptr);
    // What the stopped play still told is taken before the next play begins.
    ASSERT_TRUE(PumpUntil([&] {
        std::scoped_lock lock(mutex);
        return queued.empty() && !player->IsPlaying();
    }));
    const std::set<int> first(view->started.begin(), view->started.begin() + 4);
    const std::set<int> second(view->started.begin() + 4, view->started.begin() + 8);
    EXPECT_EQ(first, (std::set<int>{0, 1, 3, 4})) << "the first round";
    EXPECT_EQ(second, (std::set<int>{0, 1, 3, 4})) << "the second round";

    // Without repeat the play ends after one round.
    settings.Repeat = false;
    view->started.clear();
    controller->Play();
    ASSERT_TRUE(PumpUntil([&] { return !view->started.empty() && !controller->Playing() && !player->IsPlaying(); }, 40s));
    EXPECT_EQ(std::set<int>(view->started.begin(), view->started.end()), (std::set<int>{0, 1, 3, 4}));
    EXPECT_EQ(view->started.size(), 4u);
}

// Choosing random after a play in list order begins a new round: the rows that play marked
// are drawn again.
TEST_F(ControllerFixture, ChoosingRandomBeginsANewRound)
{
    Start("", pmAnalog);
    settings.PlayOrder = poList;
    view->selected = 1;
    controller->Play();
    ASSERT_TRUE(PumpUntil([&] { return view->started.size() == 1 && !player->IsBusy(); }, 10s));
    controller->Stop();
    EXPECT_EQ(player->GetCurrentTrack(), nullptr);
    ASSERT_TRUE(controller->Rows().Played(1)) << "a play in list order marks its row";
    controller->OrderChanged(); // still list order: the marks stay
    EXPECT_TRUE(controller->Rows().Played(1));
    settings.PlayOrder = poRandom;
    controller->OrderChanged();
    for (int row = 0; row < controller->Rows().Count(); ++row)
        EXPECT_FALSE(controller->Rows().Played(row)) << row;
}

// Rows that follow one another on the disc, written to disk in list order, are one play:
// each row still starts in turn for the front end, its time counts within itself, and
// each file holds exactly its track.
TEST_F(ControllerFixture, ListOrderToDiskJoinsRowsIntoOnePlayThatStartsEachRowInTurn)
{
    Start("", pmDigital);
    settings.DiskWriterEnable = player->DiskWriterEnable = true;
    player->DiskWriterRootDir = dir.File("wav");
    CheckOnly({0, 1, 2, 4});
    view->selected = 0;
    controller->Play();
    ASSERT_TRUE(controller->Playing());
    EXPECT_EQ(controller->PlayingTrack(), controller->Rows().Track(0));
    EXPECT_NE(player->GetCurrentTrack(), controller->Rows().Track(0)) << "the player plays rows 0-2 as one";
    ASSERT_TRUE(PumpUntil([&] { return !controller->Playing() && view->started.size() == 4; }, 60s));
    EXPECT_EQ(view->started, (std::vector<int>{0, 1, 2, 4})) << "row 4 does not follow row 2: a play of its own";
    EXPECT_LE(view->longestInRow, 3100) << "the time went on past a row's own three seconds";
    EXPECT_EQ(controller->CurrentRow(), -1);
    for (const char* title : {"One", "Two", "Three", "Five"})
        EXPECT_EQ(std::filesystem::file_size(dir.File("wav/Album/") + title + ".wav"), 44u + 3 * 75 * 2352) << title;
    EXPECT_FALSE(std::filesystem::exists(dir.File("wav/Album/Four.wav")));
}

// A sound output that cannot be opened is no read error: play stops at the row it was to
// start, with the output's reason, instead of trying every row in turn.
TEST_F(ControllerFixture, ASoundDeviceThatCannotBeOpenedStopsThePlayWithItsReason)
{
    Start("", pmDigital);
    player->EditOutputSettings([](TOutputSettings& o) {
        o.OutputMode = 2; // the ASIO kind, with a driver that is not there
        o.AsioDevIndex = 99;
    });
    view->selected = 0;
    controller->Play();
    // The player's error notice was posted before Play returned: take it.
    ASSERT_TRUE(PumpUntil([&] {
        std::scoped_lock lock(mutex);
        return queued.empty();
    }));
    EXPECT_TRUE(view->started.empty());
    EXPECT_TRUE(view->failed.empty()) << "no row was called unreadable";
    ASSERT_EQ(view->outputFailures.size(), 1u);
    EXPECT_EQ(view->outputFailures[0].first, 1);
    EXPECT_NE(view->outputFailures[0].second.find("no sound device 99"), std::string::npos)
        << view->outputFailures[0].second;
    EXPECT_FALSE(controller->Playing());
    EXPECT_EQ(player->GetCurrentTrack(), nullptr);
    EXPECT_EQ(player->GetOutputFailure(), "") << "nothing is left current to fail again";
}

// Track 3 cannot be read (sector 520 lies in it): played to the drive's output the order
// goes on after it; written to disk the play stops there.
TEST_F(ControllerFixture, AReadErrorGoesOnWhenPlayedAndStopsWhenWritten)
{
    Start("clock=30,errors=520", pmAnalog);
    CheckOnly({0, 1, 2, 3});
    view->selected = 0;
    controller->Play();
    ASSERT_TRUE(PumpUntil([&] { return view->started.size() >= 4 && !controller->Playing(); }));
    EXPECT_EQ(view->started, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(view->failed, (std::vector<std::pair<int, bool>>{{3, true}}));

    ASSERT_TRUE(controller->UnloadDrive(letter));
    player->EditDriveSettings(player->GetDriveIndex(letter), [&](TDriveSettings& s) { s.PlayMode = pmDigital; });
    Load();
    settings.DiskWriterEnable = player->DiskWriterEnable = true;
    settings.PlayOrder = poSingle; // one row at a time: the error is the play's own
    player->DiskWriterRootDir = dir.File("wav");
    view->started.clear();
    view->failed.clear();
    view->selected = 2;
    controller->Play();
    ASSERT_TRUE(PumpUntil([&] { return !view->failed.empty(); }, 60s));
    EXPECT_EQ(view->failed, (std::vector<std::pair<int, bool>>{{3, false}}));
    EXPECT_FALSE(controller->Playing());
    EXPECT_EQ(controller->CurrentRow(), -1);
    EXPECT_EQ(player->GetCurrentTrack(), nullptr);
}

// The disc goes while the drive spins up for a track: the player cannot let go yet, so the
// rows stay until the start is over, then go, and nothing plays.
TEST_F(ControllerFixture, ADiscTakenOutDuringAStartLeavesOnceTheStartIsOver)
{
    ASSERT_NO_FATAL_FAILURE(StartPlayingSlowly());
    ASSERT_TRUE(session.EjectImage());
    ASSERT_TRUE(PumpUntil([&] { return !controller->PendingRemovals().empty(); }, 1s))
        << "the removal is told before the start's first read returns";
    EXPECT_TRUE(player->IsBusy());
    EXPECT_EQ(controller->Rows().Count(), 5) << "the rows wait for the start";
    EXPECT_TRUE(controller->IsLoaded(letter));
    ASSERT_TRUE(PumpUntil([&] { return controller->Rows().Count() == 0 && !player->IsPlaying(); }));
    EXPECT_FALSE(controller->IsLoaded(letter));
    EXPECT_TRUE(controller->PendingRemovals().empty());
    EXPECT_EQ(player->GetCurrentTrack(), nullptr);
    EXPECT_EQ(controller->CurrentRow(), -1);
    EXPECT_EQ(view->loads.back(), (std::pair<std::string, bool>{letter, false}));
}

// The player refuses to stop or move on while the drive spins up for a track. What the user
// asks meanwhile is not lost: Next and then Stop, given during the start, run in order
// once the track runs, and the play ends stopped on the next row.
TEST_F(ControllerFixture, CommandsGivenDuringAStartRunInOrderOnceItIsOver)
{
    ASSERT_NO_FATAL_FAILURE(StartPlayingSlowly());
    controller->Next();
    controller->Stop();
    EXPECT_EQ(view->started, std::vector<int>{0}) << "nothing moves before the start is over";
    ASSERT_TRUE(PumpUntil([&] { return player->GetCurrentTrack() == nullptr && !player->IsBusy(); }, 20s));
    EXPECT_EQ(view->started, (std::vector<int>{0, 1}));
    EXPECT_FALSE(controller->Playing());
    EXPECT_EQ(controller->CurrentRow(), -1);
}

} // namespace
} // namespace vantrel
