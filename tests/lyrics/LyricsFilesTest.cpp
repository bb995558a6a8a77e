// Finding a track's lyrics: splitting files into lines, the per-disc file's track
// sections, the per-track file names in their order, and files that are damaged or huge.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "lyrics/LyricsFiles.h"
#include "lyrics/LyricsText.h"

namespace vantrel {
namespace {

using Lines = std::vector<std::string>;

TEST(LyricsFiles, LinesEndAtCrLfLfOrCr)
{
    EXPECT_EQ(SplitLyricsLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLyricsLines("a\n"), (Lines{"a"}));
    EXPECT_EQ(SplitLyricsLines("\n\r\n\r"), (Lines{"", "", ""}));
    EXPECT_EQ(SplitLyricsLines(std::string("x\0y\n", 4)), (Lines{std::string("x\0y", 3)}));
    EXPECT_TRUE(SplitLyricsLines("").empty());
}

TEST(LyricsFiles, ATrackSectionRunsToTheNextTrackHeader)
{
    const Lines disc{"intro",       "[TRACK 1]",  "one",     "[track 2]", "two a",  "[TRACKLIST]",
                     "[TRACK 5] x", "five",       "[TRACK 12]", "twelve", "[TRACK 13]", "thirteen",
                     "[TRACK 02]",  "not two"};
    struct Case {
        int track;
        std::optional<Lines> lines;
    };
    const Case cases[] = {
        // A header is found whatever its case, but only "[TRACK" in capitals ends a section.
        {1, Lines{"one", "[track 2]", "two a", "[TRACKLIST]"}},
        // "[TRACKLIST]" has no "]" as its 9th or 10th byte and is text; "[TRACK 5] x" ends
        // the section without being track 5's header.
        {2, Lines{"two a", "[TRACKLIST]"}},
        {5, std::nullopt},
        {12, Lines{"twelve"}},
        {13, Lines{"thirteen"}}, // "[TRACK 02]" ends it, though no track has that header
        {3, std::nullopt},
        {0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackSection(disc, c.track), c.lines) << c.track;
    EXPECT_EQ(TrackSection({"[TRACK 4]"}, 4), Lines{}) << "a header with nothing after it still counts as found";
}

class LyricsFolder : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::string id = "8A0B1C0D";
};

TEST_F(LyricsFolder, PerTrackFilesAreTriedInTheirOrder)
{
    TLyricsSource source{false, dir.File("disc"), dir.File("lyr")};
    const Lines names = LyricsFileCandidates(source, id, 7);
    EXPECT_EQ(names, (Lines{dir.File("lyr/8A0B1C0D_07.lrc"), dir.File("lyr/8A0B1C0D_07.txt"),
                            dir.File("lyr/8A0B1C0D/8A0B1C0D_07.lrc"), dir.File("lyr/8A0B1C0D/8A0B1C0D_07.txt")}));
    EXPECT_FALSE(FindLyrics(source, id, 7)) << "a missing folder finds nothing";
    std::filesystem::create_directories(dir.File("lyr/8A0B1C0D"));
    // Each file names itself; removing the one found shows the next in the order.
    for (std::size_t i = 0; i < names.size(); ++i)
        dir.Write(names[i].substr(dir.Path().string().size() + 1), "file " + std::to_string(i) + "\r\n");
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(FindLyrics(source, id, 7), Lines{"file " + std::to_string(i)});
        std::filesystem::remove(names[i]);
    }
    EXPECT_FALSE(FindLyrics(source, id, 7));
    EXPECT_EQ(LyricsFileCandidates(source, id, 12)[0], dir.File("lyr/8A0B1C0D_12.lrc"));
}

TEST_F(LyricsFolder, APerDiscFileGivesTheTracksSection)
{
    TLyricsSource source{true, dir.File("disc/"), dir.File("lyr")};
    EXPECT_EQ(LyricsFileCandidates(source, id, 3), Lines{dir.File("disc/8A0B1C0D.lyr")});
    std::filesystem::create_directories(dir.File("disc"));
    dir.Write("disc/8A0B1C0D.lyr", "[TRACK 5]\r\n[00:01]five\r\n[TRACK 6]\r\nsix\r\n");
    EXPECT_EQ(FindLyrics(source, id, 5), Lines{"[00:01]five"});
    EXPECT_EQ(FindLyrics(source, id, 6), Lines{"six"});
    EXPECT_FALSE(FindLyrics(source, id, 7));
    EXPECT_FALSE(FindLyrics(source, "8A0B1C0E", 5));
    source.AgLyricsDir.clear();
    EXPECT_FALSE(FindLyrics(source, id, 5)) << "an empty folder setting names no file";
}

TEST_F(LyricsFolder, AHugeFileReadsUpToItsLimitsWithoutHanging)
{
    // 50 MB: a few real lines, then line ends only, then one line with no end at all.
    std::string bytes = "@title=Huge\n[00:01]first\n[00:02]second\n";
    bytes.append(30u << 20, '\n');
    bytes.append(20u << 20, 'x');
    const std::string file = dir.Write("huge.lrc", bytes);
    const auto lines = ReadLyricsFile(file);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->size(), kMaxLyricsLines);
    TLyricsText text;
    text.Load(*lines, 0);
    EXPECT_EQ(text.Tags().Title, "Huge");
    EXPECT_EQ(text.Lines().size(), kMaxLyricsLines - 1);
    TLyricsHighlight highlight;
    highlight.Update(text, 150);
    EXPECT_EQ(highlight.CurrentLine(), 0);

    // The long line alone is one line of the whole length.
    const auto single = ReadLyricsFile(dir.Write("long.lrc", std::string(20u << 20, 'y')));
    ASSERT_TRUE(single);
    ASSERT_EQ(single->size(), 1u);
    EXPECT_EQ(single->front().size(), 20u << 20);
    EXPECT_FALSE(ReadLyricsFile(dir.File("missing.lrc")));
    EXPECT_FALSE(ReadLyricsFile(dir.Path().string())) << "a folder is not a file";
}

} // namespace
} // namespace vantrel
