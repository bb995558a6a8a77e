// The CD+G window with the real player: a generated CD+G disc played digitally, its picture
// checked against the decoder fed the disc's own packs, saved as bitmap files; the window's
// sizes and menu checks, its settings; and where the pictures are saved.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "session/DriveSession.h"
#include "app/AppWindows.h"
#include "app/CdgDisplay.h"
#include "app/PlayListForm.h"
#include "app/QvpMainFrm.h"
#include "common/Bitmap4.h"
#include "common/TempDir.h"
#include "engine/KsCdPlayer.h"
#include "vdrive/DiscMaker.h"
#include "vdrive/codec/CdgPack.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t kPack = 24;

// The program's folders and a disc of one track with CD+G graphics.
class CdgWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir.File("bin"));
        fs::create_directories(dir.File("conf"));
        for (const char* f : {"English.elf", "Japanese.elf"})
            fs::copy_file(std::string(APP_SHARE_DIR) + "/" + f, dir.File("bin/") + f);
        paths.exeDir = paths.shareDir = dir.File("bin");
        paths.settingsDir = dir.File("conf");
        paths.mainIni = dir.File("conf/vantrel.ini");
        paths.driveIni = dir.File("conf/Drive.ini");
        ::setenv("LANG", "C", 1);
    }

    void MakeDisc(const std::string& driveOptions)
    {
        vdrive::DiscPlan plan;
        std::string error;
        fs::create_directories(dir.File("disc"));
        ASSERT_TRUE(vdrive::ParseDiscPlan(
            "disc sub=raw title=\"Sing\"\ntrack length=00:10:00 cdg=1", plan, error));
        ASSERT_TRUE(vdrive::MakeDisc(plan, dir.File("disc"), image, error)) << error;
        ASSERT_TRUE(session.Open(image, driveOptions, error)) << error;
    }

    void Start()
    {
        TStartupArgs args;
        args.image = image; // its disc loads as an inserted one
        main = std::make_unique<TQvpMainFrm>(paths, session, args);
        windows = std::make_unique<TAppWindows>();
        windows->Create(main->Player());
        main->SetWindows(windows.get());
        main->show();
        main->DeferredStartup();
        QApplication::processEvents();
        // The disc is read on the controller's worker.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (main->Controller().Loading() && std::chrono::steady_clock::now() < end)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(main->Controller().Loading());
    }

    TCdgDisplay& Cdg() { return *windows->CdgForm; }

    // The check marks as the pop-up menu shows them when it opens.
    std::set<std::string> Checked()
    {
        QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(50, 50), Cdg().mapToGlobal(QPoint(50, 50)));
        QApplication::sendEvent(&Cdg(), &open);
        std::set<std::string> checked;
        for (QAction* a : Cdg().findChildren<QAction*>())
            if (a->isChecked())
                checked.insert(a->objectName().toStdString());
        Cdg().PopupMenu()->hide();
        return checked;
    }

    QAction* Command(const char* name) { return Cdg().findChild<QAction*>(QString::fromUtf8(name)); }

    testing::TempDir dir;
    TAppPaths paths;
    std::string image;
    DriveSession session;
    std::unique_ptr<TAppWindows> windows;
    std::unique_ptr<TQvpMainFrm> main;
};

// Every pack of the disc in disc order, de-interleaved from the image's raw sub-channel.
std::vector<std::uint8_t> DiscPacks(const std::string& subFile)
{
    const std::string raw = testing::TempDir::Read(subFile);
    std::vector<std::uint8_t> packs(raw.begin(), raw.end());
    for (std::uint8_t& b : packs)
        b &= 0x3F;
    const std::size_t delay = vdrive::CdgInterleaver::kDelayPacks * kPack;
    packs.resize(packs.size() + delay, 0);
    vdrive::CdgDeinterleaver deinterleaver;
    deinterleaver.Deinterleave(packs.data(), packs.size() / kPack);
    packs.erase(packs.begin(), packs.begin() + static_cast<std::ptrdiff_t>(delay));
    return packs;
}

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST_F(CdgWindowFixture, APlayedDiscsGraphicsAreTheDecodersPictureAndSaveAsBitmaps)
{
    // Slow reads, so that the test can pause the play well inside its track.
    MakeDisc("delay=60");
    dir.Write("conf/vantrel.ini", "[DiskWriter]\r\nEnable=True\r\nRootDir=" + dir.File("wav") +
                                      "\r\n[CdgScreen]\r\nBmpDir=" + dir.File("bmp") + "\r\n");
    dir.Write("conf/Drive.ini", "[" + session.ImageLetter() + "]\r\nPlayMode=3\r\nSectorSize=3\r\n");
    Start();
    ASSERT_EQ(windows->PlayListForm->RowCount(), 1);
    main->Action("FileCdg")->trigger();
    ASSERT_TRUE(Cdg().isVisible()) << "the main window's command opens the window";
    Command("Size2")->trigger();
    // Double size where the screen has room for it (a screen of device-pixel ratio 2 has not).
    const QSize size = QSize(611, 443).boundedTo(Cdg().maximumSize()) - QSize(11, 11);
    const int w = size.width(), h = size.height();
    ASSERT_EQ(Cdg().ScreenSize(), size);

    main->Action("PlayPlay")->trigger();
    const auto until = [](auto done, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    until([&] { return Cdg().PacksShown() >= 1000; }, 30);
    main->Action("PlayPause")->trigger();
    ASSERT_TRUE(main->Player().IsPaused());
    until([] { return false; }, 1); // what is still on its way arrives
    const std::uint64_t shown = Cdg().PacksShown();
    ASSERT_GE(shown, 1000u);
    ASSERT_LT(shown, 3000u) << "paused inside the track";

    // The play's packs start 7 before the track's (the de-interleaving delay; at the start of
    // the disc empty ones): the decoder fed that many of them has the window's whole state.
    std::vector<std::uint8_t> disc = DiscPacks(dir.File("disc/disc.sub"));
    disc.insert(disc.begin(), 7 * kPack, 0);
    const std::size_t from = 0;
    ASSERT_GE(disc.size(), (from + shown) * kPack);
    TCdgRgbCanvas expected(w, h);
    TKsCdgDecoder reference;
    ASSERT_TRUE(reference.Attach(&expected));
    reference.DecodeScaled(disc.data() + from * kPack, shown, w, h);
    const TKsCdgDecoder& ours = Cdg().Decoder();
    for (int y = 0; y < TKsCdgDecoder::kBitmapHeight; ++y)
        for (int x = 0; x < TKsCdgDecoder::kBitmapWidth; ++x)
            ASSERT_EQ(ours.BitmapPixel(x, y), reference.BitmapPixel(x, y)) << x << ", " << y;
    EXPECT_EQ(ours.Palette(), reference.Palette());
    EXPECT_EQ(ours.BorderColour(), reference.BorderColour());
    EXPECT_EQ(ours.HorizontalOffset() * 100 + ours.VerticalOffset(),
              reference.HorizontalOffset() * 100 + reference.VerticalOffset());
    std::set<std::uint32_t> colours(Cdg().Picture().Pixels(), Cdg().Picture().Pixels() + w * h);
    EXPECT_GT(colours.size(), 3u) << "graphics, not a plain screen";

    // Redrawn whole (a size away and back), the window shows the reference's picture.
    Command("Size1")->trigger();
    Command("Size2")->trigger();
    reference.RedrawScaled(w, h);
    const TCdgRgbCanvas& picture = Cdg().Picture();
    ASSERT_EQ(picture.Width() * picture.Height(), w * h);
    EXPECT_TRUE(std::equal(picture.Pixels(), picture.Pixels() + w * h, expected.Pixels()));
    std::string screenshot = "cdg-double.png";
    if (Cdg().devicePixelRatio() > 1.5)
        screenshot.insert(screenshot.rfind('.'), "@2x");
    QDir().mkpath(QStringLiteral(SCREENS_DIR));
    EXPECT_TRUE(Cdg().grab().save(QString::fromStdString(std::string(SCREENS_DIR) + "/" + screenshot)));

    // The saving commands write into the album's folder (the disc's CD-Text names it) in the
    // bitmap folder, the track's title and a counter.
    Cdg().SaveAction()->trigger();
    Cdg().SaveScaledAction()->trigger();
    const std::string native = dir.File("bmp/Sing/Track 01000.bmp"), stretched = dir.File("bmp/Sing/Track 01001.bmp");
    ASSERT_TRUE(fs::exists(native));
    EXPECT_NE(Output("file -b '" + native + "'").find("PC bitmap, Windows 3.x format, 300 x 216 x 4"), std::string::npos)
        << Output("file -b '" + native + "'");
    const testing::Bitmap4 saved = testing::ReadBitmap4(testing::TempDir::Read(native));
    ASSERT_TRUE(saved.valid);
    for (int y = 0; y < 216; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(saved.At(x, y), (x < 6 || x >= 294 || y < 12 || y >= 204)
                                          ? reference.BorderColour()
                                          : reference.BitmapPixel(x + 6, y + 12))
                << x << ", " << y;
    const testing::Bitmap4 big = testing::ReadBitmap4(testing::TempDir::Read(stretched));
    ASSERT_TRUE(big.valid);
    EXPECT_EQ(big.width * 1000 + big.height, w * 1000 + h) << "the size shown";

    // Stopping clears the picture; packs are shown only while a track plays.
    main->Action("PlayStop")->trigger();
    EXPECT_EQ(Cdg().PacksShown(), 0u);
    EXPECT_EQ(Cdg().Picture().Pixel(300, 200), 0xFF000000u);
}

TEST_F(CdgWindowFixture, SizesChecksAndSettingsFollowTheMenu)
{
    MakeDisc("");
    dir.Write("conf/vantrel.ini", "[CdgScreen]\r\nSizeable=False\r\nEasyScroll=False\r\nStayOnTop=True\r\nTop=40\r\n"
                                  "Left=30\r\nWidth=611\r\nHeight=443\r\n");
    Start();
    Cdg().show();
    // Fixed: native size whatever the saved size, and the frame cannot change it.
    EXPECT_EQ(Cdg().size(), QSize(311, 227));
    EXPECT_EQ(Cdg().minimumSize(), Cdg().maximumSize());
    EXPECT_EQ(Cdg().pos(), QPoint(30, 40));
    EXPECT_EQ(Checked(), (std::set<std::string>{"SizeFix", "SettingTop"}));

    struct Step {
        const char* command;
        QSize size;
        std::set<std::string> checked;
    };
    const Step steps[] = {
        {"Size1", {311, 227}, {"Size1", "SettingTop"}},
        {"SettingScroll", {311, 227}, {"Size1", "SettingTop", "SettingScroll"}},
        {"SettingTop", {311, 227}, {"Size1", "SettingScroll"}},
        {"Size2", {611, 443}, {"Size2", "SettingScroll"}},
        {"SizeFix", {311, 227}, {"SizeFix", "SettingScroll"}},
        {"SizeFix", {311, 227}, {"Size1", "SettingScroll"}},
    };
    for (const Step& step : steps) {
        Command(step.command)->trigger();
        // At most the screen's size (at device-pixel ratio 2 the double size is more).
        const QSize size = step.size.boundedTo(Cdg().maximumSize());
        std::set<std::string> checked = step.checked;
        if (size != step.size)
            checked.erase(step.command);
        EXPECT_EQ(Cdg().size(), size) << step.command;
        EXPECT_EQ(Checked(), checked) << step.command;
    }
    // Triple size, as far as the screen allows.
    Command("Size3")->trigger();
    EXPECT_EQ(Cdg().size(), QSize(911, 659).boundedTo(Cdg().maximumSize()));
    // Sizeable: any size down to 86 x 65, the picture stretched to the paint box.
    Cdg().resize(40, 40);
    EXPECT_EQ(Cdg().size(), QSize(86, 65));
    Cdg().resize(411, 311);
    EXPECT_EQ(Checked(), (std::set<std::string>{"SettingScroll"}));
    EXPECT_EQ(Cdg().Picture().Width() * 1000 + Cdg().Picture().Height(), 400 * 1000 + 300);
    Command("SizeMax")->trigger();
    EXPECT_TRUE(Cdg().isMaximized());
    EXPECT_EQ(Checked(), (std::set<std::string>{"SizeMax", "SettingScroll"}));
    Command("SizeMax")->trigger();
    EXPECT_FALSE(Cdg().isMaximized());

    main->close();
    const std::string ini = testing::TempDir::Read(paths.mainIni);
    EXPECT_NE(ini.find("Sizeable=True\r\nEasyScroll=True\r\nStayOnTop=False\r\n"), std::string::npos) << ini;
}

TEST(CdgPictureFileName, CountsUpInsideTheBitmapFolder)
{
    testing::TempDir dir;
    const std::string bmp = dir.File("bmp");
    struct Case {
        const char* album;
        const char* title;
        std::string expected;
    };
    const Case cases[] = {
        {"", "Who? What?", bmp + "/Who- What-000.bmp"},
        {"A:B", "T<1>", bmp + "/A-B/T-1-000.bmp"},
        {"Live/1999", "Intro", bmp + "/Live/1999/Intro000.bmp"},
        {"../..", "../../../etc/x", bmp + "/etc/x000.bmp"}, // never out of the folder
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CdgPictureFileName(bmp, c.album, c.title), c.expected) << c.title;
        EXPECT_TRUE(fs::is_directory(fs::path(c.expected).parent_path())) << c.title;
    }
    EXPECT_EQ(CdgPictureFileName("", "Album", "Title"), "") << "no folder set";
    dir.Write("file", "");
    EXPECT_EQ(CdgPictureFileName(dir.File("file"), "Album", "Title"), "") << "the folder cannot be made";

    // The counter takes the first free number; with all 1000 taken, the last.
    fs::create_directories(bmp);
    dir.Write("bmp/Song000.bmp", "");
    dir.Write("bmp/Song002.bmp", "");
    EXPECT_EQ(CdgPictureFileName(bmp, "", "Song"), bmp + "/Song001.bmp");
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "bmp/Song%.3d.bmp", i);
        dir.Write(name, "");
    }
    EXPECT_EQ(CdgPictureFileName(bmp, "", "Song"), bmp + "/Song999.bmp");
}

} // namespace
} // namespace vantrel
