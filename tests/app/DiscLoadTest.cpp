// Reading a disc while the windows run: a slow drive with a pre-gap analysis to do keeps
// the window answering, shows the analysis in its dialog, and Cancel ends the analysis
// with the disc loaded as its table of contents gives it.
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "app/PlayListForm.h"
#include "drive/CdAddress.h"
#include "engine/CdpProgressDlg.h"

namespace vantrel {
namespace {

// Twenty tracks, each after the first with a two-second pre-gap, in a drive whose every
// command takes 400 ms.
class SlowDiscFixture : public AppFixture {
protected:
    std::string Plan() const override
    {
        std::string plan = "disc title=\"Slow\"\ntrack length=00:04:00\n";
        for (int i = 2; i <= 20; ++i)
            plan += "track length=00:04:00 pregap=00:02:00\n";
        return plan;
    }
    std::string DriveOptions() const override { return "delay=400"; }

    TCdpProgressDlg* ProgressDialog() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TCdpProgressDlg*>(w); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
};

TEST_F(SlowDiscFixture, TheWindowAnswersWhileTheDiscIsReadAndCancelEndsTheAnalysis)
{
    // The pre-gaps are analysed (and would be cut off the tracks' ends).
    dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=3\r\nPreGapMode=2\r\n");
    TStartupArgs args;
    args.image = image;
    StartWindows(args);
    ASSERT_TRUE(main->Controller().Loading()) << "the start-up began reading the disc";

    // A click on the tool bar's track list button, posted as the mouse would: the event
    // loop takes it while the disc is still being read.
    QAction* list = main->Action("FileList");
    QToolButton* button = nullptr;
    for (QToolButton* b : main->findChildren<QToolButton*>())
        if (b->defaultAction() == list && b->isVisible())
            button = b;
    ASSERT_NE(button, nullptr);
    int clicks = 0;
    bool loadingWhenClicked = false;
    QObject::connect(list, &QAction::triggered, main.get(), [&] {
        ++clicks;
        loadingWhenClicked = main->Controller().Loading();
    });
    const QPointF at = button->rect().center();
    QApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, button->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, button->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    ASSERT_TRUE(WaitFor([&] { return clicks > 0; }));
    EXPECT_TRUE(loadingWhenClicked) << "the click was handled while the disc was still being read";

    // The analysis shows its dialog, in the language's words.
    ASSERT_TRUE(WaitFor([&] { return ProgressDialog() != nullptr; }, std::chrono::seconds(30)));
    TCdpProgressDlg& dialog = *ProgressDialog();
    EXPECT_TRUE(dialog.windowTitle().startsWith(QStringLiteral("Pregap Analysing"))) << dialog.windowTitle().toStdString();
    EXPECT_TRUE(main->Controller().Loading());
    ScreenshotOf(dialog, "progress-pregap");

    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("CancelBtn"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(WaitFor([&] { return !main->Controller().Loading(); }, std::chrono::seconds(30)));
    EXPECT_EQ(ProgressDialog(), nullptr);

    // Loaded as the table of contents gives the tracks: each row ends where the next begins.
    TPlayListForm& rows = *windows->PlayListForm;
    ASSERT_EQ(rows.RowCount(), 20);
    EXPECT_TRUE(rows.IsLoaded(session.ImageLetter()));
    for (int i = 0; i + 1 < rows.RowCount(); ++i)
        EXPECT_EQ(AddressToFrames(rows.Row(i)->EndAddress), AddressToFrames(rows.Row(i + 1)->StartAddress)) << i;
}

} // namespace
} // namespace vantrel
