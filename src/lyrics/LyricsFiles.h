// Finding and reading a track's lyrics file. Two layouts: one file per disc
// (AGLYRICSDIR/CDDBID.lyr with a "[TRACK n]" section per track) or one file per track
// (LYRICSDIR/CDDBID_nn.lrc or .txt, also in a sub-folder named by the disc). Readers
// never fail loudly: a missing, unreadable or damaged file gives no lyrics.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Where lyrics come from: the "Lyrics" settings that choose the file.
struct TLyricsSource {
    bool AgStyle = true;      // one file per disc
    std::string AgLyricsDir;  // folder of the per-disc files
    std::string LyricsDir;    // folder of the per-track files
};

// A file is read up to this many bytes, and split into at most this many lines; what lies
// beyond is left out, so a huge file opens with what fits.
inline constexpr std::size_t kMaxLyricsFileBytes = 64u << 20;
inline constexpr std::size_t kMaxLyricsLines = 1'000'000;

// Bytes split into lines at CR LF, LF or CR; a last line without an end counts.
std::vector<std::string> SplitLyricsLines(std::string_view bytes);
// The lines of a file; none when it cannot be opened.
std::optional<std::vector<std::string>> ReadLyricsFile(const std::string& path);

// Track n's section of a per-disc file: the lines after the first line equal to
// "[TRACK n]" (letter case ignored) up to the next line that begins with "[TRACK" and has
// "]" as its 9th or 10th byte. None when the header is missing.
std::optional<std::vector<std::string>> TrackSection(const std::vector<std::string>& lines, int track);

// The files tried for a track, in order: the per-disc file, or the four per-track names.
std::vector<std::string> LyricsFileCandidates(const TLyricsSource& source, std::string_view cddbId, int track);
// The lyrics of a track of the disc with this CDDB identifier (8 upper-case hex digits), or
// none when no file has them.
std::optional<std::vector<std::string>> FindLyrics(const TLyricsSource& source, std::string_view cddbId, int track);

} // namespace vantrel
