/*
 * Reads a disc's title, artist and track titles from Winamp's binary CD database, and finds that
 * database inside a Wine prefix. The reader checks the header's magic and walks a trailing index
 * of fixed-size entries for the disc's CDDB id and length. It then slices the record out of the
 * data area and reads NUL-terminated strings, whose order depends on the magic. The locator tries
 * each known command key, in the user's and then the machine's registry file. It maps the Windows
 * path of the executable through dosdevices and puts the database under its Plugins folder.
 */
#include "discinfo/WinampCddb.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "support/IniText.h"
#include "support/TextUtils.h"

namespace vantrel {

namespace {

constexpr std::uint32_t kMagicCddb2 = 0xBEEFF00D;  // one Winamp text
constexpr std::uint32_t kMagicExtra = 0xBEEFF00E;  // two extra texts, then the Winamp text
constexpr std::uint32_t kMagicPlain = 0xDEADBEAD;  // no Winamp texts
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kIndexEntryBytes = 12;

// Little-endian: the byte at at + 3 ends up highest. The caller must have checked that four bytes
// exist at at.
std::uint32_t Le32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// NUL-terminated strings one after another; a string without its NUL runs to the end
// of the record and every string after it is empty.
class StringReader {
public:
    explicit StringReader(std::string_view bytes) : bytes_(bytes) {}
    std::string Next()
    {
        const std::size_t nul = bytes_.find('\0', at_);
        const std::size_t end = nul == std::string_view::npos ? bytes_.size() : nul;
        // Once at_ has passed the end, the min calls clamp it. For "ab" with no NUL, the first
        // call gives "ab" and sets at_ to 3, and every later call gives "".
        std::string text(bytes_.substr(std::min(at_, bytes_.size()), end - std::min(at_, end)));
        at_ = end + 1;
        return text;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// The record bytes of the disc, or nothing when the file is damaged or lacks the disc.
std::optional<std::string_view> FindRecord(std::string_view file, std::uint32_t cddbId, std::uint32_t seconds)
{
    if (file.size() < kHeaderBytes)
        return std::nullopt;
    // The header holds the end of the record area at offset 4 and the index size at offset 8. The
    // index fills the file's last indexBytes bytes.
    const std::uint32_t areaEnd = Le32(file, 4), indexBytes = Le32(file, 8);
    // The subtraction is safe because the size was checked above, and the index cannot reach back
    // into the header.
    if (indexBytes > file.size() - kHeaderBytes || areaEnd < kHeaderBytes || areaEnd > file.size())
        return std::nullopt;
    // A partial entry at the end of the index is ignored.
    const std::size_t count = indexBytes / kIndexEntryBytes;
    const std::size_t index = file.size() - indexBytes;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t entry = index + k * kIndexEntryBytes;
        if (Le32(file, entry) != cddbId || Le32(file, entry + 4) != seconds)
            continue;
        // Record offsets count from the end of the header; 64-bit sums cannot wrap.
        const std::uint64_t start = kHeaderBytes + std::uint64_t{Le32(file, entry + 8)};
        // A record ends where the next entry's record starts, and the last one at areaEnd. For
        // example, entries with offsets 0 and 40 give bytes 12 to 52 for the first.
        const std::uint64_t end = k + 1 < count ? kHeaderBytes + std::uint64_t{Le32(file, entry + kIndexEntryBytes + 8)}
                                                : areaEnd;
        // The first matching entry with bad bounds ends the search; later entries are not tried.
        if (start > end || end > areaEnd)
            return std::nullopt;
        return file.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    }
    return std::nullopt;
}

} // namespace

TWinampCddb::TWinampCddb(std::string fileName) : fileName_(std::move(fileName)) {}

bool TWinampCddb::LookUpDisc(const TCddbParams& params, TCdInfoEx& info)
{
    const ini_detail::FileBytes file = ini_detail::LoadFile(fileName_);
    return LookUpDisc(file.View(), params, info);
}

bool TWinampCddb::LookUpDisc(std::string_view file, const TCddbParams& params, TCdInfoEx& info)
{
    if (file.size() < kHeaderBytes)
        return false;
    const std::uint32_t magic = Le32(file, 0);
    // Only the three known magics are read; their string layouts differ below.
    if (magic != kMagicCddb2 && magic != kMagicExtra && magic != kMagicPlain)
        return false;
    const std::optional<std::string_view> record = FindRecord(file, params.CddbId, params.TotalSeconds);
    if (!record)
        return false;
    StringReader strings(*record);
    info.CddbId = CddbIdText(params.CddbId);
    // The disc's length in seconds is part of the lookup key, so it is stored as the total length.
    info.CddbTotalLength = static_cast<std::int32_t>(params.TotalSeconds);
    info.Title = strings.Next();
    info.Artist = strings.Next();
    info.Compilation = IsVariousArtists(info.Artist);
    // Extra-text records carry two more strings before the Winamp text; plain records have no
    // Winamp text.
    if (magic == kMagicExtra) {
        info.WinampText1 = strings.Next();
        info.WinampText2 = strings.Next();
    }
    if (magic != kMagicPlain)
        info.WinampCddb2Str = strings.Next();
    const std::string count = strings.Next();
    // The count is the first byte of its string, read as signed: 0x0C gives 12, 0xF0 gives -16 and
    // so 0, and an empty string 0.
    const int tracks = count.empty() ? 0 : std::max(0, static_cast<int>(static_cast<std::int8_t>(count[0])));
    // Two strings between the count and the titles are skipped.
    strings.Next();
    strings.Next();
    info.NumTracks = tracks;
    info.ClearTracks();
    // Genre, year and comment stay empty, but one entry is pushed for each, so all four vectors
    // keep the same length.
    for (int i = 0; i < tracks; ++i) {
        info.TrackTitles.push_back(strings.Next());
        info.TrackGenres.emplace_back();
        info.TrackYears.emplace_back();
        info.TrackComments.emplace_back();
    }
    return true;
}

// ---- Wine's text registry ----

namespace {

// Winamp's command keys under the classes root, tried in this order.
constexpr std::array<std::string_view, 3> kCommandKeys = {
    "Winamp.File\\shell\\Play\\command",
    "Winamp.SkinZip\\shell\\install\\command",
    "Applications\\winamp.exe\\shell\\open\\command",
};

// The classes root is the user's classes over the machine's.
constexpr std::array<std::string_view, 2> kClassesRoots = {"user.reg", "system.reg"};

// An explicit prefix wins, then a non-empty WINEPREFIX, then HOME plus "/.wine"; with none of
// these the result is empty.
std::string WinePrefix(const std::string& given)
{
    if (!given.empty())
        return given;
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return prefix;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.wine" : std::string();
}

// A quoted .reg string ("...") with its \\ and \" escapes undone.
std::string Unquote(std::string_view text)
{
    // Text that does not open with a quote gives an empty string.
    std::string out;
    if (text.empty() || text.front() != '"')
        return out;
    for (std::size_t i = 1; i < text.size() && text[i] != '"'; ++i) {
        // A backslash makes the next byte literal; reading stops at the first unescaped quote or
        // the end.
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        out.push_back(text[i]);
    }
    return out;
}

// The default value ("@=") of a key in a .reg file; the key is compared without case.
std::optional<std::string> DefaultValue(std::string_view reg, std::string_view key)
{
    // .reg key names double their backslashes, so each separator of key is doubled. For example,
    // "Winamp.File\shell" becomes "[software\\classes\\winamp.file\\shell]", lower-cased.
    const std::string wanted = LowerAscii("[software\\\\classes\\\\" + [&] {
        std::string doubled;
        for (char c : key)
            doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return doubled;
    }() + "]");
    bool inKey = false;
    for (const std::string_view line : ini_detail::SplitLines(reg)) {
        if (!line.empty() && line.front() == '[') {
            // Only the start of the header line is compared, so text after the closing bracket is
            // allowed. Every header line resets inKey.
            inKey = LowerAscii(line.substr(0, wanted.size())) == wanted;
            continue;
        }
        if (!inKey || line.substr(0, 2) != "@=")
            continue;
        std::string_view value = line.substr(2);
        // The "str(2):" prefix is removed before the quoted value is unquoted.
        if (value.substr(0, 7) == "str(2):")
            value.remove_prefix(7);
        return Unquote(value);
    }
    return std::nullopt;
}

// A Windows path as Wine maps it: the drive letter through dosdevices.
std::string HostPath(const std::string& prefix, std::string_view windowsPath)
{
    // Without a drive letter there is no host path. For example, "C:\W\winamp.exe" maps to prefix
    // + "/dosdevices/c:/W/winamp.exe".
    if (windowsPath.size() < 2 || windowsPath[1] != ':')
        return {};
    std::string path = prefix + "/dosdevices/" + LowerAscii(windowsPath.substr(0, 2));
    for (char c : windowsPath.substr(2))
        path += c == '\\' ? '/' : c;
    return path;
}

} // namespace

std::string CommandPath(std::string_view command)
{
    // A quoted command gives the text up to the closing quote, or the rest when there is none. For
    // example, "\"C:\W\winamp.exe\" \"%1\"" gives C:\W\winamp.exe.
    if (!command.empty() && command.front() == '"') {
        const std::size_t close = command.find('"', 1);
        return std::string(command.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    const std::size_t blank = command.find(' ');
    // An unquoted command gives the text before its first blank; one with no blank gives an empty
    // path.
    return blank == std::string_view::npos ? std::string() : std::string(command.substr(0, blank));
}

std::string FindWinampExe(const std::string& wineprefix)
{
    const std::string prefix = WinePrefix(wineprefix);
    if (prefix.empty())
        return {};
    // Both registry files are loaded once and reused for every key.
    std::array<ini_detail::FileBytes, kClassesRoots.size()> files;
    for (std::size_t i = 0; i < files.size(); ++i)
        files[i] = ini_detail::LoadFile(prefix + "/" + std::string(kClassesRoots[i]));
    for (std::string_view key : kCommandKeys)
        for (const ini_detail::FileBytes& file : files) {
            const std::optional<std::string> command = DefaultValue(file.View(), key);
            if (!command)
                continue;
            const std::string path = CommandPath(*command);
            const std::size_t slash = path.find_last_of("\\/");
            // Only the file name is compared, without case, whichever slash separates it.
            if (LowerAscii(path.substr(slash == std::string::npos ? 0 : slash + 1)) == "winamp.exe")
                return HostPath(prefix, path);
            break; // the user's key hides the machine's
        }
    return {};
}

std::string FindWinampDatabase(const std::string& wineprefix)
{
    const std::string exe = FindWinampExe(wineprefix);
    // The database sits in Plugins next to the executable, on the host path.
    return exe.empty() ? std::string() : (std::filesystem::path(exe).parent_path() / "Plugins" / "in_cdda.cdb").string();
}

} // namespace vantrel
