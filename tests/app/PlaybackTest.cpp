// Playback control from the main window against the real player component and an
// emulated drive playing analog at a sped-up clock: the play orders, a track that cannot
// be read, and discs taken out and put in while the program runs.
#include <QApplication>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "AppFixture.h"
#include "app/DisplayPanel.h"
#include "app/PlayListForm.h"
#include "engine/KsCdPlayer.h"
#include "vdrive/DiscMaker.h"

namespace vantrel {
namespace {

const char* const kFiveTracks = "disc title=\"Album\" performer=\"Band\"\n"
                                "track length=00:03:00 title=\"One\"\n"
                                "track length=00:03:00 title=\"Two\"\n"
                                "track length=00:03:00 title=\"Three\"\n"
                                "track length=00:03:00 title=\"Four\"\n"
                                "track length=00:03:00 title=\"Five\"";

class PlaybackFixture : public AppFixture {
protected:
    std::string Plan() const override { return kFiveTracks; }
    std::string DriveOptions() const override { return "clock=30"; }

    // Analog play by the drive, with the given order; the disc loaded at start.
    void StartPlaying(int order, bool repeat, const std::string& more = {})
    {
        dir.Write("conf/vantrel.ini", "[Playback]\r\nMode=" + std::to_string(order) + "\r\nRepeat=" +
                                          (repeat ? "True" : "False") + "\r\n" + more);
        dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=2\r\n");
        TStartupArgs args;
        args.image = image;
        Start(args);
        QObject::connect(&main->Context(), &TAppContext::TrackStarted, main.get(),
                         [this](TTrackInfo* track) { started.push_back(List().IndexOf(track)); });
    }

    TPlayListForm& List() { return *windows->PlayListForm; }

    void CheckOnly(const std::set<int>& rows)
    {
        for (int i = 0; i < List().RowCount(); ++i)
            List().Model().SetChecked(i, rows.count(i) > 0);
    }

    std::vector<int> started; // rows, in the order they started
};

// Tracks that play in real time, so that a command finds the track still playing.
class RealTimeFixture : public PlaybackFixture {
protected:
    std::string DriveOptions() const override { return {}; }
};

// Commands taken at once: which row each makes current, on the real list and player.
TEST_F(RealTimeFixture, CommandsChooseTheRowTheOrderPrescribes)
{
    struct Case {
        const char* name;
        int order;
        bool repeat;
        std::set<int> checked;
        int playFirst;      // row played before the command, -1 for none
        int selected;       // the selection when the command comes
        const char* action; // the command
        int expected;       // current row afterwards, -1 stopped
    };
    const Case cases[] = {
        {"list next wraps to the first checked row", 1, true, {1, 3}, 3, -1, "PlayNext", 1},
        {"list next after the last checked row stops", 1, false, {1, 3}, 3, -1, "PlayNext", -1},
        {"list play from an unchecked row wraps to row 0", 1, true, {0}, -1, 2, "PlayPlay", 0},
        {"list previous takes the checked row above", 1, false, {0, 2, 4}, 4, 4, "PlayPrev", 2},
        {"list previous on the first row wraps with repeat", 1, true, {0, 2, 4}, 0, 0, "PlayPrev", 4},
        {"single play takes the checked selection", 0, false, {0, 1, 2, 3, 4}, -1, 3, "PlayPlay", 3},
        {"single play refuses an unchecked selection", 0, false, {0, 1}, -1, 3, "PlayPlay", -1},
        {"single next without a selection keeps the current row", 0, false, {0, 1, 2, 3, 4}, 2, -1, "PlayNext", 2},
        {"single next on row 0 without a selection stops", 0, false, {0, 1, 2, 3, 4}, 0, -1, "PlayNext", -1},
        {"random play picks a checked row", 2, false, {4}, -1, 0, "PlayPlay", 4},
    };
    StartPlaying(1, false);
    ASSERT_EQ(List().RowCount(), 5);
    for (const Case& c : cases) {
        ASSERT_TRUE(WaitFor([&] {
            main->Action("PlayStop")->trigger();
            return !main->Player().IsPlaying();
        }));
        main->Action(c.order == 0 ? "PlaySingle" : c.order == 1 ? "PlayList" : "PlayRandom")->trigger();
        main->Action("PlayRepeat")->setChecked(c.repeat);
        CheckOnly({0, 1, 2, 3, 4});
        if (c.playFirst >= 0) {
            List().Select(c.playFirst);
            List().PlayRow(c.playFirst);
            // Commands come once the track has started, not while the drive starts it.
            ASSERT_TRUE(WaitFor([&] { return main->Player().GetTime() > 0; })) << c.name;
        }
        CheckOnly(c.checked);
        List().Select(c.selected);
        main->Action(c.action)->trigger();
        EXPECT_EQ(main->CurrentRow(), c.expected) << c.name;
        EXPECT_EQ(main->Player().IsPlaying(), c.expected >= 0) << c.name;
        if (c.expected >= 0) {
            EXPECT_EQ(main->Player().GetCurrentTrack(), List().Row(c.expected)) << c.name;
        }
    }
}

TEST_F(PlaybackFixture, ListOrderWithRepeatPlaysOnlyTheCheckedRowsRoundAndRound)
{
    StartPlaying(1, true);
    CheckOnly({1, 3});
    List().Select(0);
    main->Action("PlayPlay")->trigger();
    ASSERT_TRUE(WaitFor([&] { return started.size() >= 5; }, std::chrono::seconds(20)));
    EXPECT_EQ(std::vector<int>(started.begin(), started.begin() + 5), (std::vector<int>{1, 3, 1, 3, 1}));
    // The panel names the playing track from the disc's own texts.
    EXPECT_TRUE(main->Panel().Line(0) == "Two" || main->Panel().Line(0) == "Four") << main->Panel().Line(0).toStdString();
    EXPECT_EQ(main->Panel().Line(2), QStringLiteral("Band"));
    // The player refuses to stop while the drive is starting the next track: the button
    // is pressed again, as a person would.
    EXPECT_TRUE(WaitFor([&] {
        main->Action("PlayStop")->trigger();
        return !main->Player().IsPlaying();
    }));
    EXPECT_EQ(main->CurrentRow(), -1);
    EXPECT_EQ(main->Panel().TimeText(), QStringLiteral("00:00/00:00"));
}

TEST_F(PlaybackFixture, RandomOrderPlaysEveryCheckedRowOnceBeforeAnyRepeats)
{
    for (const bool repeat : {false, true}) {
        StartPlaying(2, repeat);
        CheckOnly({0, 2, 3});
        started.clear();
        main->Action("PlayPlay")->trigger();
        if (repeat) {
            ASSERT_TRUE(WaitFor([&] { return started.size() >= 6; }, std::chrono::seconds(20)));
            EXPECT_EQ(std::set<int>(started.begin(), started.begin() + 3), (std::set<int>{0, 2, 3}));
            EXPECT_EQ(std::set<int>(started.begin() + 3, started.begin() + 6), (std::set<int>{0, 2, 3}));
        } else {
            ASSERT_TRUE(WaitFor([&] { return started.size() >= 3 && !main->Playing(); }, std::chrono::seconds(20)));
            EXPECT_EQ(std::set<int>(started.begin(), started.end()), (std::set<int>{0, 2, 3}));
            EXPECT_EQ(started.size(), 3u) << "without repeat the round ends the play";
        }
        main->close();
        main.reset();
        windows.reset();
    }
}

// Track 3 has a sector the drive cannot read.
class ReadErrorFixture : public PlaybackFixture {
protected:
    std::string DriveOptions() const override { return "clock=30,errors=520"; }
};

TEST_F(ReadErrorFixture, ATrackThatCannotBeReadIsSkippedAndNamed)
{
    StartPlaying(1, false);
    ASSERT_EQ(List().RowCount(), 5);
    CheckOnly({0, 1, 2, 3});
    List().Select(0);
    main->Action("PlayPlay")->trigger();
    ASSERT_TRUE(WaitFor([&] { return started.size() >= 4 && !main->Playing(); }, std::chrono::seconds(20)));
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(main->LastError(), QStringLiteral("Track 3 could not be read"));
    EXPECT_EQ(main->CurrentRow(), -1) << "the list ends after row 3";
}

TEST_F(RealTimeFixture, TheListFollowsDiscsTakenOutAndPutIn)
{
    StartPlaying(1, false);
    ASSERT_EQ(List().RowCount(), 5);
    // Out: the rows go.
    ASSERT_TRUE(session.EjectImage());
    EXPECT_TRUE(WaitFor([&] { return List().RowCount() == 0; }, std::chrono::seconds(1)));
    EXPECT_FALSE(List().IsLoaded(session.ImageLetter()));
    // Another disc in: loaded and, with auto-play, playing.
    const std::string other = MakeImage("disc title=\"Other\"\ntrack length=00:03:00 title=\"Solo\"\n"
                                        "track length=00:03:00 title=\"Duet\"",
                                        "other");
    ASSERT_TRUE(main->OpenImage(other));
    EXPECT_TRUE(WaitFor([&] { return List().RowCount() == 2 && main->Playing(); }, std::chrono::seconds(1)));
    EXPECT_EQ(List().AlbumOf(session.ImageLetter()), "Other");
    EXPECT_EQ(main->Panel().Line(0), QStringLiteral("Solo"));
    // Out while playing: the play stops cleanly.
    ASSERT_TRUE(WaitFor([&] { return main->Player().GetTime() > 0; }));
    ASSERT_TRUE(session.EjectImage());
    EXPECT_TRUE(WaitFor([&] { return List().RowCount() == 0 && !main->Player().IsPlaying(); }, std::chrono::seconds(1)));
    EXPECT_EQ(main->CurrentRow(), -1);
    EXPECT_EQ(main->Player().GetCurrentTrack(), nullptr);
}

// The drive's tray opens by itself in the middle of track 2.
class TrayOpensFixture : public PlaybackFixture {
protected:
    std::string DriveOptions() const override { return "clock=30,tray-open-at=300"; }
};

TEST_F(TrayOpensFixture, ATrayOpeningMidPlayStopsThePlayAndTheWindowStaysResponsive)
{
    StartPlaying(1, true);
    List().Select(0);
    main->Action("PlayPlay")->trigger();
    // The disc is gone: the list lets go of it, nothing plays, and the window still answers.
    EXPECT_TRUE(WaitFor([&] { return List().RowCount() == 0 && !main->Player().IsPlaying(); }, std::chrono::seconds(10)));
    EXPECT_EQ(main->CurrentRow(), -1);
    EXPECT_EQ(main->Player().GetCurrentTrack(), nullptr);
    EXPECT_FALSE(main->Action("PlayStop")->isEnabled());
    main->Action("PlayPlay")->trigger(); // nothing to play: no hang, no crash
    EXPECT_FALSE(main->Player().IsPlaying());
    EXPECT_EQ(main->Panel().TimeText(), QStringLiteral("00:00/00:00"));
}

// Digital play written to disk by a drive whose reads land up to 300 samples off.
class DiskWriterFixture : public PlaybackFixture {
protected:
    std::string DriveOptions() const override { return "jitter=300,seed=11"; }
};

// The samples of a 16-bit stereo WAV file as disc positions of counter audio (-1: none).
std::vector<std::int64_t> Positions(const std::string& path)
{
    const std::string bytes = testing::TempDir::Read(path);
    std::vector<std::int64_t> positions;
    for (std::size_t at = 44; at + 4 <= bytes.size(); at += 4) {
        const auto word = [&](std::size_t i) {
            return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) | static_cast<std::uint8_t>(bytes[i + 1]) << 8);
        };
        positions.push_back(vdrive::CounterPosition(word(at), word(at + 2)));
    }
    return positions;
}

// Rows that follow one another on the disc, played in list order to disk, are one read cut
// at the track boundaries: each file holds exactly its track's length, every file is off
// the disc by the same shift, and the files joined run on without a lost or doubled sample.
TEST_F(DiskWriterFixture, ListOrderToDiskJoinsTheTracksWithoutALostOrDoubledSample)
{
    dir.Write("conf/vantrel.ini", "[Playback]\r\nMode=1\r\nRepeat=False\r\n[DiskWriter]\r\nEnable=True\r\nRootDir=" +
                                      dir.File("wav") + "\r\n");
    dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=3\r\n");
    TStartupArgs args;
    args.image = image;
    Start(args);
    ASSERT_EQ(List().RowCount(), 5);
    CheckOnly({0, 1, 2, 3});
    List().Select(0);
    // Each row starts for the other windows as a play of its own would, and the panel's
    // time counts within it.
    std::vector<std::string> started;
    std::int32_t longestInTrack = 0;
    QObject::connect(&main->Context(), &TAppContext::TrackStarted, main.get(),
                     [&](TTrackInfo* row) { started.push_back(row ? row->Title : std::string("(none)")); });
    QObject::connect(&main->Context(), &TAppContext::PlayTimeChanged, main.get(),
                     [&](int hundredths) { longestInTrack = std::max(longestInTrack, hundredths * 10); });
    main->Action("PlayPlay")->trigger();
    ASSERT_TRUE(WaitFor([&] { return main->Playing(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(WaitFor([&] { return !main->Playing(); }, std::chrono::seconds(60)));
    EXPECT_EQ(main->CurrentRow(), -1) << "the list ends after row 3";
    EXPECT_EQ(started, (std::vector<std::string>{"One", "Two", "Three", "Four"}));
    EXPECT_LE(longestInTrack, 3100) << "the time went on past a row's own three seconds";

    const char* const titles[] = {"One", "Two", "Three", "Four"};
    std::vector<std::int64_t> all;
    std::int64_t shift = 0;
    for (int i = 0; i < 4; ++i) {
        const std::vector<std::int64_t> positions = Positions(dir.File("wav/Album/") + titles[i] + ".wav");
        ASSERT_EQ(positions.size(), std::size_t{3 * 75 * 588}) << titles[i];
        // Track i starts at 00:02:00 + 3 s each; the first sample that has a position tells the shift.
        const std::int64_t start = (150 + i * 3 * 75) * 588;
        std::size_t k = 0;
        while (k < positions.size() && positions[k] < 0)
            ++k;
        ASSERT_LT(k, positions.size());
        const std::int64_t fileShift = positions[k] - (start + static_cast<std::int64_t>(k));
        if (i == 0)
            shift = fileShift;
        EXPECT_EQ(fileShift, shift) << titles[i];
        all.insert(all.end(), positions.begin(), positions.end());
    }
    EXPECT_LE(std::abs(shift), 300);
    EXPECT_FALSE(std::filesystem::exists(dir.File("wav/Album/Five.wav")));
    // Every sample is the disc's next one (a read before the disc's start holds silence).
    const std::int64_t first = 150 * 588;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const std::int64_t expected = first + static_cast<std::int64_t>(k) + shift;
        if (expected >= 0 && all[k] != -1)
            ASSERT_EQ(all[k], expected) << k;
        else
            ASSERT_TRUE(expected < first) << k << ": " << all[k];
    }
}

TEST_F(PlaybackFixture, TrackListScreenshots)
{
    StartPlaying(1, false);
    CheckOnly({0, 1, 3});
    List().Select(1);
    List().resize(560, 240);
    List().show();
    for (const char* language : {"English", "Japanese"}) {
        main->ChangeLanguage(paths.shareDir + "/" + language + ".elf");
        QApplication::processEvents();
        std::string name = std::string("tracklist-") + language + ".png";
        if (List().devicePixelRatio() > 1.5)
            name.insert(name.rfind('.'), "@2x");
        QDir().mkpath(QStringLiteral(SCREENS_DIR));
        EXPECT_TRUE(List().grab().save(QString::fromStdString(std::string(SCREENS_DIR) + "/" + name)));
    }
    EXPECT_EQ(List().SelectedDrivesText(), session.ImageLetter());
}

} // namespace
} // namespace vantrel
