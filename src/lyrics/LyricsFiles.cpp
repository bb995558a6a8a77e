/*
 * Finds and reads a track's lyrics: LyricsFileCandidates builds the paths from the settings
 * folders, identifier and track, FindLyrics picks one, ReadLyricsFile reads and splits it, and for
 * a per-disc file TrackSection cuts out the track's lines. The filesystem calls take an error code
 * instead of throwing, and failures end as an empty optional.
 */
#include "lyrics/LyricsFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vantrel {

namespace {

// An empty folder gives the bare name, a path relative to the working folder, which is why
// FindLyrics refuses an unset folder.
std::string InFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// Matches "[TRACK 5]" and "[TRACK 12]" but not "[TRACK5]" or "[TRACK 123]"; unlike the header
// search in TrackSection, the prefix here is case-sensitive.
bool IsTrackHeader(std::string_view line)
{
    return line.starts_with("[TRACK") && ((line.size() > 8 && line[8] == ']') || (line.size() > 9 && line[9] == ']'));
}

} // namespace

std::vector<std::string> SplitLyricsLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size() && lines.size() < kMaxLyricsLines) {
        const std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(at));
            break;
        }
        lines.emplace_back(bytes.substr(at, end - at));
        // A CR directly followed by LF is one break, and a final break adds no empty line:
        // "a\r\nb\n" gives two lines.
        at = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::optional<std::vector<std::string>> ReadLyricsFile(const std::string& path)
{
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(std::min<std::uintmax_t>(std::filesystem::file_size(path, error), kMaxLyricsFileBytes), '\0');
    if (error)
        return std::nullopt;
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // gcount trims the buffer when fewer bytes arrive than the size taken before.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return SplitLyricsLines(bytes);
}

std::optional<std::vector<std::string>> TrackSection(const std::vector<std::string>& lines, int track)
{
    const std::string header = "[TRACK " + std::to_string(track) + "]";
    std::size_t at = 0;
    while (at < lines.size() && !EqualsIgnoringCase(lines[at], header))
        ++at;
    if (at == lines.size())
        return std::nullopt;
    std::vector<std::string> section;
    // Track 3 looks for "[TRACK 3]". A header on the last line gives an empty section, not none.
    for (++at; at < lines.size() && !IsTrackHeader(lines[at]); ++at)
        section.push_back(lines[at]);
    return section;
}

std::vector<std::string> LyricsFileCandidates(const TLyricsSource& source, std::string_view cddbId, int track)
{
    const std::string id(cddbId);
    if (source.AgStyle)
        return {InFolder(source.AgLyricsDir, id + ".lyr")};
    char number[16];
    // Track 7 gives "_07": with identifier ABCD1234, LYRICSDIR/ABCD1234_07.lrc and .txt, then both
    // names in LYRICSDIR/ABCD1234/.
    std::snprintf(number, sizeof number, "_%.2d", track);
    const std::string name = id + number;
    const std::string sub = InFolder(source.LyricsDir, id);
    return {InFolder(source.LyricsDir, name + ".lrc"), InFolder(source.LyricsDir, name + ".txt"),
            InFolder(sub, name + ".lrc"), InFolder(sub, name + ".txt")};
}

std::optional<std::vector<std::string>> FindLyrics(const TLyricsSource& source, std::string_view cddbId, int track)
{
    // A folder that is not set names no file (not the working folder).
    if ((source.AgStyle ? source.AgLyricsDir : source.LyricsDir).empty() || cddbId.empty())
        return std::nullopt;
    const std::vector<std::string> files = LyricsFileCandidates(source, cddbId, track);
    if (source.AgStyle) {
        const auto lines = ReadLyricsFile(files.front());
        return lines ? TrackSection(*lines, track) : std::nullopt;
    }
    // The first name that exists is read, and its result, even none, ends the search.
    for (const std::string& file : files) {
        std::error_code error;
        if (std::filesystem::exists(file, error))
            return ReadLyricsFile(file);
    }
    return std::nullopt;
}

} // namespace vantrel
