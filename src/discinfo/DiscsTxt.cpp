/*
 * Finds, reads, deletes and rewrites one disc's record in a discs.txt-style text. The text is held
 * either as a view of the loaded file's bytes or, after any edit, as an owned copy. FindRecord
 * walks the disc's CDDB and section header lines in file order and stores the chosen offset in
 * record_. CollectRecord, RecordEnd and DeleteRecord all measure from that offset, so they only
 * mean something after FindRecord. ReadRecord takes the known keys out of the collected lines one
 * by one and keeps the rest as extra lines. WriteRecord deletes the found record, splices
 * RecordText in its place or appends it, ends every line with CR LF, and saves the whole text.
 */
#include "discinfo/DiscsTxt.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "support/KsFastIniWriter.h"
#include "support/TextUtils.h"

namespace vantrel {

namespace {

using ini_detail::Line;
using ini_detail::LineAt;

constexpr std::string_view kCddbTag = "CDDBID:";
// Caps the lines CollectRecord lets one record span, header lines included, so a file with no
// later header cannot make one record swallow everything after it.
constexpr std::size_t kMaxRecordLines = 400;
constexpr std::size_t kSectionLookAhead = 3; // lines after a CDDB line that may name its section
constexpr std::size_t kBodyLookAhead = 5;    // lines after a CDDB line searched for its section line

// substr clamps to the line's length, so a line shorter than the prefix simply compares unequal
// instead of throwing.
bool StartsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }
bool IsCddbLine(std::string_view line) { return StartsWith(line, kCddbTag); }
bool IsSectionLine(std::string_view line) { return StartsWith(line, "["); }

// The next occurrence of needle from offset from that is a whole line with at least one
// more line after it (the last line is never a header); npos when there is none.
std::size_t NextHeader(std::string_view text, std::string_view needle, std::size_t from)
{
    while (from < text.size()) {
        // memmem searches raw bytes, so NUL-free text of any encoding is matched byte for byte.
        const void* hit = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
        if (!hit)
            return std::string_view::npos;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        const std::size_t end = at + needle.size();
        // Both ends must fall on a line boundary, so "CDDBID:1234" is not found inside the line
        // "CDDBID:12345" or inside a value.
        const bool lineStart = at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
        const bool lineEnd = end == text.size() || text[end] == '\n' || text[end] == '\r';
        // A header on the file's last line has no body to read and is skipped; WriteRecord relies
        // on this when appending.
        if (lineStart && lineEnd && LineAt(text, at).next < text.size())
            return at;
        // Resuming one byte past the hit lets a later, properly bounded occurrence still be found.
        from = at + 1;
    }
    return std::string_view::npos;
}

// The line before the one that starts at offset at (> 0): its start and its bytes.
std::pair<std::size_t, std::string_view> PreviousLine(std::string_view text, std::size_t at)
{
    // at starts a line, so at - 1 is the previous line's terminator; a CR LF pair is stepped over
    // as one. For example, in "A\r\nB" with at 3, end moves from 2 to 1 and the line is "A" at 0.
    std::size_t end = at - 1;
    if (text[end] == '\n' && end > 0 && text[end - 1] == '\r')
        --end;
    std::size_t start = end;
    while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r')
        --start;
    return {start, text.substr(start, end - start)};
}

// The CDDB line a section line follows: the nearest non-empty line above it when that
// is a CDDB line, else empty.
std::string_view CddbLineAbove(std::string_view text, std::size_t at)
{
    // Empty lines are skipped upward; the first line with any byte in it, even a blank, decides.
    while (at > 0) {
        const auto [start, line] = PreviousLine(text, at);
        if (!line.empty())
            return IsCddbLine(line) ? line : std::string_view();
        at = start;
    }
    return {};
}

// A CDDB line matching the disc is its record unless one of the next lines names
// another disc's section first.
bool CddbLineIsRecord(std::string_view text, std::size_t at, std::string_view sectionHeader)
{
    std::size_t next = LineAt(text, at).next;
    // Only the next kSectionLookAhead lines are looked at, so a CDDB line with no section nearby
    // stands as a record on its own.
    for (std::size_t i = 0; i < kSectionLookAhead && next < text.size(); ++i) {
        const Line line = LineAt(text, next);
        // This disc's own section line comes first, so the CDDB line heads the record.
        if (line.text == sectionHeader)
            return true;
        // Another section begins first, so this CDDB line belongs to no record of this disc.
        if (ini_detail::EndsSection(line.text))
            return false;
        next = line.next;
    }
    return true;
}

// Where the text's last line starts (0 for an empty text).
std::size_t LastLineStart(std::string_view text)
{
    std::size_t end = text.size();
    // One trailing terminator is dropped first so that "A\r\nB\r\n" (size 6) gives 3, the start of
    // "B", instead of an empty last line at 6.
    if (end >= 2 && text.substr(end - 2) == "\r\n")
        end -= 2;
    else if (end >= 1 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
        end -= 1;
    while (end > 0 && text[end - 1] != '\n' && text[end - 1] != '\r')
        --end;
    return end;
}

// Every line followed by CR LF.
void AppendLines(std::string& out, std::string_view text)
{
    // Any ending, including none on the last line, becomes CR LF; an empty text appends nothing.
    for (std::size_t at = 0; at < text.size();) {
        const Line line = LineAt(text, at);
        out.append(line.text);
        out.append("\r\n");
        at = line.next;
    }
}

std::string Trimmed(std::string_view text) { return std::string(TrimControl(text)); }

std::int32_t DecimalOr(std::string_view text, std::int32_t fallback)
{
    const auto value = ParseDecimal(text);
    // A value that does not parse, or lies outside the 32-bit range (such as "3000000000"), gives
    // the fallback.
    return value && *value >= INT32_MIN && *value <= INT32_MAX ? static_cast<std::int32_t>(*value) : fallback;
}

// "numtracks": leading blanks allowed; a disc holds at most 99 tracks, so a damaged
// count cannot make the record huge.
std::int32_t TrackCount(std::string_view text)
{
    // Only spaces are skipped; anything unparseable after them counts as 0 tracks.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    const std::int64_t count = ParseDecimal(text).value_or(0);
    // For example, " 150" parses to 150 and is clamped to kMaxTracks.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, kMaxTracks));
}

bool CompilationFlag(const std::string& value, const std::string& artist)
{
    // "YES" and "No" match too; an empty or other value falls back to the artist test.
    const std::string lowered = LowerAscii(value);
    if (lowered == "yes")
        return true;
    if (lowered == "no")
        return false;
    return IsVariousArtists(artist);
}

} // namespace

TDiscsTxt::TDiscsTxt(std::string fileName) : fileName_(std::move(fileName))
{
    // file_ owns the bytes that text_ views, so file_ must stay alive and unmoved as long as text_
    // is read.
    file_ = ini_detail::LoadFile(fileName_);
    text_ = ini_detail::UpToNul(file_.View());
    // The refusal is settled once at load; WriteRecord checks it before touching the text.
    refusal_ = ini_detail::ReplaceRefusal(fileName_, file_);
}

// The bytes are copied at once and edited_ is set, so Bytes reads owned_. fileName_ stays empty,
// so WriteRecord keeps the result in memory only.
TDiscsTxt::TDiscsTxt(Text text) : owned_(ini_detail::UpToNul(text.bytes)), edited_(true) {}

std::size_t TDiscsTxt::FindRecord(std::string_view cdPlayerId, std::string_view cddbId, bool exact)
{
    const std::string_view text = Bytes();
    // For example, id "a1b2c3d4" gives the line "CDDBID:a1b2c3d4".
    const std::string cddbHeader = std::string(kCddbTag) + std::string(cddbId);
    const std::string sectionHeader = ini_detail::Header(cdPlayerId);
    std::size_t cddbAt = NextHeader(text, cddbHeader, 0);
    std::size_t sectionAt = NextHeader(text, sectionHeader, 0);
    // Cleared first so that a failed search leaves no stale offset for CollectRecord or
    // DeleteRecord.
    record_ = std::string_view::npos;
    // The header lines of this disc in file order; the first that holds is the record.
    while (cddbAt != std::string_view::npos || sectionAt != std::string_view::npos) {
        // npos is the largest offset, so once one kind of header runs out, the other is walked
        // alone. The two lines start with different bytes, so they never share an offset.
        if (cddbAt < sectionAt) {
            if (CddbLineIsRecord(text, cddbAt, sectionHeader))
                return record_ = cddbAt;
            cddbAt = NextHeader(text, cddbHeader, cddbAt + 1);
        } else {
            // Without exact, any section line of this disc is accepted. With it, a section line is
            // rejected when the nearest non-empty line above it is a CDDB line of another disc.
            const std::string_view above = exact ? CddbLineAbove(text, sectionAt) : std::string_view();
            if (above.empty() || above == cddbHeader)
                return record_ = sectionAt;
            sectionAt = NextHeader(text, sectionHeader, sectionAt + 1);
        }
    }
    return record_;
}

std::size_t TDiscsTxt::RecordEnd() const
{
    std::vector<std::string> ignored;
    // The collected lines are thrown away; only the span is wanted.
    return record_ == std::string_view::npos ? record_ : record_ + CollectRecord(ignored);
}

std::size_t TDiscsTxt::CollectRecord(std::vector<std::string>& lines) const
{
    // ReadRecord treats the 0 as no record.
    if (record_ == std::string_view::npos)
        return 0;
    const std::string_view text = Bytes();
    const Line header = LineAt(text, record_);
    std::size_t body = header.next; // a section line: the body follows it
    // Under a CDDB line, the body starts after the first section line within kBodyLookAhead lines.
    // For "CDDBID:x", "", "[id]", "artist=A", the body starts at "artist=A". With no section line
    // that near, the body starts right after the CDDB line.
    if (IsCddbLine(header.text)) {
        std::size_t next = header.next;
        for (std::size_t i = 0; i < kBodyLookAhead && next < text.size(); ++i) {
            const Line line = LineAt(text, next);
            if (IsSectionLine(line.text)) {
                body = line.next;
                break;
            }
            next = line.next;
        }
    }
    // index is advanced over the lines between header and body, so the cap counts them. In the
    // example above, index is 3 at "artist=A".
    std::size_t index = 1, at = body; // the line at offset at is line index of the record
    for (std::size_t skipped = header.next; skipped < body; skipped = LineAt(text, skipped).next)
        ++index;
    while (at < text.size()) {
        const Line line = LineAt(text, at);
        if (line.text.find('=') != std::string_view::npos)
            lines.emplace_back(line.text);
        // The break leaves at on the stopping line, so the span ends before it and the next header
        // stays outside the record.
        if (IsCddbLine(line.text) || IsSectionLine(line.text) || index >= kMaxRecordLines)
            break;
        at = line.next;
        ++index;
    }
    // When the loop runs to the end of the text, at equals text.size() and the record spans the
    // rest of it.
    return at - record_;
}

std::size_t TDiscsTxt::DeleteRecord()
{
    const std::size_t end = RecordEnd();
    if (end == std::string_view::npos)
        return 0;
    // The first edit copies the viewed bytes into owned_. The copy is byte-identical, so record_
    // and end stay valid offsets in it.
    if (!edited_) {
        owned_ = std::string(text_);
        edited_ = true;
    }
    // record_ is left in place and now marks where the record was, which WriteRecord uses as its
    // insertion point.
    owned_.erase(record_, end - record_);
    return end - record_;
}

std::string TakeValue(std::string_view key, std::vector<std::string>& lines)
{
    const std::string prefix = std::string(key) + "=";
    // An exact-case match wins over a case-blind one.
    auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return StartsWith(l, prefix); });
    if (found == lines.end()) {
        // Only the key part of each line is upper-cased, so "Artist=x" matches key "artist" and
        // gives "x".
        const std::string upper = UpperAscii(prefix);
        found = std::find_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return UpperAscii(l.substr(0, prefix.size())) == upper; });
    }
    if (found == lines.end())
        return {};
    std::string value = found->substr(prefix.size());
    // Each match is removed, so a second "artist=" line stays in lines and ends up in ExtraLines.
    lines.erase(found);
    return value;
}

bool TDiscsTxt::ReadRecord(const TCddbParams& params, bool exact, TCdInfoEx& info)
{
    // The identifiers are formatted the same way FindRecord and WriteRecord format them, so the
    // headers compare byte for byte.
    const std::string cddb = CddbIdText(params.CddbId), cdp = CdPlayerIdText(params.CdPlayerId);
    if (FindRecord(cdp, cddb, exact) == std::string_view::npos)
        return false;
    std::vector<std::string> lines;
    if (CollectRecord(lines) == 0)
        return false;
    info.CddbId = cddb;
    info.CdPlayerId = cdp;
    info.Artist = Trimmed(TakeValue("artist", lines));
    info.Title = Trimmed(TakeValue("title", lines));
    info.NumTracks = TrackCount(TakeValue("numtracks", lines));
    info.Compilation = CompilationFlag(TakeValue("compilationdisc", lines), info.Artist);
    info.Genre = Trimmed(TakeValue("genre", lines));
    info.Year = Trimmed(TakeValue("year", lines));
    info.Comment = Trimmed(TakeValue("comment", lines));
    // After ClearTracks, the loop pushes one entry per track into each of the four per-track
    // vectors.
    info.ClearTracks();
    for (std::int32_t i = 0; i < info.NumTracks; ++i) {
        const std::string n = std::to_string(i + 1);
        // Titles are keyed from 0 ("0=" is track 1) and left untrimmed. Genre, year and comment
        // count from 1, so track 1's genre is "genre1".
        info.TrackTitles.push_back(TakeValue(std::to_string(i), lines));
        info.TrackGenres.push_back(Trimmed(TakeValue("genre" + n, lines)));
        info.TrackYears.push_back(Trimmed(TakeValue("year" + n, lines)));
        info.TrackComments.push_back(Trimmed(TakeValue("comment" + n, lines)));
    }
    info.Frames = Trimmed(TakeValue("frames", lines));
    info.Order = Trimmed(TakeValue("order", lines));
    // A missing or unparseable category reads as -1; a missing total length reads as 0.
    info.CddbCategory = DecimalOr(Trimmed(TakeValue("CddbCategory", lines)), -1);
    info.CddbExtD = Trimmed(TakeValue("CddbExtD", lines));
    info.CddbTotalLength = DecimalOr(Trimmed(TakeValue("CddbTotalLength", lines)), 0);
    info.WinampCddb2Str = Trimmed(TakeValue("WinampCDDB2Str", lines));
    // Unknown keys and duplicates are kept here so that RecordText writes them back.
    info.ExtraLines = std::move(lines);
    return true;
}

std::string RecordText(const TCddbParams& params, const TCdInfoEx& info)
{
    std::string out;
    const auto add = [&out](std::string_view a, std::string_view b = {}) {
        out.append(a).append(b).append("\r\n");
    };
    // An identifier of 0 leaves out its header line, so a record may have just one of the two.
    if (params.CddbId != 0)
        add("CDDBID:", CddbIdText(params.CddbId));
    if (params.CdPlayerId != 0)
        add(ini_detail::Header(CdPlayerIdText(params.CdPlayerId)));
    add("artist=", info.Artist);
    add("title=", info.Title);
    // numtracks comes from params, while the title loop below runs over info.NumTracks.
    add("numtracks=", std::to_string(params.NumTracks));
    add("compilationdisc=", info.Compilation ? "yes" : "no");
    add("genre=", info.Genre);
    add("year=", info.Year);
    add("comment=", info.Comment);
    for (std::int32_t i = 0; i < info.NumTracks; ++i)
        add(std::to_string(i) + "=", info.GetTrackTitle(i));
    // Per-track genre, year and comment are written only when non-empty, keyed from 1.
    for (std::uint32_t i = 0; i < params.NumTracks; ++i) {
        const int index = static_cast<int>(i);
        const std::string n = std::to_string(i + 1);
        for (const auto& [key, value] : {std::pair{"genre", info.GetTrackGenre(index)},
                                         std::pair{"year", info.GetTrackYear(index)},
                                         std::pair{"comment", info.GetTrackComment(index)}})
            if (!value.empty())
                add(key + n + "=", value);
    }
    // Extra lines are written verbatim, between the per-track keys and frames.
    for (const std::string& line : info.ExtraLines)
        add(line);
    // Frames measured for the disc take the place of the stored ones when given.
    add("frames=", params.Frames.empty() ? info.Frames : params.Frames);
    add("order=", info.Order);
    if (!info.CddbExtD.empty())
        add("CddbExtD=", info.CddbExtD);
    if (info.CddbTotalLength != 0)
        add("CddbTotalLength=", std::to_string(info.CddbTotalLength));
    if (!info.WinampCddb2Str.empty())
        add("WinampCDDB2Str=", info.WinampCddb2Str);
    // The trailing empty line separates this record from whatever follows it in the file.
    add("");
    return out;
}

bool TDiscsTxt::WriteRecord(const TCddbParams& params, bool exact, const TCdInfoEx& info)
{
    // Reset on every call, so a successful write leaves SaveError() empty.
    saveError_ = refusal_;
    if (!refusal_.empty())
        return false;
    // Found before DeleteRecord erases the record; afterwards record_ still marks its old place.
    const bool found = FindRecord(CdPlayerIdText(params.CdPlayerId), CddbIdText(params.CddbId), exact) !=
                       std::string_view::npos;
    DeleteRecord();
    // With neither identifier there is no header to write. The deletion above stays in the
    // in-memory text, and nothing is saved.
    if (params.CddbId == 0 && params.CdPlayerId == 0)
        return false;
    const std::string_view text = Bytes();
    std::string out;
    out.reserve(text.size() + 1024);
    if (found) {
        // The record keeps its place in the file.
        AppendLines(out, text.substr(0, record_));
        out += RecordText(params, info);
        AppendLines(out, text.substr(record_));
    } else {
        // A header of this disc on the last line counts as no record, but the appended
        // record would make it one, without a body, found before the new record: drop it.
        std::string_view kept = text;
        // For example, a text ending in a bare "[id]" line was skipped by NextHeader. After the
        // append it would gain a following line and would be found first, with an empty body.
        const std::size_t lastStart = LastLineStart(kept);
        const std::string_view last = LineAt(kept, lastStart).text;
        if (!kept.empty() && (last == ini_detail::Header(CdPlayerIdText(params.CdPlayerId)) ||
                              last == std::string(kCddbTag) + CddbIdText(params.CddbId)))
            kept = kept.substr(0, lastStart);
        AppendLines(out, kept);
        // out is "\r\n" only when the kept text was one empty line; otherwise two CR LFs at the
        // end mean its last line was empty.
        const bool lastLineEmpty = out.size() == 2 || (out.size() >= 4 && out.compare(out.size() - 4, 4, "\r\n\r\n") == 0);
        // A blank line is put between the old text and the new record unless one is already there
        // or the text is empty.
        if (!out.empty() && !lastLineEmpty)
            out += "\r\n";
        out += RecordText(params, info);
    }
    owned_ = std::move(out);
    edited_ = true;
    // The text was rebuilt, so the old offset no longer points at a header.
    record_ = std::string_view::npos;
    // An empty file name counts as success, with the new text kept only in owned_.
    if (fileName_.empty() || ReplaceFileContents(fileName_, owned_))
        return true;
    saveError_ = fileName_ + " could not be written";
    return false;
}

std::string TDiscsTxt::SavedText() const
{
    std::string out;
    AppendLines(out, Bytes());
    return out;
}

} // namespace vantrel
