// vantrel-cli lyrics: loads a lyrics file as the lyrics window does and prints, for each
// given play position in turn, the line the window would highlight. The positions go to
// one highlight one after another, so going back and forth behaves as during play.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "lyrics/LyricsFiles.h"
#include "lyrics/LyricsText.h"
#include "support/TextUtils.h"

namespace vantrel::cli {

namespace {

// Prints the message after the command's prefix on stderr and gives exit status 1, the status of
// every failure below.
int LyricsFail(const std::string& message)
{
    std::fprintf(stderr, "vantrel-cli lyrics: %s\n", message.c_str());
    return 1;
}

// A whole decimal number within [low, high].
bool ParseWithin(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value)
{
    // Both bounds are inclusive, and value is left untouched when the text is not a decimal number
    // or falls outside them.
    const auto parsed = ParseDecimal(text);
    if (!parsed || *parsed < low || *parsed > high)
        return false;
    value = *parsed;
    return true;
}

// "P[,P...]": positions in hundredths of a second, in the order given.
bool ParsePositions(const std::string& text, std::vector<std::int32_t>& positions)
{
    // Items are split at commas, so an empty item between two commas fails ParseWithin. A trailing
    // comma yields no empty last item from getline, which is why text.back() is checked: "100,"
    // parses 100 and is still refused. An empty text yields no items and fails on
    // positions.empty() before text.back() is reached.
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ',');) {
        std::int64_t p = 0;
        if (!ParseWithin(item, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), p))
            return false;
        positions.push_back(static_cast<std::int32_t>(p));
    }
    return !positions.empty() && text.back() != ',';
}

} // namespace

int Lyrics(const Arguments& a)
{
    std::string error;
    // --help is handled before Only, which would reject it because it is not in the allowed set.
    if (a.Has("--help")) {
        std::puts("usage: vantrel-cli lyrics FILE [--track N] [--offset MS] --at P[,P...]\n"
                  "loads a lyrics file (with --track, that track's [TRACK N] section of a per-disc\n"
                  ".lyr file) and prints for each play position P (hundredths of a second, in the\n"
                  "order given) the position, the highlighted line's index (-1 for none) and its text.\n"
                  "--offset is the lyrics offset setting in milliseconds (-32768 to 32767)");
        return 0;
    }
    if (!a.Only({"--track", "--offset", "--at"}, error))
        return LyricsFail(error);
    // Exactly one plain word, the lyrics file, is accepted.
    if (a.words.size() != 1)
        return LyricsFail(a.words.empty() ? "give the lyrics file" : "unexpected argument " + a.words[1]);
    std::vector<std::int32_t> positions;
    if (!a.Has("--at") || !ParsePositions(a.Get("--at"), positions))
        return LyricsFail("give --at P[,P...] (play positions in hundredths of a second)");
    std::int64_t track = 0, offset = 0;
    if (a.Has("--track") && !ParseWithin(a.Get("--track"), 0, 100, track))
        return LyricsFail("bad --track " + a.Get("--track") + " (0 to 100)");
    if (a.Has("--offset") && !ParseWithin(a.Get("--offset"), -32768, 32767, offset))
        return LyricsFail("bad --offset " + a.Get("--offset") + " (milliseconds, -32768 to 32767)");

    std::optional<std::vector<std::string>> lines = ReadLyricsFile(a.words[0]);
    if (!lines)
        return LyricsFail("cannot read " + a.words[0]);
    // With --track the whole file is replaced by that track's section; TrackSection gives no value
    // when the section is missing.
    if (a.Has("--track")) {
        lines = TrackSection(*lines, static_cast<int>(track));
        if (!lines)
            return LyricsFail("no [TRACK " + std::to_string(track) + "] in " + a.words[0]);
    }
    TLyricsText text;
    text.Load(*lines, static_cast<std::int32_t>(offset));
    TLyricsHighlight highlight;
    for (const std::int32_t position : positions) {
        highlight.Update(text, position);
        const std::int32_t line = highlight.CurrentLine();
        // Each output line is the position and the line index, then a space and the line's text
        // only when a line is highlighted, e.g. "1500 3 text" or "1500 -1". fwrite copies the text
        // bytes as they are.
        std::printf("%d %d", position, line);
        if (line >= 0) {
            const std::string& shown = text.Lines()[static_cast<std::size_t>(line)];
            std::putchar(' ');
            std::fwrite(shown.data(), 1, shown.size(), stdout);
        }
        std::putchar('\n');
    }
    return 0;
}

} // namespace vantrel::cli
