/*
 * Makes the program the user's handler for audio discs and .cda files by editing three files under
 * the XDG user folders: our desktop entry, a MIME package for .cda, and mimeapps.list. The free
 * functions treat mimeapps.list as a vector of lines, locate the first [Default Applications]
 * group and read or rewrite one type's key. TDesktopAssociation reads the files to answer
 * IsAssociated, and Associate works out which types the single desktop entry must claim before
 * rewriting the entry, the package and the defaults list. A file that cannot be read counts as
 * empty text.
 */
#include "app/DesktopAssociation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/RunProgram.h"
#include "support/KsFastIniWriter.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultsGroup = "[Default Applications]";
// Marks the entries this program wrote, so that only those are ever removed.
constexpr std::string_view kOurMark = "X-Vantrel-Association=true";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits on '\n' only, and a final newline adds no empty line, so "a\n\nb\n" gives "a", "", "b"
// and empty text gives no lines; a '\r' stays on its line for Trim to drop.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool IsGroupLine(std::string_view line)
{
    line = Trim(line);
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The key of a key=value line, or empty.
std::string_view KeyOf(std::string_view line)
{
    // Group headers and '#' lines have no key, so a type never matches them; the key is trimmed,
    // so "x-content/audio-cdda = a;" still matches.
    if (IsGroupLine(line) || Trim(line).starts_with('#'))
        return {};
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : Trim(line.substr(0, eq));
}

// Index range [first, end) of the defaults group's lines after its header; first is the
// header's index, or npos when there is no such group.
struct GroupSpan {
    std::size_t header = std::string_view::npos, end = 0;
};
GroupSpan FindDefaults(const std::vector<std::string_view>& lines)
{
    GroupSpan span;
    // Only the first header that trims to kDefaultsGroup counts; the scan returns at the next
    // header after it, so a later group of the same name is never seen.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!IsGroupLine(lines[i]))
            continue;
        if (span.header != std::string_view::npos)
            return span;
        if (Trim(lines[i]) == kDefaultsGroup) {
            span.header = i;
            span.end = lines.size();
        }
    }
    return span;
}

bool WriteFile(const std::string& path, std::string_view text)
{
    std::error_code error;
    // A failure to create the folders is ignored here; the result is whatever ReplaceFileContents
    // reports.
    fs::create_directories(fs::path(path).parent_path(), error);
    return ReplaceFileContents(path, text);
}

std::vector<std::string> Without(std::vector<std::string> apps, std::string_view app)
{
    // Every copy of app goes, so our id cannot appear twice once it is put back in front.
    std::erase(apps, std::string(app));
    return apps;
}

} // namespace

TXdgUserDirs UserXdgDirs()
{
    const auto dir = [](const char* name, const char* fallback) {
        // A value not starting with '/' is treated as unset; with HOME unset as well the folder
        // becomes the bare fallback, for example "/.config".
        if (const char* value = std::getenv(name); value && *value == '/')
            return std::string(value);
        const char* home = std::getenv("HOME");
        return std::string(home ? home : "") + fallback;
    };
    return {dir("XDG_DATA_HOME", "/.local/share"), dir("XDG_CONFIG_HOME", "/.config")};
}

std::string DesktopExecLine(const std::string& program)
{
    // Inside the quotes a desktop entry escapes " ` $ and \ with a backslash, and the
    // value escapes each backslash once more; a percent sign is doubled.
    std::string line = "\"";
    // Example: /opt/a$b becomes "/opt/a\\$b" %f, a backslash in the path turns into four
    // backslashes, and 50% becomes 50%%.
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$')
            line += "\\\\";
        else if (c == '\\')
            line += "\\\\\\";
        else if (c == '%')
            line += '%';
        line += c;
    }
    return line + "\" %f";
}

std::string DesktopEntryText(const std::string& program, const std::vector<std::string>& mimeTypes)
{
    std::string types;
    // Each type ends with ';', so {a, b} gives "a;b;"; the mark line comes last, where OurEntry
    // looks for it.
    for (const std::string& type : mimeTypes)
        types += type + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Vantrel CD Player\n"
           "GenericName=CD Player\n"
           "Comment=Play audio CDs and disc images\n"
           "Exec=" + DesktopExecLine(program) + "\n"
           "Icon=vantrel\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Audio;Player;\n"
           "MimeType=" + types + "\n" + std::string(kOurMark) + "\n";
}

std::string CdaMimePackageText()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/x-cda\">\n"
           "    <comment>Audio Track</comment>\n"
           "    <glob pattern=\"*.cda\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

std::vector<std::string> DefaultApplications(std::string_view mimeApps, std::string_view type)
{
    const std::vector<std::string_view> lines = SplitLines(mimeApps);
    const GroupSpan group = FindDefaults(lines);
    std::vector<std::string> apps;
    if (group.header == std::string_view::npos)
        return apps;
    // Only the first line whose key is type is read (see the break); items are trimmed and empty
    // ones skipped, so " a.desktop;;b.desktop ; " gives a.desktop and b.desktop.
    for (std::size_t i = group.header + 1; i < group.end; ++i) {
        if (KeyOf(lines[i]) != type)
            continue;
        std::string_view value = Trim(lines[i].substr(lines[i].find('=') + 1));
        while (!value.empty()) {
            const std::size_t end = value.find(';');
            if (const std::string_view app = Trim(value.substr(0, end)); !app.empty())
                apps.emplace_back(app);
            value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
        }
        break;
    }
    return apps;
}

std::string WithDefaultApplications(std::string_view mimeApps, std::string_view type,
                                    const std::vector<std::string>& apps)
{
    std::vector<std::string> lines;
    for (std::string_view line : SplitLines(mimeApps))
        lines.emplace_back(line);
    // The views point into the strings held by lines, so they are built after lines is filled and
    // used only before lines changes.
    std::vector<std::string_view> views(lines.begin(), lines.end());
    GroupSpan group = FindDefaults(views);

    std::string entry;
    if (!apps.empty()) {
        entry = std::string(type) + "=";
        for (const std::string& app : apps)
            entry += app + ";";
    }
    if (group.header == std::string_view::npos) {
        if (!entry.empty()) {
            lines.emplace_back(kDefaultsGroup);
            lines.push_back(entry);
        }
    } else {
        std::size_t at = group.end;
        // at ends on the last line whose key is type, or stays group.end when there is none; a new
        // key goes right after the header.
        for (std::size_t i = group.header + 1; i < group.end; ++i)
            if (KeyOf(views[i]) == type)
                at = i;
        if (!entry.empty() && at < group.end) {
            lines[at] = entry;
        } else if (!entry.empty()) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(group.header + 1), entry);
        } else if (at < group.end) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
            // A group with no key left goes too.
            bool keys = false;
            // group.end still counts the erased line, hence i + 1 < group.end; blank lines do not
            // count as keys, but comment lines do.
            for (std::size_t i = group.header + 1; i + 1 < group.end; ++i)
                keys = keys || !Trim(lines[i]).empty();
            if (!keys)
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(group.header));
        }
    }
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

TDesktopAssociation::TDesktopAssociation(std::string program, TXdgUserDirs dirs)
    : program_(std::move(program)), dirs_(std::move(dirs))
{
}

std::string TDesktopAssociation::DesktopEntryPath() const
{
    return dirs_.dataHome + "/applications/" + std::string(kDesktopEntryId);
}

std::string TDesktopAssociation::MimeAppsPath() const
{
    return dirs_.configHome + "/mimeapps.list";
}

std::string TDesktopAssociation::CdaPackagePath() const
{
    return dirs_.dataHome + "/mime/packages/vantrel-cda.xml";
}

bool TDesktopAssociation::OurEntry() const
{
    // A missing entry reads as empty text, so it is not ours.
    const std::string entry = ReadAll(DesktopEntryPath());
    for (std::string_view line : SplitLines(entry))
        if (Trim(line) == kOurMark)
            return true;
    return false;
}

bool TDesktopAssociation::IsAssociated(std::string_view type) const
{
    const std::vector<std::string> apps = DefaultApplications(ReadAll(MimeAppsPath()), type);
    if (apps.empty() || apps.front() != kDesktopEntryId)
        return false;
    // The entry must start this very program and claim the type.
    bool starts = false, claims = false;
    const std::string entry = ReadAll(DesktopEntryPath());
    for (std::string_view line : SplitLines(entry)) {
        line = Trim(line);
        // The Exec value must equal what DesktopExecLine gives for the current program path, so an
        // entry written for a program at another path does not count.
        starts = starts || line == "Exec=" + DesktopExecLine(program_);
        if (line.starts_with("MimeType="))
            for (std::string_view rest = line.substr(9); !rest.empty();) {
                const std::size_t end = rest.find(';');
                claims = claims || rest.substr(0, end) == type;
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            }
    }
    return starts && claims;
}

bool TDesktopAssociation::IsDiscAssociated() const
{
    return IsAssociated(kAudioDiscType);
}

bool TDesktopAssociation::IsCdaAssociated() const
{
    return IsAssociated(kCdaFileType);
}

bool TDesktopAssociation::AssociateDisc(bool on)
{
    return Associate(kAudioDiscType, on);
}

bool TDesktopAssociation::AssociateCda(bool on)
{
    return Associate(kCdaFileType, on);
}

bool TDesktopAssociation::WriteDesktopEntry(const std::vector<std::string>& types) const
{
    // With types to claim, the entry is rewritten whole; with none, it is removed only when it
    // carries our mark.
    if (!types.empty())
        return WriteFile(DesktopEntryPath(), DesktopEntryText(program_, types));
    std::error_code error;
    // An entry of the user's own is not ours to remove.
    return !OurEntry() || fs::remove(DesktopEntryPath(), error);
}

bool TDesktopAssociation::Associate(std::string_view type, bool on)
{
    if (IsAssociated(type) == on)
        return true;
    // One entry serves every type whose first default it is, whichever copy wrote it last.
    const std::string mimeApps = ReadAll(MimeAppsPath());
    std::vector<std::string> types;
    // types becomes what the one entry must claim afterwards: the changed type when switching on,
    // plus the other type when our id already heads its defaults. Example: with the disc
    // associated, AssociateCda(true) gives {disc, cda}.
    for (std::string_view t : {kAudioDiscType, kCdaFileType}) {
        const std::vector<std::string> apps = DefaultApplications(mimeApps, t);
        if (t == type ? on : !apps.empty() && apps.front() == kDesktopEntryId)
            types.emplace_back(t);
    }

    bool ok = true;
    if (type == kCdaFileType) {
        std::error_code error;
        // Removing a package that is not there sets no error, so switching off still succeeds.
        ok = on ? WriteFile(CdaPackagePath(), CdaMimePackageText()) : (fs::remove(CdaPackagePath(), error), !error);
        // The desktop learns of the type from the database built from the packages.
        platform::RunProgram({"update-mime-database", dirs_.dataHome + "/mime"});
    }
    // ok goes last in each && so the desktop entry and mimeapps.list are still written after an
    // earlier failure.
    ok = WriteDesktopEntry(types) && ok;

    // Example: defaults "a.desktop;vantrel.desktop;" become vantrel.desktop, a.desktop when
    // switching on and a.desktop alone when switching off, so the other handlers keep their order.
    std::vector<std::string> apps = Without(DefaultApplications(mimeApps, type), kDesktopEntryId);
    if (on)
        apps.insert(apps.begin(), std::string(kDesktopEntryId));
    const std::string text = WithDefaultApplications(mimeApps, type, apps);
    std::error_code error;
    // A text of nothing but newlines, as when our key and its group were all the file held,
    // removes mimeapps.list rather than leaving it empty.
    if (text.find_first_not_of("\n") == std::string::npos)
        ok = (fs::remove(MimeAppsPath(), error), !error) && ok;
    else
        ok = WriteFile(MimeAppsPath(), text) && ok;
    return ok;
}

} // namespace vantrel
