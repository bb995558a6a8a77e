/*
 * Loads a file's bytes for the INI classes and cuts text into lines. A file of at least 1 MiB is
 * mapped read-only; anything smaller, or a failed mapping, is read into a new[] buffer. FileBytes
 * records in mapped_ which storage it holds, so Release frees it the matching way and a move
 * leaves the source owning nothing. A missing file gives empty bytes and no error, while other
 * open, stat or read failures keep their errno. The line helpers stop at the first NUL and accept
 * CR LF, LF and lone CR line ends.
 */
#include "support/IniText.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace vantrel::ini_detail {

namespace {
// 1 << 20 bytes: from 1 MiB up, files are mapped instead of copied.
constexpr std::size_t kMapFrom = 1 << 20;

// Reads what fd holds into a buffer from new[], growing it if the file grows.
bool ReadAll(int fd, std::size_t expected, std::unique_ptr<char[]>& data, std::size_t& size)
{
    std::size_t capacity = expected + 1; // one byte more tells the end from a grown file
    size = 0;
    for (;;) {
        // The buffer starts at expected + 1 bytes and doubles each time it fills. For a 10-byte
        // file it holds 11; the read returns 10, and the next returns 0 with no reallocation. A
        // file grown to 11 bytes fills the buffer, which then grows to 22.
        if (!data || size == capacity) {
            if (data)
                capacity *= 2;
            std::unique_ptr<char[]> larger(new (std::nothrow) char[capacity]);
            if (!larger)
                return false;
            std::copy_n(data.get(), size, larger.get());
            data = std::move(larger);
        }
        const ssize_t n = ::read(fd, data.get() + size, capacity - size);
        if (n == 0)
            return true;
        if (n < 0) {
            // A read interrupted by a signal is retried; any other error leaves errno for LoadFile
            // to report.
            if (errno == EINTR)
                continue;
            return false;
        }
        size += static_cast<std::size_t>(n);
    }
}
} // namespace

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept
{
    if (this != &other) {
        Release();
        // Each field is taken with exchange, so other ends empty and its own destructor frees
        // nothing.
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
        error_ = std::exchange(other.error_, 0);
    }
    return *this;
}

FileBytes::~FileBytes()
{
    Release();
}

void FileBytes::Release()
{
    // A nonzero mapped_ marks a mapping, unmapped with its own length; otherwise data_ came from
    // new[], and delete[] on null does nothing.
    if (mapped_)
        ::munmap(data_, mapped_);
    else
        delete[] data_;
    data_ = nullptr;
    size_ = mapped_ = 0;
}

FileBytes LoadFile(const std::string& fileName)
{
    FileBytes bytes;
    if (fileName.empty())
        return bytes;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file, or a missing directory on its path, is no failure: empty bytes with
        // error 0.
        bytes.error_ = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        return bytes;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    const bool regular = known && S_ISREG(st.st_mode);
    if (known && S_ISDIR(st.st_mode)) {
        bytes.error_ = EISDIR;
        ::close(fd);
        return bytes;
    }
    // Only a regular file's size is used; anything else, an empty file or a failed fstat starts
    // reading from a 1-byte buffer.
    const std::size_t expected = regular && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    if (expected >= kMapFrom) {
        // MAP_POPULATE loads the pages at once. If mapping fails, the code below reads the file
        // into memory instead.
        void* map = ::mmap(nullptr, expected, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
            bytes.data_ = static_cast<char*>(map);
            bytes.size_ = bytes.mapped_ = expected;
            ::close(fd);
            return bytes;
        }
    }
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    if (ReadAll(fd, expected, data, size)) {
        bytes.data_ = data.release();
        bytes.size_ = size;
    } else {
        // A failure that left errno at 0 is reported as EIO, so Failed() still holds.
        bytes.error_ = errno != 0 ? errno : EIO;
    }
    ::close(fd);
    return bytes;
}

std::string_view UpToNul(std::string_view text)
{
    const auto nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::string ReplaceRefusal(const std::string& fileName, const FileBytes& bytes)
{
    if (bytes.Failed())
        return fileName + " could not be read (" + std::strerror(bytes.Error()) + "): it was left as it was";
    // Searches the full bytes rather than UpToNul's view, so the offset given is where the readers
    // stopped.
    const std::size_t nul = bytes.View().find('\0');
    if (nul != std::string_view::npos)
        return fileName + " holds a NUL byte at offset " + std::to_string(nul) +
               ": it was left as it was, so that nothing after it is lost";
    return {};
}

Line LineAt(std::string_view text, std::size_t at)
{
    // Settings lines are short: a plain scan beats searching twice with memchr.
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t end = at;
    while (end < size && data[end] != '\n' && data[end] != '\r')
        ++end;
    std::size_t next = end;
    // CR LF counts as one line end only when both bytes lie inside the text. For "a\r\nb", at 0
    // gives "a" with next 3; for "a\r", next is 2, the text's size.
    if (end < size)
        next += (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ? 2 : 1;
    return {text.substr(at, end - at), next};
}

std::vector<std::string_view> SplitLines(std::string_view text)
{
    text = UpToNul(text);
    std::vector<std::string_view> lines;
    // Because the loop stops at the text's size, "a\n" gives one line, "a\n\n" gives "a" and an
    // empty line, and an empty text gives none.
    for (std::size_t at = 0; at < text.size();) {
        const Line line = LineAt(text, at);
        lines.push_back(line.text);
        at = line.next;
    }
    return lines;
}

std::string Header(std::string_view name)
{
    std::string header;
    header.reserve(name.size() + 2);
    header.push_back('[');
    header.append(name);
    header.push_back(']');
    return header;
}

bool EndsSection(std::string_view line)
{
    // "[Name" without "]" ends no section; the "]" may stand anywhere after the "[".
    return !line.empty() && line.front() == '[' && line.find(']') != std::string_view::npos;
}

} // namespace vantrel::ini_detail
