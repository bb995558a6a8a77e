/*
 * Exposes CD-audio devices to the player component by opening a drive for a letter, wrapping it in
 * a platform device kept under a numeric identifier, and answering track and disc queries from a
 * table of contents read again on each call. A letter leads either to a real drive, opened through
 * its platform node, or to an emulated drive that TScsiCdAudioDrive controls with SCSI commands
 * over the letter path's transport. Positions move between the interface's addresses and plain
 * frame counts. The disc identity and the volume serial both come from ComputeCdPlayerId over the
 * table that TableOf rebuilds.
 */
#include "engine/CdAudio.h"

#include "drive/CdToc.h"
#include "drive/KsCdCommands.h"

#include <algorithm>
#include <string>

namespace vantrel {

// The component reads the device's notices by the interface's codes.
static_assert(std::uintptr_t{ICdAudio::Successful} == platform::CdAudioDevice::Successful &&
              std::uintptr_t{ICdAudio::Superseded} == platform::CdAudioDevice::Superseded &&
              std::uintptr_t{ICdAudio::Aborted} == platform::CdAudioDevice::Aborted &&
              std::uintptr_t{ICdAudio::Failure} == platform::CdAudioDevice::Failure);

namespace {

// Media compares these sense key, additional sense code and qualifier values with the sense of a
// failed TEST UNIT READY. Only this exact pair of key and code tells an empty drive apart from one
// that is merely not ready.
constexpr std::uint8_t kNotReady = 0x02, kMediumNotPresent = 0x3A, kTrayClosed = 0x01;

std::int64_t Frames(TCdAddress address)
{
    return AddressToFrames(address);
}

// The device's table in the normal form READ TOC gives: the lead-out also in the entry
// after the last track, so that the identifier comes out as from a SCSI table.
TCdToc TableOf(const platform::CdAudioToc& read)
{
    TCdToc toc{};
    // The count is clamped to kMaxTracks. With firstTrack 1 and 3 tracks, lastTrack is 3. Callers
    // refuse an empty table first, because a count of 0 would make lastTrack one below firstTrack.
    const int count = std::min(read.TrackCount(), kMaxTracks);
    toc.firstTrack = static_cast<std::uint8_t>(read.firstTrack);
    toc.lastTrack = static_cast<std::uint8_t>(read.firstTrack + count - 1);
    toc.trackCount = static_cast<std::uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        toc.tracks[i].start = FramesToCdAddress(read.starts[at]);
        // The platform table marks audio tracks and the SCSI form marks data tracks, so the flag
        // is inverted.
        toc.tracks[i].dataTrack = read.audio[at] ? 0 : 1;
    }
    // The entry just past the last track also gets the lead-out, as in READ TOC's table; with 3
    // tracks that is tracks[3].
    toc.tracks[count].start = toc.leadOut = FramesToCdAddress(read.leadOut);
    return toc;
}

} // namespace

// ---------------------------------------------------------------------------------
// A drive reached by SCSI commands

platform::CdMedia TScsiCdAudioDrive::Media()
{
    // TEST UNIT READY moves no data, hence the null buffer and zero length. Success alone means a
    // disc is loaded and ready.
    const TScsiCommand command = cdb::TestUnitReady(drive_.Lun);
    const ScsiRequest request{command.cdb.data(), command.cdbLength, command.direction, nullptr, 0, command.timeoutMs};
    ScsiSense sense;
    if (transport_.Execute(drive_, request, sense))
        return platform::CdMedia::Present;
    // Any failure other than NOT READY with medium-not-present is reported as NotReady, not as a
    // missing disc.
    if (sense.Key() != kNotReady || sense.Asc() != kMediumNotPresent)
        return platform::CdMedia::NotReady;
    // Only "tray closed" says the tray is in; a drive that does not say counts as open,
    // since opening and closing the tray is what brings a disc.
    return sense.Ascq() == kTrayClosed ? platform::CdMedia::NoDisc : platform::CdMedia::TrayOpen;
}

bool TScsiCdAudioDrive::ReadToc(platform::CdAudioToc& toc)
{
    TCdToc read;
    if (!ReadTocNormal(transport_, drive_, read))
        return false;
    // The table is cleared first because the tracks are appended, and a reused table would
    // otherwise keep its earlier entries.
    toc = platform::CdAudioToc{};
    toc.firstTrack = read.firstTrack;
    // starts and audio grow in step, one entry per track, so the same index serves both in the
    // Track helpers.
    for (int i = 0; i < TocTrackCount(read); ++i) {
        toc.starts.push_back(Frames(read.tracks[i].start));
        toc.audio.push_back(read.tracks[i].dataTrack == 0);
    }
    toc.leadOut = Frames(read.leadOut);
    return true;
}

bool TScsiCdAudioDrive::Play(std::int64_t from, std::int64_t to)
{
    return PlayRange(transport_, drive_, FramesToCdAddress(from), FramesToCdAddress(to));
}

bool TScsiCdAudioDrive::Stop()
{
    // The qualified name reaches the namespace-level command helper rather than calling this
    // member again.
    return ::vantrel::Stop(transport_, drive_);
}

bool TScsiCdAudioDrive::Pause()
{
    return ::vantrel::Pause(transport_, drive_);
}

bool TScsiCdAudioDrive::Resume()
{
    return ::vantrel::Resume(transport_, drive_);
}

bool TScsiCdAudioDrive::Status(platform::CdPlayStatus& status)
{
    // Status and position from one answer: a drive reports a finished play only once.
    const TScsiCommand command = cdb::ReadSubChannel(drive_.Lun, kSubChannelPollMs);
    std::uint8_t answer[16] = {};
    // The command's transfer length must fit the 16-byte buffer; otherwise nothing is sent and the
    // call fails.
    if (command.length > sizeof answer || !Send(transport_, drive_, command, answer))
        return false;
    // Byte 1 of the sub-channel header holds the audio status. Any value other than the four
    // mapped here is read as no status.
    switch (answer[1]) {
    case 0x11:
        status.state = platform::CdPlayState::Playing;
        break;
    case 0x12:
        status.state = platform::CdPlayState::Paused;
        break;
    case 0x13:
        status.state = platform::CdPlayState::Completed;
        break;
    case 0x14:
        status.state = platform::CdPlayState::Error;
        break;
    default:
        status.state = platform::CdPlayState::None;
        break;
    }
    // Bytes 9 to 11 fill the address's last three fields, with the first field 0, and the address
    // is then turned into frames.
    status.position = Frames(TCdAddress{0, answer[9], answer[10], answer[11]});
    return true;
}

bool TScsiCdAudioDrive::SetTray(bool open)
{
    return open ? Eject(transport_, drive_) : Load(transport_, drive_);
}

// ---------------------------------------------------------------------------------
// The devices

TCdAudio::TCdAudio(TDriveSystem& system, std::chrono::milliseconds poll) : system_(system), poll_(poll) {}

std::unique_ptr<platform::ICdAudioDrive> TCdAudio::DriveFor(const std::string& letter)
{
    // The letter path's SPTI layer both looks up the letter and serves as the transport for an
    // emulated drive.
    const LetterDrive* found = system_.Spti().Find(letter);
    if (!found)
        return nullptr;
    // An entry without a device is a real drive, played through its node. Otherwise a SCSI drive
    // is built that carries only the letter, with the rest of TKsCdRom at its defaults.
    if (!found->device)
        return platform::OpenCdromDrive(found->node);
    TKsCdRom rom;
    rom.DriveLetter = letter;
    return std::make_unique<TScsiCdAudioDrive>(system_.Spti(), rom);
}

bool TCdAudio::Open(const std::string& letter, std::uint32_t& deviceId)
{
    std::unique_ptr<platform::ICdAudioDrive> drive = DriveFor(letter);
    if (!drive)
        return false;
    // Identifiers rise by one on each successful open. A failed DriveFor uses none.
    const std::uint32_t id = nextId_++;
    // The map owns the device, and the device owns the drive and gets the poll interval for its
    // end-of-play checks.
    devices_.emplace(id, std::make_unique<platform::CdAudioDevice>(std::move(drive), id, poll_));
    deviceId = id;
    return true;
}

bool TCdAudio::Close(std::uint32_t deviceId)
{
    // Erasing destroys the device. The result tells whether the identifier was open.
    return devices_.erase(deviceId) > 0;
}

platform::CdAudioDevice* TCdAudio::Device(std::uint32_t deviceId)
{
    const auto it = devices_.find(deviceId);
    return it == devices_.end() ? nullptr : it->second.get();
}

bool TCdAudio::SetTimeFormatMsf(std::uint32_t deviceId)
{
    platform::CdAudioDevice* device = Device(deviceId);
    if (!device)
        return false;
    device->SetTimeFormat(platform::CdAudioDevice::TimeFormat::Msf);
    return true;
}

bool TCdAudio::Play(std::uint32_t deviceId, TCdAddress from, TCdAddress to, platform::MessageWindow* window)
{
    platform::CdAudioDevice* device = Device(deviceId);
    // The interface's range includes to, so one frame is added for the device. For example, from
    // 150 to 1000 passes 150 and 1001.
    return device && device->PlayFrames(Frames(from), Frames(to) + 1, window);
}

bool TCdAudio::Stop(std::uint32_t deviceId)
{
    platform::CdAudioDevice* device = Device(deviceId);
    return device && device->Stop();
}

bool TCdAudio::Position(std::uint32_t deviceId, TCdAddress& position)
{
    platform::CdAudioDevice* device = Device(deviceId);
    std::int64_t frames = 0;
    if (!device || !device->PositionFrames(frames))
        return false;
    position = FramesToCdAddress(frames);
    return true;
}

bool TCdAudio::IsDoorOpen(std::uint32_t deviceId, bool& open)
{
    platform::CdAudioDevice* device = Device(deviceId);
    return device && device->IsDoorOpen(open);
}

bool TCdAudio::SetDoor(std::uint32_t deviceId, bool open)
{
    platform::CdAudioDevice* device = Device(deviceId);
    return device && device->SetDoor(open);
}

bool TCdAudio::MediaIdentity(std::uint32_t deviceId, std::string& identity)
{
    platform::CdAudioDevice* device = Device(deviceId);
    platform::CdAudioToc toc;
    // An empty table is refused because TableOf needs at least one track.
    if (!device || !device->ReadToc(toc) || toc.TrackCount() == 0)
        return false;
    identity = std::to_string(ComputeCdPlayerId(TableOf(toc)));
    return true;
}

std::uint32_t TCdAudio::VolumeSerial(const std::string& letter)
{
    // A temporary drive is used rather than an open device, so this works without Open; the drive
    // is released on return.
    const std::unique_ptr<platform::ICdAudioDrive> drive = DriveFor(letter);
    platform::CdAudioToc toc;
    if (!drive || !drive->ReadToc(toc) || toc.TrackCount() == 0)
        return 0;
    return ComputeCdPlayerId(TableOf(toc));
}

bool TCdAudio::TrackCount(std::uint32_t deviceId, int& count)
{
    platform::CdAudioDevice* device = Device(deviceId);
    platform::CdAudioToc toc;
    if (!device || !device->ReadToc(toc))
        return false;
    count = toc.TrackCount();
    return true;
}

bool TCdAudio::Track(std::uint32_t deviceId, int track, platform::CdAudioToc& toc, std::size_t& index)
{
    platform::CdAudioDevice* device = Device(deviceId);
    // The table is read again on every query, so answers follow a disc change. With firstTrack 1
    // and 10 tracks, only 1 to 10 pass, and track 4 gives index 3.
    if (!device || !device->ReadToc(toc) || track < toc.firstTrack || track - toc.firstTrack >= toc.TrackCount())
        return false;
    index = static_cast<std::size_t>(track - toc.firstTrack);
    return true;
}

bool TCdAudio::TrackStart(std::uint32_t deviceId, int track, TCdAddress& start)
{
    platform::CdAudioToc toc;
    std::size_t i = 0;
    if (!Track(deviceId, track, toc, i))
        return false;
    start = FramesToCdAddress(toc.starts[i]);
    return true;
}

bool TCdAudio::TrackLength(std::uint32_t deviceId, int track, TCdAddress& length)
{
    platform::CdAudioToc toc;
    std::size_t i = 0;
    if (!Track(deviceId, track, toc, i))
        return false;
    // A track ends where the next one starts, and the last one ends at the lead-out. Starts of 150
    // and 20150 with a lead-out of 50000 give track 2 a length of 29850 frames.
    const std::int64_t end = i + 1 < toc.starts.size() ? toc.starts[i + 1] : toc.leadOut;
    length = FramesToCdAddress(end - toc.starts[i]);
    return true;
}

bool TCdAudio::TrackIsAudio(std::uint32_t deviceId, int track, bool& audio)
{
    platform::CdAudioToc toc;
    std::size_t i = 0;
    if (!Track(deviceId, track, toc, i))
        return false;
    audio = toc.audio[i];
    return true;
}

} // namespace vantrel
