/*
 * Builds an INI file in memory as a list of lines, one per blank separator, section header or key,
 * so nothing reaches disk until Save. Save joins the lines with CR LF and hands them to
 * ReplaceFileContents. That function writes a temporary file beside the target, gives it the old
 * file's permission bits, syncs it and renames it over the target. The target is thus replaced
 * whole or left as it was.
 */
#include "support/KsFastIniWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "support/Charsets.h"
#include "support/TextUtils.h"

namespace vantrel {

TKsFastIniWriter::TKsFastIniWriter(std::string fileName) : fileName_(std::move(fileName)) {}

void TKsFastIniWriter::SetBoolStyle(int style)
{
    // Any other style is ignored, keeping the one set before.
    if (style == 0 || style == 1)
        boolStyle_ = style;
}

bool TKsFastIniWriter::WriteSection(std::string_view name)
{
    // A blank line goes before every header, the first one included, so the file starts with an
    // empty line. The section records its header's index, which is lines_.size() just before the
    // header is pushed.
    lines_.emplace_back();
    std::string header = "[";
    header.append(name);
    header.push_back(']');
    sections_.push_back(TIniSection{std::string(name), lines_.size()});
    lines_.push_back(std::move(header));
    current_ = name;
    return true;
}

bool TKsFastIniWriter::Append(std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key);
    line.push_back('=');
    // A value always stays on its own line: a line break in it would start new keys or
    // sections when the file is read back, and a NUL would end the whole text there.
    for (const char c : value)
        line.push_back(c == '\r' || c == '\n' || c == '\0' ? ' ' : c);
    lines_.push_back(std::move(line));
    return true;
}

bool TKsFastIniWriter::WriteInteger(std::string_view key, std::int64_t value)
{
    return Append(key, std::to_string(value));
}

bool TKsFastIniWriter::WriteString(std::string_view key, std::string_view text)
{
    return Append(key, TrimControl(text));
}

bool TKsFastIniWriter::WriteBool(std::string_view key, bool value)
{
    if (boolStyle_ == 1)
        return Append(key, value ? "True" : "False");
    return Append(key, value ? "1" : "0");
}

bool TKsFastIniWriter::WriteCharset(std::string_view key, int charset)
{
    if (const auto name = CharsetName(charset))
        return Append(key, *name);
    return Append(key, std::to_string(charset));
}

bool TKsFastIniWriter::WriteColor(std::string_view key, std::int32_t colour)
{
    const auto c = static_cast<std::uint32_t>(colour);
    char text[8];
    // The low byte comes first: colour 0x00332211 is written "#112233". The 8-byte buffer fits 7
    // characters and the terminator.
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu);
    return Append(key, text);
}

bool TKsFastIniWriter::Save() const
{
    if (fileName_.empty())
        return false;
    std::string bytes;
    try {
        // The total size is summed first so the joined text needs one allocation; bad_alloc makes
        // Save return false rather than throw.
        std::size_t size = 0;
        for (const std::string& line : lines_)
            size += line.size() + 2;
        bytes.reserve(size);
        for (const std::string& line : lines_) {
            bytes.append(line);
            bytes.append("\r\n");
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return ReplaceFileContents(fileName_, bytes);
}

namespace {

// The file a path finally names: a link's target, else the path itself.
std::string ResolvedTarget(const std::string& path)
{
    struct stat st {};
    // Only a symbolic link is resolved; a path lstat cannot see, such as a file not yet created,
    // is kept as given.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    // Replacing the link's target keeps the link itself; renaming over the link would turn it into
    // a plain file.
    if (::realpath(path.c_str(), resolved))
        return resolved;
    return path; // a dangling link: replaced by the new file
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // write may take fewer bytes than asked; the rest goes out on the next pass.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

mode_t NewFileMode()
{
    // The umask can only be read by setting it, so it is set to 0 and put straight back. A mask of
    // 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool ReplaceFileContents(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        return false;
    const std::string target = ResolvedTarget(path);
    // The temporary file sits in the target's directory, so the rename stays within one file
    // system. mkstemp turns the six X's into a unique name and opens the file.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;

    struct stat old {};
    // An existing file keeps its permission bits, including setuid, setgid and sticky; a new one
    // gets 0666 under the umask.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close runs even after a failed write, and a failing close also fails the save, since some
    // file systems report write errors only there.
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temp.c_str(), target.c_str()) == 0;
    // On any failure the temporary file is removed and the target is left untouched.
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace vantrel
