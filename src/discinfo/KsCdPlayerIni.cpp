/*
 * Writes one disc's keys into cdplayer.ini. It loads the whole file, edits it as a list of lines
 * in ProfileLines, and replaces the file with the result. Each Write finds its section, or appends
 * one. It then overwrites the first line whose key matches, or inserts a new line after the
 * section's last non-blank line. On output every line ends in CR LF. Keys already in the section
 * that are not written are left as they are. The refusal check on the loaded file runs before any
 * edit.
 */
#include "discinfo/KsCdPlayerIni.h"

#include <string_view>
#include <utility>
#include <vector>

#include "support/IniText.h"
#include "support/KsFastIniWriter.h"
#include "support/TextUtils.h"

namespace vantrel {

namespace {

// Lines of one INI file edited key by key, the way the system's profile functions do:
// names compare without ASCII case, a new key goes after the section's last entry, a
// new section at the end of the file.
class ProfileLines {
public:
    explicit ProfileLines(std::string_view text)
    {
        for (std::string_view line : ini_detail::SplitLines(text))
            lines_.emplace_back(line);
    }

    void Write(std::string_view section, std::string_view key, std::string_view value)
    {
        // The section is looked up on every call, so a section appended by the first Write is
        // found by the next.
        const auto [first, end] = Section(section);
        std::size_t insertAt = first;
        for (std::size_t i = first; i < end; ++i) {
            const std::string& line = lines_[i];
            const std::size_t equals = line.find('=');
            // Keys compare after trimming and without case, so "ARTIST = x" is replaced by
            // "artist=" and the new value, in the given key's spelling.
            if (equals != std::string::npos && Same(TrimControl(std::string_view(line).substr(0, equals)), key)) {
                lines_[i] = std::string(key) + "=" + std::string(value);
                return;
            }
            // Blank lines are not counted, so a new key lands before the section's trailing blank
            // lines. In an empty section it goes right after the header.
            if (!TrimControl(line).empty())
                insertAt = i + 1;
        }
        lines_.insert(lines_.begin() + static_cast<long>(insertAt), std::string(key) + "=" + std::string(value));
    }

    std::string Text() const
    {
        std::string out;
        for (const std::string& line : lines_)
            out.append(line).append("\r\n");
        return out;
    }

private:
    static bool Same(std::string_view a, std::string_view b) { return LowerAscii(a) == LowerAscii(b); }

    // The lines after the section's header up to the next header; the section is
    // appended when missing.
    std::pair<std::size_t, std::size_t> Section(std::string_view name)
    {
        const std::string header = ini_detail::Header(name);
        std::size_t at = 0;
        // The header line is trimmed before the case-blind comparison.
        while (at < lines_.size() && !Same(TrimControl(lines_[at]), header))
            ++at;
        if (at == lines_.size())
            lines_.push_back(header);
        std::size_t end = at + 1;
        // The section ends at the first line that ini_detail::EndsSection accepts, or at the end
        // of the file.
        while (end < lines_.size() && !ini_detail::EndsSection(TrimControl(lines_[end])))
            ++end;
        return {at + 1, end};
    }

    std::vector<std::string> lines_;
};

} // namespace

TKsCdPlayerIni::TKsCdPlayerIni(const std::string& settingsDir)
    : fileName_(settingsDir.empty() ? std::string() : settingsDir + "/cdplayer.ini")
{
}

bool TKsCdPlayerIni::WriteRecord(const TCddbParams& params, const TCdInfoEx& info, std::string* why) const
{
    // why is optional; a null pointer just drops the reason.
    const auto fail = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    if (fileName_.empty())
        return fail("no settings folder for cdplayer.ini");
    if (params.CdPlayerId == 0)
        return fail("the disc has no CD Player identifier");
    const ini_detail::FileBytes file = ini_detail::LoadFile(fileName_);
    if (std::string refusal = ini_detail::ReplaceRefusal(fileName_, file); !refusal.empty())
        return fail(std::move(refusal));
    ProfileLines lines(file.View());
    const std::string section = CdPlayerIdText(params.CdPlayerId);
    lines.Write(section, "artist", info.Artist);
    lines.Write(section, "title", info.Title);
    lines.Write(section, "numtracks", std::to_string(params.NumTracks));
    lines.Write(section, "compilationdisc", info.Compilation ? "yes" : "no");
    // One title per track the disc has, keyed from 0, whatever info.NumTracks says.
    for (std::uint32_t i = 0; i < params.NumTracks; ++i)
        lines.Write(section, std::to_string(i), info.GetTrackTitle(static_cast<int>(i)));
    lines.Write(section, "order", info.Order);
    // When the write fails, fail stores the reason and returns false.
    return ReplaceFileContents(fileName_, lines.Text()) || fail(fileName_ + " could not be written");
}

} // namespace vantrel
