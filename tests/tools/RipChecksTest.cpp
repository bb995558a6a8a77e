// `vantrel-cli rip` as a user checks a rip: adjacent tracks read as one continuous play, the
// figures printed per track (CRC32, AccurateRip v1 and v2) against the same figures worked
// out here from the image's own samples, and hard material that must join at one shift or
// be reported.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "CliRun.h"
#include "common/TempDir.h"
#include "digital/WavSamples.h"

namespace vantrel {
namespace {

using testing::Execute;
using testing::Outcome;

// The samples of a generated image's .bin (sector 0 first).
std::vector<std::uint32_t> ImageSamples(const std::string& bin)
{
    std::ifstream in(bin, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::uint32_t> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

// CRC-32 (reflected, polynomial 04C11DB7, initial and final value FFFFFFFF) of the samples'
// little-endian bytes, bit by bit.
std::uint32_t Crc32(const std::uint32_t* samples, std::size_t count)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < count; ++i)
        for (int byte = 0; byte < 4; ++byte) {
            crc ^= (samples[i] >> (8 * byte)) & 0xFF;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    return ~crc;
}

// AccurateRip: each stereo sample (left in the low half) times its 1-based position in the
// track; v1 sums the low 32 bits of the products, v2 their low and high halves. The disc's
// first track leaves out positions below 5 * 588, its last track the last 5 * 588 positions.
void AccurateRip(const std::uint32_t* samples, std::size_t count, bool first, bool last, std::uint32_t& v1,
                 std::uint32_t& v2)
{
    v1 = v2 = 0;
    const std::uint64_t lowest = first ? 5 * 588 : 1;
    const std::uint64_t highest = last ? (count >= 5 * 588 ? count - 5 * 588 : 0) : count;
    for (std::uint64_t position = lowest; position <= highest; ++position) {
        const std::uint64_t product = samples[position - 1] * position;
        v1 += static_cast<std::uint32_t>(product & 0xFFFFFFFF);
        v2 += static_cast<std::uint32_t>(product & 0xFFFFFFFF) + static_cast<std::uint32_t>(product >> 32);
    }
}

struct Printed {
    std::uint32_t crc = 0, v1 = 0, v2 = 0;
    std::string offset;
};

// The "track NN  crc32 ..." lines of a rip's output, by track.
std::map<int, Printed> PrintedChecksums(const std::string& out)
{
    std::map<int, Printed> found;
    const std::regex line(
        "track (\\d\\d)  crc32 ([0-9A-F]{8})  accuraterip v1 ([0-9A-F]{8})  v2 ([0-9A-F]{8})  offset ([-+]\\d+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        found[std::stoi(m[1])] = {static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16)),
                                  static_cast<std::uint32_t>(std::stoul(m[3], nullptr, 16)),
                                  static_cast<std::uint32_t>(std::stoul(m[4], nullptr, 16)), m[5]};
    }
    return found;
}

// Sectors where each track of a description without pre-gaps starts, and where the last ends.
std::vector<std::int64_t> TrackStarts(const std::vector<std::int64_t>& lengths)
{
    std::vector<std::int64_t> starts{0};
    for (const std::int64_t length : lengths)
        starts.push_back(starts.back() + length);
    return starts;
}

using RipChecks = testing::CliDiscTest;

TEST_F(RipChecks, PrintedFiguresMatchTheImageWorkedOutIndependently)
{
    struct Case {
        const char* name;
        std::string description;
        std::vector<std::int64_t> lengths; // sectors
    };
    const Case cases[] = {
        {"one", "disc\ntrack length=00:03:00\n", {225}},
        {"three", "disc\ntrack length=00:02:00\ntrack length=00:01:10 audio=bursts\ntrack length=00:00:20\n",
         {150, 85, 20}},
        // The last track is shorter than the five sectors AccurateRip leaves out of it.
        {"short-last", "disc\ntrack length=00:01:00 audio=bursts\ntrack length=00:00:04\n", {75, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = MakeDisc(c.description, c.name);
        const std::vector<std::uint32_t> disc = ImageSamples(dir.File(std::string(c.name) + "/disc.bin"));
        const std::string log = dir.File(std::string(c.name) + ".log");
        const Outcome run = Cli("rip --image " + image + " --all --out " + dir.File(std::string(c.name) + "-rip") +
                                " --log " + log);
        ASSERT_EQ(run.status, 0) << run.out;
        const std::map<int, Printed> printed = PrintedChecksums(run.out);
        ASSERT_EQ(printed.size(), c.lengths.size()) << run.out;
        const std::vector<std::int64_t> starts = TrackStarts(c.lengths);
        std::ifstream logFile(log);
        const std::string logText{std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>()};
        for (std::size_t t = 0; t < c.lengths.size(); ++t) {
            const std::uint32_t* samples = disc.data() + starts[t] * 588;
            const std::size_t count = static_cast<std::size_t>(c.lengths[t]) * 588;
            std::uint32_t v1 = 0, v2 = 0;
            AccurateRip(samples, count, t == 0, t + 1 == c.lengths.size(), v1, v2);
            const Printed& p = printed.at(static_cast<int>(t) + 1);
            EXPECT_EQ(p.crc, Crc32(samples, count)) << "track " << t + 1;
            EXPECT_EQ(p.v1, v1) << "track " << t + 1;
            EXPECT_EQ(p.v2, v2) << "track " << t + 1;
            EXPECT_EQ(p.offset, "+0");
            char figures[96];
            std::snprintf(figures, sizeof figures, "crc32 %08X  accuraterip v1 %08X  v2 %08X", p.crc, p.v1, p.v2);
            EXPECT_NE(logText.find(figures), std::string::npos) << logText;
        }
        if (c.lengths.back() < 5) {
            EXPECT_EQ(printed.rbegin()->second.v1, 0u) << "nothing of a last track this short is summed";
        }
        EXPECT_NE(logText.find("Read method: mmc"), std::string::npos) << logText;
        // The disc's identifiers, as toc prints them.
        const Outcome toc = Cli("toc --image " + image);
        for (const char* id : {"cddb-id ", "musicbrainz-id "}) {
            const std::size_t at = toc.out.find(id);
            ASSERT_NE(at, std::string::npos) << toc.out;
            EXPECT_NE(logText.find(toc.out.substr(at, toc.out.find('\n', at) - at)), std::string::npos) << logText;
        }
        EXPECT_NE(logText.find("overlaps 5, compares 2, offset +0"), std::string::npos) << logText;
        EXPECT_NE(logText.find("0 unresolved spots"), std::string::npos) << logText;
    }
}

// The image (.bin) a made disc's folder holds.
std::string BinOf(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".bin")
            return entry.path().string();
    return "";
}

TEST_F(RipChecks, ADriveThatReadsWhereAskedRipsTonesAsTheImageAndReportsNothing)
{
    // A tone repeats, so its overlaps fit many places, and so does silence. With raw sub-code,
    // CD+G on a tone track and a pre-gap; and the demo disc.
    const Outcome demo = Execute(std::string(MKDISC) + " " + DEMO_DESCRIPTION + " " + dir.File("demo"));
    ASSERT_EQ(demo.status, 0) << demo.out;
    const std::pair<const char*, std::string> discs[] = {
        {"demo", demo.out.substr(0, demo.out.find('\n'))},
        {"tones", MakeDisc("disc sub=raw\ntrack length=00:04:00 audio=tone:441\ntrack length=00:03:00 audio=gaps\n"
                           "track length=00:04:00 pregap=00:02:00 audio=tone:300 cdg=1\n"
                           "track length=00:03:00 audio=tone:882\n",
                           "tones")},
    };
    for (const auto& [name, image] : discs) {
        SCOPED_TRACE(name);
        const Outcome run = Cli("rip --image " + image + " --all --out " + dir.File(std::string(name) + "-rip"));
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("UNRESOLVED"), std::string::npos) << run.out;
        // The tracks' files, in the order of the tracks, join into the image's audio.
        std::vector<std::uint32_t> ripped;
        const std::regex done("track \\d\\d  done  ([^\n]*)");
        for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), done); it != std::sregex_iterator(); ++it) {
            const testing::TWavFile wav = testing::ReadWav((*it)[1]);
            ripped.insert(ripped.end(), wav.samples.begin(), wav.samples.end());
        }
        const std::vector<std::uint32_t> disc = ImageSamples(BinOf(dir.File(name)));
        ASSERT_FALSE(disc.empty());
        EXPECT_TRUE(ripped == disc) << ripped.size() << " samples ripped of " << disc.size();
    }
}

TEST_F(RipChecks, AllTracksOfAJitteryRipShareOneShiftAndJoinIntoTheDiscsAudio)
{
    // The second track has pre-emphasis: it joins the play all the same (de-emphasis off,
    // so that its samples still name their places).
    const std::vector<std::int64_t> lengths = {150, 37, 300, 8};
    const std::string image = MakeDisc("disc\ntrack length=00:02:00\ntrack length=00:00:37 pre=1\n"
                                       "track length=00:04:00\ntrack length=00:00:08\n",
                                       "counter");
    const std::vector<std::int64_t> starts = TrackStarts(lengths);
    // The drive reads a little into the lead-out, so that the last block can reach past the
    // disc's last sample whatever the first read's offset was.
    for (const char* jitter : {"jitter=880,seed=11,overread=5", "jitter=600,seed=12,overread=5",
                               "jitter=880,seed=13,overread=5"}) {
        SCOPED_TRACE(jitter);
        const std::string out = dir.File(std::string("rip-") + jitter);
        const Outcome run =
            Cli("rip --image " + image + " --drive-option " + jitter + " --all --deemphasis off --out " + out);
        ASSERT_EQ(run.status, 0) << run.out;
        std::int64_t shift = 0, next = -1;
        for (std::size_t t = 0; t < lengths.size(); ++t) {
            char name[32];
            std::snprintf(name, sizeof name, "/Track %02d.wav", static_cast<int>(t + 1));
            const testing::TWavFile wav = testing::ReadWav(out + name);
            ASSERT_EQ(wav.samples.size(), static_cast<std::size_t>(lengths[t]) * 588) << name;
            // The first read may start before the disc, where there is only silence.
            std::size_t from = 0;
            while (t == 0 && from < wav.samples.size() && testing::Position(wav.samples[from]) < 0)
                ++from;
            ASSERT_LT(from, 1000u);
            const std::int64_t first = testing::Position(wav.samples[from]) - static_cast<std::int64_t>(from);
            if (t == 0)
                shift = first - (starts[0] + 150) * 588;
            EXPECT_EQ(first - (starts[t] + 150) * 588, shift) << "track " << t + 1 << " at another shift";
            if (next >= 0) {
                EXPECT_EQ(first, next) << "track " << t + 1 << " does not follow on from the one before";
            }
            // A late first read runs past the end of the disc, into the lead-out's silence.
            const std::size_t end = testing::RunEnd(wav.samples, from, first + static_cast<std::int64_t>(from), 1);
            const std::size_t beyond = t + 1 == lengths.size() && shift > 0 ? static_cast<std::size_t>(shift) : 0;
            EXPECT_EQ(end, wav.samples.size() - beyond) << "track " << t + 1;
            for (std::size_t i = end; i < wav.samples.size(); ++i)
                ASSERT_EQ(wav.samples[i], 0u) << "track " << t + 1 << " sample " << i;
            next = first + static_cast<std::int64_t>(wav.samples.size());
        }
        EXPECT_NE(shift, 0) << "the jitter moved the first read";
        // Only the tracks' files are left: the play they were cut from is gone.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out))
            ++files;
        EXPECT_EQ(files, lengths.size());
    }
}

TEST_F(RipChecks, HardMaterialJoinsAtOneShiftOrTheRipReportsTheSpotAndFails)
{
    const std::vector<std::int64_t> lengths = {75, 450, 450, 450, 150};
    const std::string image = MakeDisc("disc\ntrack length=00:01:00\ntrack length=00:06:00 audio=gaps\n"
                                       "track length=00:06:00 audio=bursts\ntrack length=00:06:00 audio=tone:300\n"
                                       "track length=00:02:00\n",
                                       "hard");
    const std::vector<std::uint32_t> disc = ImageSamples(dir.File("hard/disc.bin"));
    const std::vector<std::int64_t> starts = TrackStarts(lengths);
    for (const char* jitter : {"jitter=880,seed=21", "jitter=880,seed=22", "jitter=500,seed=23"}) {
        SCOPED_TRACE(jitter);
        const std::string out = dir.File(std::string("hard-") + jitter);
        const Outcome run = Cli("rip --image " + image + " --drive-option " + jitter + " --all --out " + out);
        const bool reported = run.out.find("UNRESOLVED") != std::string::npos;
        EXPECT_EQ(run.status != 0, reported) << run.out;
        // The shift of the whole play, from the counter audio of the first track (a first read
        // that started early begins with the silence before the disc).
        const testing::TWavFile head = testing::ReadWav(out + "/Track 01.wav");
        ASSERT_EQ(head.samples.size(), 75u * 588);
        std::size_t counted = 0;
        while (counted < 2000 && testing::Position(head.samples[counted]) < 0)
            ++counted;
        const std::int64_t shift =
            testing::Position(head.samples[counted]) - static_cast<std::int64_t>(counted) - 150 * 588;
        // The first spot reported, as a sample of the image.
        std::size_t firstSpot = disc.size();
        const std::regex line("track (\\d\\d)  UNRESOLVED at [^(]*\\(sample (\\d+)\\)");
        for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), line); it != std::sregex_iterator(); ++it) {
            const auto track = static_cast<std::size_t>(std::stoi((*it)[1]) - 1);
            firstSpot = std::min<std::size_t>(firstSpot, starts[track] * 588 + std::stoul((*it)[2]));
        }
        for (std::size_t t = 1; t < lengths.size(); ++t) {
            char name[32];
            std::snprintf(name, sizeof name, "/Track %02d.wav", static_cast<int>(t + 1));
            const testing::TWavFile wav = testing::ReadWav(out + name);
            ASSERT_EQ(wav.samples.size(), static_cast<std::size_t>(lengths[t]) * 588) << name;
            const std::size_t at = static_cast<std::size_t>(starts[t] * 588 + shift);
            std::size_t same = 0;
            while (same < wav.samples.size() && at + same < disc.size() && wav.samples[same] == disc[at + same])
                ++same;
            // The last track may run into the lead-out; any other difference must come after
            // a spot the rip named, or within the overlap (5 frames) before it, where the
            // places it could not choose between already differ.
            if (same < wav.samples.size() && at + same < disc.size()) {
                EXPECT_GE(starts[t] * 588 + same + 5 * 588, firstSpot)
                    << name << " slips at sample " << same << " with no spot reported before it";
            }
        }
        // The silence runs and bursts are settled: nothing is reported before the tone ends.
        EXPECT_GE(firstSpot, static_cast<std::size_t>(starts[3] * 588));
    }
}

}  // namespace
}  // namespace vantrel
