// The track list's loading options and row commands on a generated disc: short and data
// tracks, the hidden track both ways, the entire-disc row, sorting, dragging, shuffling.
#include <QMouseEvent>
#include <QTableView>

#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "app/PlayListForm.h"
#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {
namespace {

// Overrides the fixture's disc description with Plan; the tests read the resulting rows back
// through Load and Titles.
class TrackListFixture : public AppFixture {
protected:
    // 30 s of audio hidden before track 1; a one-second track; a data track last.
    std::string Plan() const override
    {
        return "disc hidden=00:30:00\n"
               "track length=00:10:00 title=\"Bravo\"\n"
               "track length=00:01:00 title=\"Short\"\n"
               "track length=00:20:00 title=\"Alpha\"\n"
               "track length=00:10:00 data=1\n";
    }

    TPlayListForm& List() { return *windows->PlayListForm; }

    // Loads the disc with the options; the rows' (number, start frame, end frame).
    std::vector<std::tuple<int, std::int64_t, std::int64_t>> Load(bool hidden, bool whole)
    {
        // The drive's rows are unloaded first and removed again after reading, so each call lists
        // only what its own options produce.
        List().UnloadDrive(session.ImageLetter());
        EXPECT_TRUE(main->Player().Open(session.ImageLetter()));
        EXPECT_TRUE(List().LoadDisc(session.ImageLetter(), true, hidden, whole, false));
        std::vector<std::tuple<int, std::int64_t, std::int64_t>> rows;
        for (int i = 0; i < List().RowCount(); ++i)
            rows.emplace_back(List().Row(i)->TrackNumber, AddressToFrames(List().Row(i)->StartAddress),
                              AddressToFrames(List().Row(i)->EndAddress));
        List().Model().RemoveDrive(session.ImageLetter());
        return rows;
    }

    std::vector<std::string> Titles()
    {
        std::vector<std::string> titles;
        for (int i = 0; i < List().RowCount(); ++i)
            titles.push_back(List().Row(i)->Title + (List().Model().Checked(i) ? "+" : ""));
        return titles;
    }
};

TEST_F(TrackListFixture, LoadingOptionsDecideTheRows)
{
    Start();
    // Track 1 starts after the 30 s hidden audio: 00:32:00 = frame 2400.
    using Rows = std::vector<std::tuple<int, std::int64_t, std::int64_t>>;
    // At 75 frames a second, track 1 runs from 2400 to 2400 + 750 = 3150, track 2 takes 3150 to
    // 3225, and track 3 runs from 3225 to 3225 + 1500 = 4725; each end equals the next start.
    EXPECT_EQ(Load(false, false), (Rows{{1, 2400, 3150}, {3, 3225, 4725}}))
        << "the one-second track is under TrkMin, the data track is left out";
    EXPECT_EQ(Load(true, false), (Rows{{0, 150, 2400}, {1, 2400, 3150}, {3, 3225, 4725}}))
        << "the hidden audio is track 0 from 00:02:00";

    // The hidden audio joined to track 1, and everything listed.
    dir.Write("conf/vantrel.ini", "[Track]\r\nHdnTrkAsTrk0=False\r\nTrkMin=0\r\nPermitDataTrk=True\r\n");
    // Tearing the application down and starting it again makes it read the rewritten vantrel.ini.
    main.reset();
    windows.reset();
    Start();
    const Rows joined = Load(true, false);
    ASSERT_EQ(joined.size(), 4u);
    // When joined, track 1 starts where the hidden audio does, at frame 150, and still ends at
    // 3150.
    EXPECT_EQ(joined[0], (std::tuple<int, std::int64_t, std::int64_t>{1, 150, 3150}));
    EXPECT_EQ(std::get<0>(joined[3]), 4) << "the data track is listed when permitted";

    const Rows whole = Load(false, true);
    ASSERT_EQ(whole.size(), 1u);
    // The entire-disc row has track number 100.
    EXPECT_EQ(std::get<0>(whole[0]), 100);
    // Load removed the drive's rows, so the disc is loaded again to read that row's title and its
    // column 5 text.
    List().LoadDisc(session.ImageLetter(), true, false, true, false);
    EXPECT_EQ(List().Row(0)->Title, "Entire Disc");
    EXPECT_EQ(TTrackListModel::Text(*List().Row(0), 5), QStringLiteral("All"));
}

TEST_F(TrackListFixture, SortingTwiceReversesAndCheckMarksStayWithTheirTracks)
{
    Start();
    List().UnloadDrive(session.ImageLetter());
    List().LoadDrive(session.ImageLetter());
    WaitForLoads();
    // With the default settings the one-second track and the data track are left out, which leaves
    // two rows, both checked.
    ASSERT_EQ(Titles(), (std::vector<std::string>{"Bravo+", "Alpha+"}));
    List().Model().SetChecked(0, false);
    List().SortByColumn(0);
    // Bravo was unchecked just before the sort, and its missing '+' moves with it.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Alpha+", "Bravo"}));
    List().SortByColumn(0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Bravo", "Alpha+"}));
    List().SortByColumn(3); // by length, ascending: 10 s before 20 s
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Bravo", "Alpha+"}));
    List().SortByColumn(3);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Alpha+", "Bravo"}));
}

TEST_F(TrackListFixture, DraggingMovesARowOnePlaceAtATime)
{
    // TrkMin=0 lets the one-second track in, which gives three rows to drag over.
    dir.Write("conf/vantrel.ini", "[Track]\r\nTrkMin=0\r\n");
    Start();
    List().LoadDrive(session.ImageLetter());
    WaitForLoads();
    ASSERT_EQ(Titles(), (std::vector<std::string>{"Bravo+", "Short+", "Alpha+"}));
    List().show();
    QWidget* viewport = List().View().viewport();
    // The point is 3 pixels below a row's top and 40 pixels in, so it falls inside that row.
    const auto at = [&](int row) { return QPointF(40, List().View().rowViewportPosition(row) + 3); };
    const auto send = [&](QEvent::Type type, int row, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at(row), viewport->mapToGlobal(at(row)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    // Pressing on row 0, moving onto row 1 and releasing makes the pressed row change places with
    // its neighbour.
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    send(QEvent::MouseMove, 1, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 1, Qt::NoButton);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Short+", "Bravo+", "Alpha+"})) << "moved one row down";
    // A jump over two rows ends the drag and moves nothing.
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    send(QEvent::MouseMove, 2, Qt::LeftButton);
    // Moving back onto row 1 after the drag has ended does not start it again.
    send(QEvent::MouseMove, 1, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 1, Qt::NoButton);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Short+", "Bravo+", "Alpha+"}));
}

TEST_F(TrackListFixture, RowCommands)
{
    Start();
    List().LoadDrive(session.ImageLetter());
    WaitForLoads();
    ASSERT_EQ(List().RowCount(), 2);
    EXPECT_EQ(List().SelectedDrivesText(), session.ImageLetter());
    List().Select(1);
    // The copy goes right after the selected row, Alpha.
    List().DuplicateSelected();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Bravo+", "Alpha+", "Alpha+"}));
    List().UnCheckAll();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Bravo", "Alpha", "Alpha"}));
    // With no row checked nothing is selected, and CheckAll then selects the first row.
    EXPECT_EQ(List().Selected(), -1);
    List().CheckAll();
    EXPECT_EQ(List().Selected(), 0);
    List().Shuffle();
    std::vector<std::string> shuffled = Titles();
    // The titles are sorted before comparing, since the order after Shuffle is random.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (std::vector<std::string>{"Alpha+", "Alpha+", "Bravo+"})) << "shuffling loses no row";
    // One row shuffled stays as it is.
    List().Model().RemoveDrive(session.ImageLetter());
    // Loaded as the entire disc, the drive gives one row, on which Shuffle has nothing to reorder.
    List().LoadDisc(session.ImageLetter(), false, false, true, false);
    List().Shuffle();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Entire Disc"}));
    // Unloading the drive takes its rows and releases its button.
    List().UnloadDrive(session.ImageLetter());
    EXPECT_EQ(List().SelectedDrivesText(), "");
    EXPECT_EQ(List().RowCount(), 0);
}

// A double click on a row's check box toggles it and nothing more; on the title it plays.
TEST_F(TrackListFixture, ADoubleClickOnACheckBoxOnlyToggles)
{
    dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=2\r\n");
    Start();
    List().show();
    List().LoadDrive(session.ImageLetter());
    WaitForLoads();
    ASSERT_EQ(List().RowCount(), 2);
    QTableView& view = List().View();
    const QModelIndex title = List().Model().index(1, 0);
    const QRect cell = view.visualRect(title);
    const auto doubleClick = [&](QPoint at) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    };
    ASSERT_TRUE(List().Model().Checked(1));
    QPoint box = cell.center();
    // The box's place in the cell is found by scanning the cell's middle line from the left for
    // the first point that OnCheckBox accepts.
    for (int x = cell.left(); x < cell.right(); ++x)
        if (List().OnCheckBox({x, cell.center().y()})) {
            // The point is moved two pixels further in, so the clicks fall inside the box rather
            // than on its edge.
            box = {x + 2, cell.center().y()};
            break;
        }
    ASSERT_TRUE(List().OnCheckBox(box)) << "the row has a check box";
    doubleClick(box);
    // Events queued by the double click are handled before the player is asked.
    QApplication::processEvents();
    EXPECT_FALSE(main->Player().IsPlaying()) << "a double click on the check box played the row";
    EXPECT_EQ(main->Player().GetCurrentTrack(), nullptr);
    EXPECT_NE(List().Model().Checked(1), true) << "the clicks on the box toggle it";

    // On the title, away from the box, a double click plays the row.
    const QRect first = view.visualRect(List().Model().index(0, 0));
    // The click lands four pixels in from the right edge of row 0's title cell, away from its box.
    doubleClick({first.right() - 4, first.center().y()});
    // Playing starts later, so the test waits for a current track instead of checking at once.
    ASSERT_TRUE(WaitFor([&] { return main->Player().GetCurrentTrack() != nullptr; }));
}

} // namespace
} // namespace vantrel
