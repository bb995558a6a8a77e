// The command-line front end run as a user runs it: real processes, real image files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "CliRun.h"
#include "common/TempDir.h"
#include "digital/WavSamples.h"

namespace vantrel {
namespace {

using testing::Execute;
using testing::Outcome;

// Each test owns one TempDir, so the images MakeDisc writes and the folders a rip fills stay apart
// from those of every other test.
class CliTest : public ::testing::Test {
protected:
    std::string MakeDisc(const std::string& description)
    {
        // The description goes between single quotes on a shell command line, so its newlines
        // reach mkdisc as one -e argument; the image is made in the test's own folder.
        const Outcome made = Execute(std::string(MKDISC) + " -e '" + description + "' " + dir.Path().string());
        // EXPECT rather than ASSERT, since gtest's ASSERT needs a void function: a failed mkdisc
        // is recorded and the caller goes on with whatever path comes back.
        EXPECT_EQ(made.status, 0) << made.out;
        // The image's path is mkdisc's first output line; with no newline at all, find gives npos
        // and substr keeps the whole output.
        return made.out.substr(0, made.out.find('\n'));
    }
    // The arguments follow one space and pass through the shell as written, so status and out are
    // those of the whole command line.
    Outcome Cli(const std::string& arguments) { return Execute(std::string(VANTREL_CLI) + " " + arguments); }

    testing::TempDir dir;
};

TEST_F(CliTest, TocPrintsTracksAndIdentifiers)
{
    // pre=1 marks the track as pre-emphasised, which toc shows as "pre" at the end of the track's
    // line.
    const std::string image = MakeDisc("disc\ntrack length=00:05:00 pre=1\n");
    const Outcome run = Cli("toc --image " + image);
    ASSERT_EQ(run.status, 0) << run.out;
    // One track from 00:02:00 for 375 frames; lead-out 00:07:00.
    // CDDB: digit sum 2, 7 - 2 = 5 seconds, one track; CD Player: 0x200 + 375 = 0x377.
    EXPECT_EQ(run.out, "01  00:02:00  00:05:00  audio pre\n"
                       "cddb-id 02000501\n"
                       "cdplayer-id 377\n"
                       "seconds 7\n"
                       "query cddb query 02000501 1 150 7\n"
                       // SHA-1 of "0101" "0000020D" "00000096" and 98 times "00000000", in
                       // MusicBrainz's base64 (worked out with Python's hashlib).
                       "musicbrainz-id m6uawqXJogL.ckbdtDdlLTGe2TA-\n"
                       "musicbrainz-submit https://musicbrainz.org/cdtoc/attach?id=m6uawqXJogL.ckbdtDdlLTGe2TA-"
                       "&tracks=1&toc=1+1+525+150\n");
}

TEST_F(CliTest, TocFindsPreGapsRebuildsTheTableAndReadsCdText)
{
    const std::string image = MakeDisc("disc sub=raw title=\"Demo\" hidden=00:03:00\n"
                                       "track length=00:10:00 title=\"One\"\n"
                                       "track length=00:05:00\n"
                                       "track length=00:05:00 pregap=00:04:00\n");
    // Track 1 at 00:05:00 after the hidden audio, track 2 at 00:15:00 without a pre-gap,
    // track 3 at 00:24:00 after a 4-second pre-gap from 00:20:00.
    for (const char* method : {"auto", "readcdda", "readcd", "subchannel"}) {
        // Every pre-gap method, automatic or named, must report the same index positions; "-"
        // stands for a track with no index 0.
        const Outcome run = Cli("toc --image " + image + " --pregaps " + method);
        ASSERT_EQ(run.status, 0) << method << ": " << run.out;
        EXPECT_NE(run.out.find("track 2 index0 - index1 00:15:00\ntrack 3 index0 00:20:00 index1 00:24:00\n"),
                  std::string::npos)
            << method << ": " << run.out;
    }
    const Outcome plain = Cli("toc --image " + image);
    // --manual rebuilds the table from the raw sub-channel, so its output must match, character
    // for character, the drive's own table printed without it.
    const Outcome manual = Cli("toc --image " + image + " --manual");
    ASSERT_EQ(manual.status, 0) << manual.out;
    EXPECT_EQ(manual.out, plain.out) << "the table rebuilt from the sub-channel is the drive's";
    const Outcome text = Cli("toc --image " + image + " --cdtext");
    // CD-Text title 0 is the disc's title, title 1 the first track's.
    EXPECT_NE(text.out.find("cdtext title 0 Demo\ncdtext title 1 One\n"), std::string::npos) << text.out;
    // A method name outside the four known ones must fail.
    EXPECT_NE(Cli("toc --image " + image + " --pregaps guess").status, 0);
}

TEST_F(CliTest, DrivesListsTheEmulatedDrive)
{
    const std::string image = MakeDisc("disc\ntrack length=00:01:00\n");
    // Drive options are comma-separated key=value pairs; the drives line pads vendor and product
    // into fixed-width columns after the drive letter.
    const Outcome run = Cli("drives --image " + image + " --drive-option vendor=ACME,product=SPINNER");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("V:  ACME     SPINNER          MCI/ASPI/SPTI"), std::string::npos) << run.out;
}

TEST_F(CliTest, MistakesEndWithOneLineAndAFailingStatus)
{
    const std::string image = MakeDisc("disc\ntrack length=00:01:00\n");
    struct Case {
        std::string arguments;
        std::string message;
    };
    // Each case pairs a mistaken command line with part of the message it must print: no source, a
    // missing file, an unknown drive option, a letter with no drive, an unknown option, an unknown
    // command, and an option with no value.
    const Case cases[] = {
        {"toc", "give --drive L or --image FILE"},
        {"toc --image " + dir.File("missing.cue"), "missing.cue"},
        {"toc --image " + image + " --drive-option wobble=3", "wobble"},
        {"toc --drive Q", "no drive Q:"},
        {"toc --image " + image + " --bogus", "unknown option --bogus"},
        {"frobnicate", "unknown command 'frobnicate'"},
        {"toc --image", "--image needs a value"},
    };
    for (const Case& c : cases) {
        const Outcome run = Cli(c.arguments);
        EXPECT_NE(run.status, 0) << c.arguments;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << ": " << run.out;
        // Exactly one newline in out: the mistake is reported on a single line, with nothing else
        // printed on either stream.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << c.arguments << ": " << run.out;
    }
    // --help after a command is not a mistake, so it ends with status 0.
    EXPECT_EQ(Cli("toc --help").status, 0);
}

TEST_F(CliTest, HelpPrintsUsageOnStandardOutputAndSucceeds)
{
    const std::string programs[] = {
        std::string(MKDISC) + " --help",
        std::string(VANTREL_CLI) + " --help",
        std::string(VANTREL_CLI) + " drives --help",
        std::string(VANTREL_CLI) + " toc --help",
        std::string(VANTREL_CLI) + " rip --help",
        std::string(VANTREL_CLI) + " play --help",
        std::string(VANTREL_CLI) + " ini-get --help",
    };
    for (const std::string& program : programs) {
        // Sending stderr to /dev/null inside a subshell leaves only standard output in out, where
        // the usage text must appear.
        const Outcome stdoutOnly = Execute("(" + program + " 2>/dev/null)");
        EXPECT_EQ(stdoutOnly.status, 0) << program;
        EXPECT_NE(stdoutOnly.out.find("usage"), std::string::npos) << program << ": " << stdoutOnly.out;
        // With standard output discarded, anything still captured came from stderr.
        EXPECT_EQ(Execute("(" + program + " >/dev/null)").out, "") << program << " writes nothing to stderr";
    }
    const Outcome wrong = Execute(std::string(MKDISC) + " --bogus");
    // mkdisc exits with 2 on an unknown option and still prints its usage.
    EXPECT_EQ(wrong.status, 2) << "a mistake still fails";
    EXPECT_NE(wrong.out.find("usage"), std::string::npos);
}

// The first file in folder whose name ends with ".wav" once it holds more than its header;
// empty when none does within 30 seconds.
std::string WaitForAudioIn(const std::filesystem::path& folder)
{
    // steady_clock does not jump with the wall clock, so the 30-second limit holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // With ec, a folder that cannot be listed yet yields no entries instead of throwing; the
        // loop just waits and tries again.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().extension() == ".wav" && entry.file_size(ec) > 44)
                return entry.path().string();
        // Polls every 20 ms until the deadline passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

TEST_F(CliTest, ARipStoppedBySignalLeavesAWavFileWhoseHeaderFitsItsAudioAndFails)
{
    // Two 20-second tracks, long enough for the rip to be stopped while still in the first.
    const std::string image = MakeDisc("disc\ntrack length=00:20:00\ntrack length=00:20:00\n");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        // One folder per signal, so the second round's WaitForAudioIn cannot find the file the
        // first round left.
        const std::filesystem::path out = dir.Path() / ("out" + std::to_string(signal));
        std::filesystem::create_directories(out);
        const std::string log = dir.File("rip" + std::to_string(signal) + ".log");
        // Reads slowed down: 25 frames (a third of a second) take 150 ms, so the rip is
        // still on track 1 when the signal comes.
        testing::Background rip(std::string(VANTREL_CLI) + " rip --image " + image +
                                    " --drive-option delay=150 --all --out " + out.string(),
                                log);
        ASSERT_TRUE(rip.Started());
        // A .wav larger than its header means the signal arrives after track 1's audio has begun
        // to be written.
        const std::string wav = WaitForAudioIn(out);
        ASSERT_FALSE(wav.empty()) << testing::TempDir::Read(log);
        rip.Signal(signal);
        const int status = rip.Wait();
        const std::string said = testing::TempDir::Read(log);
        // The status is 128 plus the signal number: 130 for SIGINT, 143 for SIGTERM.
        EXPECT_EQ(status, 128 + signal) << said;
        EXPECT_NE(said.find("track 01  STOPPED"), std::string::npos) << said;
        EXPECT_NE(said.find("interrupted: track 1 cut short"), std::string::npos) << said;

        // With --all the tracks are read as one play and cut when it ends: what was read of
        // track 1 is in its own file.
        const testing::TWavFile file = testing::ReadWav((out / "Track 01.wav").string());
        ASSERT_TRUE(file.pcmHeader);
        EXPECT_GT(file.dataSize, 0u);
        // A whole track would hold 20 s × 44100 samples × 4 bytes = 3,528,000 bytes of data.
        EXPECT_LT(file.dataSize, 20u * 44100 * 4) << "the track was cut short";
        // The header was rewritten after the stop: the data size is the file less its 44-byte
        // header, the RIFF size the file less the 8 bytes of RIFF tag and size field.
        EXPECT_EQ(file.dataSize, file.fileSize - 44);
        EXPECT_EQ(file.riffSize, file.fileSize - 8);
        // Track 1 starts at 00:02:00, sample 88200 of the disc: the file holds its first
        // samples in order and nothing else.
        EXPECT_EQ(testing::RunEnd(file.samples, 0, 88200, 1), file.samples.size());
        std::size_t wavs = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            wavs += entry.path().extension() == ".wav";
        // Only track 1's file exists, so the rip stopped before opening another.
        EXPECT_EQ(wavs, 1u) << "track 2 never began";
    }
}

}  // namespace
}  // namespace vantrel
