/*
 * Writes the audio into RIFF WAVE files. OpenFile builds a header whose sizes are placeholders,
 * Write spreads the bytes over the files that TDiskFiles lists, WriteFile appends them and counts
 * dataBytes_, and CloseFile puts the final sizes into the header. Fail records the first error and
 * trims the data back to whole frames. After that, failed_ makes every later Write return false
 * until the next Open clears it. The helper functions write the header fields little-endian.
 */
#include "output/DiskOut.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <limits>
#include <vector>

namespace vantrel {

namespace {

// The RIFF sizes are 32-bit; no file may grow beyond what they describe.
constexpr std::uint64_t kMaxFileBytes = std::numeric_limits<std::uint32_t>::max();

// Writes everything or fails with errno set; a short write is continued, EINTR retried.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t bytes, std::size_t& written)
{
    // written holds the progress even on failure, so the caller can still count bytes that did
    // reach the file.
    written = 0;
    while (written < bytes) {
        const ssize_t n = ::write(fd, data + written, bytes - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that returns 0 for a nonzero request would otherwise loop forever, so it is
        // reported as EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes a 32-bit little-endian value at offset with pwrite, which leaves the file offset where it
// is, so later appends still go to the end.
bool PatchSize(int fd, off_t offset, std::uint32_t value)
{
    // Low byte first: 0x12345678 becomes 78 56 34 12.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    std::size_t done = 0;
    while (done < sizeof bytes) {
        const ssize_t n = ::pwrite(fd, bytes + done, sizeof bytes - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void Append(std::vector<std::uint8_t>& out, const char* text)
{
    out.insert(out.end(), text, text + std::strlen(text));
}

void Append32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

} // namespace

TDiskOut::TDiskOut()
{
    format_ = MakePcmFormat(2, 16, 44100);
    bufLength_ = 1000;
    Recompute();
    name_ = "TDiskOut";
}

TDiskOut::~TDiskOut()
{
    // Reset does nothing here; Close patches the header only when a file is open.
    Reset();
    Close();
}

void TDiskOut::Recompute()
{
    bufFrames_ = BufferFramesFor(static_cast<int>(format_.samplesPerSec), bufLength_);
    bufBytes_ = bufFrames_ * format_.blockAlign;
}

bool TDiskOut::SetFormat(int channels, int bits, int sampleRate)
{
    if (IsOpen())
        return false;
    format_ = MakePcmFormat(channels, bits, sampleRate);
    Recompute();
    return true;
}

bool TDiskOut::SetFormatEx(TWaveDataType type, bool extensible, int sampleRate, int channels, std::uint32_t channelMask)
{
    // Unlike SetFormat this is not refused while open. The open file keeps the headerBytes_ and
    // fileBlockAlign_ that OpenFile captured.
    format_ = MakeFormatEx(type, extensible, sampleRate, channels, channelMask);
    Recompute();
    return true;
}

bool TDiskOut::SetBuffer(unsigned lengthMs, std::uint8_t /*count*/)
{
    if (IsOpen())
        return false;
    bufLength_ = lengthMs;
    Recompute();
    return true;
}

bool TDiskOut::SetDevice(const std::string& path)
{
    if (IsOpen())
        return false;
    fileName_ = path;
    return true;
}

bool TDiskOut::SetFiles(TDiskFiles files)
{
    if (IsOpen())
        return false;
    files_ = std::move(files);
    return true;
}

bool TDiskOut::Open()
{
    if (IsOpen())
        return false;
    lastError_.clear();
    failed_ = false;
    // Each Open starts again at the first file of files_.
    file_ = 0;
    return OpenFile();
}

bool TDiskOut::OpenFile()
{
    dataBytes_ = 0;
    // The single fileName_ is used unless both a frame list and pathOf are given.
    openPath_ = files_.frames.empty() || !files_.pathOf ? fileName_ : files_.pathOf(file_);
    // The fmt chunk is the part of the record that the form uses.
    std::uint32_t fmtBytes = 16;
    if (format_.formatTag == kWaveFormatExtensible)
        fmtBytes = 40;
    else if (format_.formatTag == kWaveFormatIeeeFloat)
        fmtBytes = 18;
    // 28 is the RIFF id and size (8), "WAVE" (4), the "fmt " id and size (8), and the "data" id
    // and size (8). So PCM gives 44, float 46 and extensible 68.
    headerBytes_ = 28 + fmtBytes;
    fileBlockAlign_ = format_.blockAlign;

    std::vector<std::uint8_t> header;
    header.reserve(headerBytes_);
    Append(header, "RIFF");
    // The RIFF size leaves out its own first 8 bytes; the data size stays 0 until CloseFile
    // patches both.
    Append32(header, headerBytes_ - 8);
    Append(header, "WAVEfmt ");
    Append32(header, fmtBytes);
    const auto record = format_.Bytes();
    header.insert(header.end(), record.begin(), record.begin() + fmtBytes);
    Append(header, "data");
    Append32(header, 0);

    const int fd = ::open(openPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        lastError_ = "cannot create " + openPath_ + ": " + ::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    if (!WriteAll(fd, header.data(), header.size(), written)) {
        lastError_ = "cannot write the header of " + openPath_ + ": " + ::strerror(errno);
        ::close(fd);
        ::unlink(openPath_.c_str());
        return false;
    }
    fd_ = fd;
    if (files_.tap)
        files_.tap->Begun(file_, openPath_);
    return true;
}

bool TDiskOut::Fail(const char* what, int error)
{
    // The first failure is the cause; what follows from it adds nothing.
    if (!failed_) {
        lastError_ = std::string(what) + " " + openPath_;
        if (error != 0)
            lastError_ += std::string(": ") + ::strerror(error);
    }
    failed_ = true;
    // A partial frame at the end would shift every channel of a reader that trusts the
    // block align; cut the data back to whole frames.
    if (fd_ >= 0 && fileBlockAlign_ > 0) {
        // With a block align of 4 and 1030 data bytes, whole is 1028 and the file is cut to
        // headerBytes_ + 1028. If ftruncate fails, dataBytes_ keeps the partial count.
        const std::uint64_t whole = dataBytes_ - dataBytes_ % fileBlockAlign_;
        if (whole != dataBytes_ && ::ftruncate(fd_, static_cast<off_t>(headerBytes_ + whole)) == 0)
            dataBytes_ = whole;
    }
    return false;
}

bool TDiskOut::Write(const void* data, std::size_t bytes)
{
    if (!IsOpen() || failed_)
        return false;
    const auto* at = static_cast<const std::uint8_t*>(data);
    // Up to the end of each file but the last, then on into the next one.
    while (file_ + 1 < files_.frames.size()) {
        const std::uint64_t size = files_.frames[file_] * fileBlockAlign_;
        const std::uint64_t room = size > dataBytes_ ? size - dataBytes_ : 0;
        // A write that fills a file exactly keeps it open. The next write then finds a room of 0,
        // writes nothing to it and switches to the next file.
        if (bytes <= room)
            break;
        if (!WriteFile(at, static_cast<std::size_t>(room)))
            return false;
        at += room;
        bytes -= static_cast<std::size_t>(room);
        const bool closed = CloseFile();
        // file_ advances even when closing failed, so it always names the file after the one just
        // closed.
        ++file_;
        if (!closed)
            return false;
        if (!OpenFile()) {
            // OpenFile sets lastError_ but not failed_.
            failed_ = true;
            return false;
        }
    }
    return WriteFile(at, bytes);
}

bool TDiskOut::WriteFile(const std::uint8_t* data, std::size_t bytes)
{
    if (bytes == 0)
        return true;
    // The whole write is refused even if part of it would still fit.
    if (headerBytes_ + dataBytes_ + bytes > kMaxFileBytes)
        return Fail("the 4 GiB size limit of a WAV file is reached in", 0);
    std::size_t written = 0;
    const bool ok = WriteAll(fd_, data, bytes, written);
    // errno is saved before the tap call can change it.
    const int error = errno;
    // Bytes from a partial write are counted so the header describes them.
    dataBytes_ += written;
    if (files_.tap && written > 0)
        files_.tap->Written(file_, data, written);
    return ok || Fail("cannot write to", error);
}

bool TDiskOut::Close()
{
    return IsOpen() && CloseFile();
}

bool TDiskOut::CloseFile()
{
    const std::uint64_t fileBytes = headerBytes_ + dataBytes_;
    // An earlier failure makes the result false, but the header is still completed.
    bool ok = !failed_;
    // The RIFF size sits at offset 4 and the data size in the last 4 bytes of the header. Both fit
    // in 32 bits because of the kMaxFileBytes check.
    if (!PatchSize(fd_, 4, static_cast<std::uint32_t>(fileBytes - 8)) ||
        !PatchSize(fd_, headerBytes_ - 4, static_cast<std::uint32_t>(dataBytes_)))
        ok = Fail("cannot complete the header of", errno);
    // close reports errors that a network or delayed-allocation file system kept back.
    const int result = ::close(fd_);
    const int error = errno;
    fd_ = -1;
    // fd_ is dropped in every case; EINTR from close is not counted as a failure.
    if (result != 0 && error != EINTR)
        ok = Fail("cannot close", error);
    return ok;
}

} // namespace vantrel
