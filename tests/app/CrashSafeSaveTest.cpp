// Every file the program writes, saved over and over by a child process that is killed
// with SIGKILL at many moments of its saves: afterwards the file is the old one or the new
// one, byte for byte, never a mix of the two or a file cut short.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "app/DriveIni.h"
#include "app/EqPreset.h"
#include "app/MainSettings.h"
#include "common/TempDir.h"
#include "discinfo/DiscsTxt.h"
#include "discinfo/KsCdPlayerIni.h"
#include "engine/KsCdPlayer.h"
#include "session/DriveSession.h"
#include "session/Ripper.h"
#include "support/KsFastIniWriter.h"
#include "vdrive/DiscMaker.h"

namespace vantrel {
namespace {

using Read = testing::TempDir;

// save(second) writes one of two contents of the file.
void KillDuringSaves(const std::string& file, const std::function<bool(bool second)>& save)
{
    // Both contents are produced once before any child runs, second then first. The file on disk
    // therefore starts as "first", and the two reads capture the exact bytes each save produces.
    // ASSERT_NE is needed because identical contents would make every later comparison pass
    // trivially.
    ASSERT_TRUE(save(true));
    const std::string second = Read::Read(file);
    ASSERT_TRUE(save(false));
    const std::string first = Read::Read(file);
    ASSERT_NE(first, second);
    // A fixed seed of 11 gives the same 40 kill delays on every run, so a failing round comes back
    // at the same delay.
    std::mt19937 random(11);
    int seenFirst = 0, seenSecond = 0;
    for (int round = 0; round < 40; ++round) {
        // The child alternates saves (true, false, true, ...) in an endless loop and never
        // returns. Only SIGKILL ends it, so no destructor, flush or cleanup gets a chance to
        // finish a save.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (bool which = true;; which = !which)
                save(which);
        }
        // Anywhere from before the first save has begun to well into the saves.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        // waitpid reaps the child before the file is read, so the read never races a still-running
        // save and no zombie is left across the 40 rounds.
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = Read::Read(file);
        // Each comparison adds 1 or 0, so the two counts tell how often each whole version was
        // found.
        seenFirst += now == first;
        seenSecond += now == second;
        // Only the size goes into the message, since a seeded file is about a megabyte.
        ASSERT_TRUE(now == first || now == second) << file << ", round " << round << ": " << now.size() << " bytes";
    }
    EXPECT_GT(seenFirst + seenSecond, 0);
}

// Twenty thousand records of 52 bytes each (17 for the CDDBID line with its eight-digit number, 16
// for artist, 17 for title, 2 for the blank line) make 1,040,000 bytes. Each rewrite is therefore
// large enough for a kill to land inside it.
std::string ManyRecords()
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "CDDBID:" + std::to_string(10000000 + i) + "\r\nartist=Someone\r\ntitle=Something\r\n\r\n";
    return text;
}

// The same disc on every save, so alternate saves write the same record over and over.
TCddbParams Disc()
{
    TCddbParams p;
    p.CddbId = 0x0A0B0C03;
    p.CdPlayerId = 0x1A2B3C;
    p.NumTracks = 3;
    return p;
}

// Only the artist differs, and its two values are 15 and 5 characters long, so the two whole files
// differ in size as well as bytes.
TCdInfoEx Record(bool second)
{
    TCdInfoEx info;
    info.Artist = second ? "The Second Band" : "First";
    info.Title = "Album";
    return info;
}

TEST(CrashSafeSave, EveryWrittenFileIsTheOldOrTheNewAfterAKill)
{
    testing::TempDir dir;

    // SCOPED_TRACE labels stay active to the end of the test body. A failure in a later file
    // therefore shows this label and every later one too, newest on top.
    SCOPED_TRACE("the main settings file");
    KillDuringSaves(dir.File("vantrel.ini"), [&](bool second) {
        TMainSettings s;
        s.DiscsTxt = second ? "/music/discs.txt" : "/elsewhere/a/longer/path/discs.txt";
        // 3000 against 2000 characters makes the two saved files differ clearly in length.
        s.LyricsDir = std::string(second ? 3000 : 2000, 'x');
        TKsFastIniWriter writer(dir.File("vantrel.ini"));
        WriteMainSettings(writer, s);
        return writer.Save();
    });

    {
        SCOPED_TRACE("Drive.ini");
        // WriteDriveIni needs a player built on an opened drive. A one-track, four-minute disc
        // image is made and opened first, inside a block so the session and player go away
        // afterwards.
        vdrive::DiscPlan plan;
        std::string error, image;
        ASSERT_TRUE(vdrive::ParseDiscPlan("disc\ntrack length=00:04:00", plan, error)) << error;
        std::filesystem::create_directories(dir.File("disc"));
        ASSERT_TRUE(vdrive::MakeDisc(plan, dir.File("disc"), image, error)) << error;
        DriveSession session;
        ASSERT_TRUE(session.Open(image, "", error)) << error;
        const auto player = MakePlayer(session);
        const TDriveExtrasTable extras{};
        KillDuringSaves(dir.File("Drive.ini"), [&](bool second) {
            // Only drive 0's ReadAtOnce changes between the two saves, 26 or 13, which is enough
            // for two different files.
            player->EditDriveSettings(0, [second](TDriveSettings& d) { d.ReadAtOnce = second ? 26 : 13; });
            return WriteDriveIni(dir.File("Drive.ini"), *player, extras);
        });
    }

    SCOPED_TRACE("discs.txt");
    // Seeding with about a megabyte of other records means each one-record write rewrites the
    // whole large file.
    dir.Write("discs.txt", ManyRecords());
    KillDuringSaves(dir.File("discs.txt"), [&](bool second) {
        return TDiscsTxt(dir.File("discs.txt")).WriteRecord(Disc(), true, Record(second));
    });

    SCOPED_TRACE("cdplayer.ini");
    dir.Write("cdplayer.ini", ManyRecords());
    KillDuringSaves(dir.File("cdplayer.ini"), [&](bool second) {
        // TKsCdPlayerIni is given the folder, not a file. The file it writes there is the
        // cdplayer.ini that KillDuringSaves reads back.
        return TKsCdPlayerIni(dir.Path().string()).WriteRecord(Disc(), Record(second));
    });

    SCOPED_TRACE("an equalizer preset");
    KillDuringSaves(dir.File("Rock.eq"), [&](bool second) {
        TEqPreset preset = FlatEqPreset(1.4f);
        preset.Level = second ? 6 : -6;
        preset.Gain.fill(second ? 3 : -3);
        return SaveEqPreset(dir.File("Rock.eq"), preset, true);
    });
}

} // namespace
} // namespace vantrel
