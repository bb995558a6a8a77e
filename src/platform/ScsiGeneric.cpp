/*
 * Sends SCSI commands through the Linux SG_IO ioctl and lists SCSI devices found in sysfs.
 * MakeSgIoHeader builds the request, SgExecute issues it on an open descriptor and SgSucceeded
 * judges the reply; SgExecutePath opens a node for a single command. The list functions scan sg or
 * sr entries, read each one's host:channel:target:lun address and type, and sort them by node
 * number.
 */
#include "platform/ScsiGeneric.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vantrel::platform {

sg_io_hdr_t MakeSgIoHeader(const std::uint8_t* cdb, std::size_t cdbLength, SgDirection direction,
                           std::uint8_t* buffer, std::size_t length, std::uint32_t timeoutMs, std::uint8_t* sense)
{
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.cmdp = const_cast<unsigned char*>(cdb);
    header.cmd_len = static_cast<unsigned char>(cdbLength);
    header.sbp = sense;
    // Caps the sense bytes the driver copies, so the sense buffer must hold at least 14.
    header.mx_sb_len = 14;
    // A data phase is set up only with a direction, a buffer and a nonzero length; otherwise the
    // command runs without one, whatever direction was asked.
    const bool data = direction != SgDirection::None && buffer && length > 0;
    header.dxfer_direction =
        !data ? SG_DXFER_NONE : direction == SgDirection::In ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    header.dxferp = data ? buffer : nullptr;
    header.dxfer_len = data ? static_cast<unsigned int>(length) : 0;
    header.timeout = timeoutMs;
    return header;
}

namespace {

// Reads whose transfer length is the number of sectors asked for: READ(10), READ(12),
// READ CD, READ CD MSF, READ CDDA, READ CDDA MSF and the vendor sub-code read.
constexpr std::uint8_t kSectorReads[] = {0x28, 0xA8, 0xBE, 0xB9, 0xD8, 0xD9, 0xDF};

// Writes and the listed sector reads must move every byte, so a residual count there means short
// data; any other read may return less than its buffer.
bool MustMoveEverything(const sg_io_hdr_t& header)
{
    if (header.dxfer_direction == SG_DXFER_TO_DEV)
        return true;
    if (header.dxfer_direction != SG_DXFER_FROM_DEV || !header.cmdp || header.cmd_len == 0)
        return false;
    return std::find(std::begin(kSectorReads), std::end(kSectorReads), header.cmdp[0]) != std::end(kSectorReads);
}

}  // namespace

bool SgSucceeded(const sg_io_hdr_t& header)
{
    // A CHECK CONDITION is a failure: the data of a failed read must never pass as audio.
    const bool good = header.status == 0 && header.host_status == 0 && (header.driver_status & 0x0F) == 0 &&
                      (header.info & SG_INFO_OK_MASK) == SG_INFO_OK;
    // resid counts the bytes not moved: a two-sector READ CD into 4704 bytes that comes back with
    // resid 2352 fails, while a short reply to a command outside the list passes.
    return good && !(header.resid != 0 && MustMoveEverything(header));
}

SgOutcome SgExecute(int fd, const std::uint8_t* cdb, std::size_t cdbLength, SgDirection direction,
                    std::uint8_t* buffer, std::size_t length, std::uint32_t timeoutMs, std::uint8_t* sense)
{
    SgOutcome outcome;
    sg_io_hdr_t header = MakeSgIoHeader(cdb, cdbLength, direction, buffer, length, timeoutMs, sense);
    // The command never ran; only errno is kept, and ok keeps its default.
    if (::ioctl(fd, SG_IO, &header) < 0) {
        outcome.error = errno;
        return outcome;
    }
    outcome.status = header.status;
    outcome.hostStatus = header.host_status;
    outcome.driverStatus = header.driver_status;
    outcome.ok = SgSucceeded(header);
    return outcome;
}

SgOutcome SgExecutePath(const std::string& path, const std::uint8_t* cdb, std::size_t cdbLength,
                        SgDirection direction, std::uint8_t* buffer, std::size_t length, std::uint32_t timeoutMs,
                        std::uint8_t* sense)
{
    // Read-write is tried first and read-only second; O_NONBLOCK lets a drive without a disc open,
    // and the descriptor is closed after the one command.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const int fallback = fd >= 0 ? fd : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fallback < 0) {
        SgOutcome outcome;
        outcome.error = errno;
        return outcome;
    }
    const SgOutcome outcome = SgExecute(fallback, cdb, cdbLength, direction, buffer, length, timeoutMs, sense);
    ::close(fallback);
    return outcome;
}

namespace {

// The trailing %c makes any text after the lun fail: "0:0:0:0" matches four fields, "0:0:0:0x"
// matches five.
bool ParseAddress(const std::string& text, ScsiAddress& address)
{
    char tail = 0;
    return std::sscanf(text.c_str(), "%d:%d:%d:%d%c", &address.host, &address.channel, &address.target,
                       &address.lun, &tail) == 4;
}

int ReadNumber(const std::filesystem::path& file)
{
    std::ifstream in(file);
    int value = -1;
    in >> value;
    return in ? value : -1;
}

// The devices under folder whose names start with prefix, with the address their
// "device" link leads to.
std::vector<SysfsDevice> List(const std::filesystem::path& folder, const std::string& prefix)
{
    std::vector<std::pair<int, SysfsDevice>> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Takes names made of the prefix plus one to six digits, such as "sr0"; the cap keeps stoi
        // within int range.
        if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size())
            continue;
        const std::string digits = name.substr(prefix.size());
        if (!std::all_of(digits.begin(), digits.end(), ::isdigit) || digits.size() > 6)
            continue;
        const std::filesystem::path device = entry.path() / "device";
        // The device link resolves to a folder named by the SCSI address; entries whose link does
        // not resolve or whose folder name does not parse are left out.
        const std::filesystem::path target = std::filesystem::canonical(device, ec);
        if (ec)
            continue;
        SysfsDevice d;
        d.node = "/dev/" + name;
        if (!ParseAddress(target.filename().string(), d.address))
            continue;
        d.type = ReadNumber(device / "type");
        found.emplace_back(std::stoi(digits), d);
    }
    // Sorting by number puts sr10 after sr2, which a sort by name would not.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SysfsDevice> devices;
    for (auto& [number, device] : found)
        devices.push_back(device);
    return devices;
}

}  // namespace

std::vector<SysfsDevice> ListScsiGeneric(const std::string& root)
{
    return List(std::filesystem::path(root) / "class" / "scsi_generic", "sg");
}

std::vector<SysfsDevice> ListOpticalDrives(const std::string& root)
{
    return List(std::filesystem::path(root) / "block", "sr");
}

}  // namespace vantrel::platform
