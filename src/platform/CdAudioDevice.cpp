/*
 * Drives a Linux CD-ROM through its audio ioctls and builds a media device on top of it.
 * LinuxCdromDrive turns each ICdAudioDrive call into one or a few ioctls, with positions in
 * absolute frames. CdAudioDevice converts between the chosen time format and those frames, checks
 * ranges against a freshly read table of contents and keeps at most one awaited end notice. Every
 * public device call takes mutex_. A play or resume given a window records its notice through
 * Await, which wakes the watcher thread. The watcher then polls the drive every poll_ with the
 * lock released, and Judge turns the replies into one posted MM_MCINOTIFY.
 */
#include "platform/CdAudioDevice.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/Message.h"
#include "platform/MessageWindow.h"

namespace vantrel::platform {

namespace {

// A notice is given up as failed after this many status reads in a row went wrong: one
// refused read (a unit attention, a busy bus) is no reason to end a play.
constexpr int kStatusFailuresToFail = 3;

// Turns a minute-second-frame triple into absolute frames with no lead-in taken off, so 02:03:10
// gives 2*4500 + 3*75 + 10 = 9235 and lines up with the table's starts.
std::int64_t MsfFrames(int minute, int second, int frame)
{
    return minute * kCdFramesPerMinute + second * kCdFramesPerSecond + frame;
}

// Closes the descriptor on destruction, so OpenCdromDrive releases a node that fails the
// capability check just by returning; a negative value from a failed open is never closed, and
// copying is deleted so one descriptor is closed once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The CD-ROM ioctls of the Linux block driver. The descriptor is opened non-blocking so
// that a drive without a disc can still be asked about its tray.
class LinuxCdromDrive final : public ICdAudioDrive {
public:
    explicit LinuxCdromDrive(std::unique_ptr<FileDescriptor> fd) : fd_(std::move(fd)) {}

    CdMedia Media() override
    {
        // CDROM_DRIVE_STATUS returns the state as its result; a failed call's -1 and any other
        // state fall to NotReady.
        switch (::ioctl(fd_->Get(), CDROM_DRIVE_STATUS, CDSL_CURRENT)) {
        case CDS_DISC_OK:
            return CdMedia::Present;
        case CDS_TRAY_OPEN:
            return CdMedia::TrayOpen;
        case CDS_NO_DISC:
            return CdMedia::NoDisc;
        default:
            return CdMedia::NotReady;
        }
    }

    bool ReadToc(CdAudioToc& toc) override
    {
        cdrom_tochdr header{};
        // The table is rejected when the header cannot be read, names no first track, or ends
        // before it starts.
        if (::ioctl(fd_->Get(), CDROMREADTOCHDR, &header) != 0 || header.cdth_trk0 < 1 ||
            header.cdth_trk1 < header.cdth_trk0)
            return false;
        // Built in a local and moved out only at the end, so a failed entry read leaves the
        // caller's toc unchanged.
        CdAudioToc read;
        read.firstTrack = header.cdth_trk0;
        for (int track = header.cdth_trk0; track <= header.cdth_trk1; ++track) {
            std::int64_t start = 0;
            bool data = false;
            if (!Entry(track, start, data))
                return false;
            read.starts.push_back(start);
            read.audio.push_back(!data);
        }
        bool data = false;
        // The lead-out is read as a pseudo-track; its data flag is not used.
        if (!Entry(CDROM_LEADOUT, read.leadOut, data))
            return false;
        toc = std::move(read);
        return true;
    }

    bool Play(std::int64_t from, std::int64_t to) override
    {
        cdrom_msf msf{};
        // Splits frames back into MSF with the second taken modulo 60: frame 9235 gives minute 2,
        // second 123 % 60 = 3, frame 10.
        msf.cdmsf_min0 = static_cast<__u8>(from / kCdFramesPerMinute);
        msf.cdmsf_sec0 = static_cast<__u8>(from / kCdFramesPerSecond % 60);
        msf.cdmsf_frame0 = static_cast<__u8>(from % kCdFramesPerSecond);
        msf.cdmsf_min1 = static_cast<__u8>(to / kCdFramesPerMinute);
        msf.cdmsf_sec1 = static_cast<__u8>(to / kCdFramesPerSecond % 60);
        msf.cdmsf_frame1 = static_cast<__u8>(to % kCdFramesPerSecond);
        return ::ioctl(fd_->Get(), CDROMPLAYMSF, &msf) == 0;
    }

    bool Stop() override { return ::ioctl(fd_->Get(), CDROMSTOP) == 0; }
    bool Pause() override { return ::ioctl(fd_->Get(), CDROMPAUSE) == 0; }
    bool Resume() override { return ::ioctl(fd_->Get(), CDROMRESUME) == 0; }

    bool Status(CdPlayStatus& status) override
    {
        cdrom_subchnl sub{};
        sub.cdsc_format = CDROM_MSF;
        if (::ioctl(fd_->Get(), CDROMSUBCHNL, &sub) != 0)
            return false;
        switch (sub.cdsc_audiostatus) {
        case CDROM_AUDIO_PLAY:
            status.state = CdPlayState::Playing;
            break;
        case CDROM_AUDIO_PAUSED:
            status.state = CdPlayState::Paused;
            break;
        case CDROM_AUDIO_COMPLETED:
            status.state = CdPlayState::Completed;
            break;
        case CDROM_AUDIO_ERROR:
            status.state = CdPlayState::Error;
            break;
        default:
            status.state = CdPlayState::None;
            break;
        }
        // The absolute address rather than the track-relative one, so the position compares
        // directly with table starts and play ends.
        status.position =
            MsfFrames(sub.cdsc_absaddr.msf.minute, sub.cdsc_absaddr.msf.second, sub.cdsc_absaddr.msf.frame);
        return true;
    }

    bool SetTray(bool open) override
    {
        if (!open)
            return ::ioctl(fd_->Get(), CDROMCLOSETRAY) == 0;
        ::ioctl(fd_->Get(), CDROM_LOCKDOOR, 0); // a door left locked by someone else
        return ::ioctl(fd_->Get(), CDROMEJECT) == 0;
    }

private:
    // Reads one entry in MSF into absolute frames and the data-track bit of its control field;
    // ReadToc also calls it with CDROM_LEADOUT.
    bool Entry(int track, std::int64_t& start, bool& data)
    {
        cdrom_tocentry entry{};
        entry.cdte_track = static_cast<__u8>(track);
        entry.cdte_format = CDROM_MSF;
        if (::ioctl(fd_->Get(), CDROMREADTOCENTRY, &entry) != 0)
            return false;
        start = MsfFrames(entry.cdte_addr.msf.minute, entry.cdte_addr.msf.second, entry.cdte_addr.msf.frame);
        data = (entry.cdte_ctrl & CDROM_DATA_TRACK) != 0;
        return true;
    }

    std::unique_ptr<FileDescriptor> fd_;
};

} // namespace

std::unique_ptr<ICdAudioDrive> OpenCdromDrive(const std::string& node)
{
    // Non-blocking so a drive with no disc or an open tray still opens; the capability ioctl then
    // refuses a node that is not a CD-ROM device.
    auto fd = std::make_unique<FileDescriptor>(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd->Get() < 0 || ::ioctl(fd->Get(), CDROM_GET_CAPABILITY, 0) < 0)
        return nullptr;
    return std::make_unique<LinuxCdromDrive>(std::move(fd));
}

// ---------------------------------------------------------------------------------

CdAudioDevice::CdAudioDevice(std::unique_ptr<ICdAudioDrive> drive, std::uint32_t id, std::chrono::milliseconds poll)
    : drive_(std::move(drive)), id_(id), poll_(poll), watcher_([this] { Watch(); })
{
}

// quit_ is set under the lock so the watcher cannot miss it between testing its predicate and
// waiting; join then waits out any status read the watcher is making without the lock.
CdAudioDevice::~CdAudioDevice()
{
    {
        std::scoped_lock lock(mutex_);
        quit_ = true;
        pending_.reset(); // the window may be gone by now: nothing more is posted
    }
    wake_.notify_all();
    watcher_.join();
}

void CdAudioDevice::SetTimeFormat(TimeFormat format)
{
    std::scoped_lock lock(mutex_);
    format_ = format;
}

CdAudioDevice::TimeFormat CdAudioDevice::GetTimeFormat() const
{
    std::scoped_lock lock(mutex_);
    return format_;
}

std::optional<std::int64_t> CdAudioDevice::ToFrames(std::uint32_t value, const CdAudioToc* toc) const
{
    // format_ is read without locking: every caller already holds mutex_.
    switch (format_) {
    case TimeFormat::Milliseconds:
        // Truncates to whole frames: 1000 ms gives 75, 10 ms gives 0.
        return std::int64_t{value} * kCdFramesPerSecond / 1000;
    case TimeFormat::Msf:
        return UnpackMsf(value);
    case TimeFormat::Tmsf: {
        // The low byte is the track number: value 0x20003 with firstTrack 1 gives index 2 and
        // returns starts[2] plus 00:02:00, that is 150 frames. Without a table, or for a track
        // outside it, there is no position.
        const int index = static_cast<int>(value & 0xFF) - (toc ? toc->firstTrack : 0);
        if (!toc || index < 0 || index >= toc->TrackCount())
            return std::nullopt;
        return toc->starts[static_cast<std::size_t>(index)] + UnpackMsf(value >> 8);
    }
    }
    return std::nullopt;
}

std::uint32_t CdAudioDevice::FromFrames(std::int64_t frames, const CdAudioToc& toc) const
{
    switch (format_) {
    case TimeFormat::Milliseconds:
        return static_cast<std::uint32_t>(frames * 1000 / kCdFramesPerSecond);
    case TimeFormat::Msf:
        return PackMsf(frames);
    case TimeFormat::Tmsf: {
        int index = 0;
        // Walks to the last track that starts at or before frames: starts {150, 20000}, frames
        // 20075 and firstTrack 1 give track 2 at 00:01:00. A position before the first track stays
        // in the first track, and PackMsf clamps its negative offset to 0.
        while (index + 1 < toc.TrackCount() && toc.starts[static_cast<std::size_t>(index) + 1] <= frames)
            ++index;
        const std::int64_t start = toc.TrackCount() > 0 ? toc.starts[static_cast<std::size_t>(index)] : 0;
        return PackTmsf(toc.firstTrack + index, frames - start);
    }
    }
    return 0;
}

// Example: 150 frames gives 2000 in milliseconds, or 00:02:00 packed otherwise.
std::uint32_t CdAudioDevice::Duration(std::int64_t frames) const
{
    // Lengths are minute-second-frame in both position formats.
    return format_ == TimeFormat::Milliseconds ? static_cast<std::uint32_t>(frames * 1000 / kCdFramesPerSecond)
                                               : PackMsf(frames);
}

// Clearing pending_ after the post makes each later Finish a no-op until the next Await, so one
// awaited play yields one notice.
void CdAudioDevice::Finish(Notify code)
{
    if (!pending_)
        return;
    pending_->window->Post(MM_MCINOTIFY, code, static_cast<std::intptr_t>(id_));
    pending_.reset();
}

bool CdAudioDevice::ReadStatus(CdPlayStatus& status)
{
    // Owner-side reads also go through Judge, so a query such as GetMode or Position can end an
    // awaited notice before the watcher's next poll.
    const bool read = drive_->Status(status);
    Judge(read, status);
    return read;
}

void CdAudioDevice::Judge(bool read, const CdPlayStatus& status)
{
    if (!pending_)
        return;
    if (!read) {
        // Counts failed reads in a row; the third ends the notice with Failure, and any good read
        // in between resets the count.
        if (++failures_ >= kStatusFailuresToFail)
            Finish(Failure);
        return;
    }
    failures_ = 0;
    // A drive reports a finished play once and then nothing: either is the end.
    if (status.state == CdPlayState::Completed || status.state == CdPlayState::None)
        Finish(Successful);
    else if (status.state == CdPlayState::Error)
        Finish(Failure);
}

// Replaces pending_ without posting the old notice, so callers Finish it first. The new serial
// lets the watcher drop an answer it asked for an older notice, and the notify wakes a watcher
// that had nothing to await.
void CdAudioDevice::Await(MessageWindow* window, std::int64_t end)
{
    pending_ = Pending{window, end, ++serial_};
    failures_ = 0;
    wake_.notify_all();
}

// Both ends are converted under the lock because ToFrames reads format_ and the table. The lock is
// released before PlayFrames, which takes the non-recursive mutex_ itself and checks the range
// against a table read afresh.
bool CdAudioDevice::Play(std::uint32_t from, std::optional<std::uint32_t> to, MessageWindow* notify)
{
    std::int64_t first = 0, last = 0;
    {
        std::scoped_lock lock(mutex_);
        CdAudioToc toc;
        if (!drive_->ReadToc(toc))
            return false;
        const std::optional<std::int64_t> a = ToFrames(from, &toc);
        const std::optional<std::int64_t> b = to ? ToFrames(*to, &toc) : toc.leadOut;
        if (!a || !b)
            return false;
        first = *a;
        last = *b;
    }
    return PlayFrames(first, last, notify);
}

bool CdAudioDevice::PlayFrames(std::int64_t from, std::int64_t to, MessageWindow* notify)
{
    std::scoped_lock lock(mutex_);
    CdAudioToc toc;
    // A play must start no earlier than the first track, end no later than the lead-out and cover
    // at least one frame; a refused range leaves any awaited notice alone.
    if (!drive_->ReadToc(toc) || toc.TrackCount() == 0 || from < toc.starts.front() || to > toc.leadOut || from >= to)
        return false;
    // The old notice is settled before the drive is asked, so it is reported even when the new
    // play is then refused.
    Finish(notify ? Superseded : Aborted);
    if (!drive_->Play(from, to))
        return false;
    // Resume awaits this same end.
    lastEnd_ = to;
    if (notify)
        Await(notify, to);
    return true;
}

bool CdAudioDevice::Stop()
{
    std::scoped_lock lock(mutex_);
    Finish(Aborted);
    return drive_->Stop();
}

bool CdAudioDevice::Pause()
{
    std::scoped_lock lock(mutex_);
    Finish(Aborted);
    return drive_->Pause();
}

// With a window, the old notice is superseded only after the drive agrees to resume; without one,
// nothing is awaited, since Pause has already aborted any notice.
bool CdAudioDevice::Resume(MessageWindow* notify)
{
    std::scoped_lock lock(mutex_);
    if (!drive_->Resume())
        return false;
    if (notify) {
        Finish(Superseded);
        Await(notify, lastEnd_);
    }
    return true;
}

bool CdAudioDevice::PositionFrames(std::int64_t& frames)
{
    std::scoped_lock lock(mutex_);
    CdPlayStatus status;
    if (!ReadStatus(status))
        return false;
    frames = status.position;
    return true;
}

bool CdAudioDevice::Position(std::uint32_t& value)
{
    std::scoped_lock lock(mutex_);
    CdPlayStatus status;
    CdAudioToc toc;
    // The table is read only for TMSF, the one format whose conversion needs it.
    if (!ReadStatus(status) || (format_ == TimeFormat::Tmsf && !drive_->ReadToc(toc)))
        return false;
    value = FromFrames(status.position, toc);
    return true;
}

CdAudioDevice::Mode CdAudioDevice::GetMode()
{
    std::scoped_lock lock(mutex_);
    CdPlayStatus status;
    // A readable status saying playing or paused decides the mode; otherwise the media does, and a
    // disc that is present but idle counts as Stopped.
    if (ReadStatus(status)) {
        if (status.state == CdPlayState::Playing)
            return Mode::Playing;
        if (status.state == CdPlayState::Paused)
            return Mode::Paused;
    }
    switch (drive_->Media()) {
    case CdMedia::Present:
        return Mode::Stopped;
    case CdMedia::TrayOpen:
        return Mode::Open;
    default:
        return Mode::NotReady;
    }
}

bool CdAudioDevice::MediaPresent()
{
    std::scoped_lock lock(mutex_);
    return drive_->Media() == CdMedia::Present;
}

int CdAudioDevice::NumberOfTracks()
{
    std::scoped_lock lock(mutex_);
    CdAudioToc toc;
    return drive_->ReadToc(toc) ? toc.TrackCount() : 0;
}

bool CdAudioDevice::ReadToc(CdAudioToc& toc)
{
    std::scoped_lock lock(mutex_);
    return drive_->ReadToc(toc);
}

bool CdAudioDevice::Length(int track, std::uint32_t& value)
{
    std::scoped_lock lock(mutex_);
    CdAudioToc toc;
    if (!drive_->ReadToc(toc) || toc.TrackCount() == 0)
        return false;
    if (track == 0) {
        // Example: first start 150 and lead-out 225150 give 225000 frames, which is 3000000 ms.
        value = Duration(toc.leadOut - toc.starts.front());
        return true;
    }
    const int index = track - toc.firstTrack;
    if (index < 0 || index >= toc.TrackCount())
        return false;
    const auto i = static_cast<std::size_t>(index);
    // The last track ends at the lead-out; each other track ends where the next one starts.
    const std::int64_t end = i + 1 < toc.starts.size() ? toc.starts[i + 1] : toc.leadOut;
    value = Duration(end - toc.starts[i]);
    return true;
}

bool CdAudioDevice::TrackPosition(int track, std::uint32_t& value)
{
    std::scoped_lock lock(mutex_);
    CdAudioToc toc;
    if (!drive_->ReadToc(toc))
        return false;
    const int at = track - toc.firstTrack;
    if (at < 0 || at >= toc.TrackCount())
        return false;
    value = FromFrames(toc.starts[static_cast<std::size_t>(at)], toc);
    return true;
}

bool CdAudioDevice::SetDoor(bool open)
{
    std::scoped_lock lock(mutex_);
    // Only opening aborts a notice; closing the tray leaves it pending.
    if (open)
        Finish(Aborted);
    return drive_->SetTray(open);
}

bool CdAudioDevice::IsDoorOpen(bool& open)
{
    std::scoped_lock lock(mutex_);
    open = drive_->Media() == CdMedia::TrayOpen;
    // A drive that cannot be asked reports NotReady and so counts as closed; this call does not
    // fail.
    return true;
}

// Sleeps on wake_ while nothing is awaited, then polls once per poll_. The timed wait ends early
// only for quit_, so an Await during it does not restart the period.
void CdAudioDevice::Watch()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!pending_) {
            wake_.wait(lock, [this] { return quit_ || pending_.has_value(); });
            continue;
        }
        if (wake_.wait_for(lock, poll_, [this] { return quit_; }))
            break;
        // The owner may have settled the notice during the wait.
        if (!pending_)
            continue;
        // The drive is asked without the lock: a status read can take a whole SCSI
        // time-out, and the owner's calls must not wait for it. What it says counts only
        // for the notice that was awaited when it was asked.
        const std::uint64_t serial = pending_->serial;
        CdPlayStatus status;
        lock.unlock();
        const bool read = drive_->Status(status);
        lock.lock();
        // A changed serial means the notice was settled, and perhaps replaced, while the drive was
        // being asked, so the answer is dropped.
        if (pending_ && pending_->serial == serial)
            Judge(read, status);
    }
}

} // namespace vantrel::platform
