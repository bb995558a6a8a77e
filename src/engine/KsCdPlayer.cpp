/*
 * The component plays a track from a CD drive by one of three paths: the system's CD-audio device,
 * where the drive plays by itself; the analog engine, where the drive plays and a thread follows
 * it; or the digital engine, which reads the audio and feeds an output. SetCurrentTrack fixes the
 * drive and play mode, and Play, Stop, Pause, Seek and SaveCurrentPos then dispatch by that mode.
 * The flags playing_, paused_, busy_ and suppressTime_ and the times elapsed_ and savedTime_ are
 * shared by three threads. The component's thread acts on them, TimerProc adds elapsed time on
 * every tick, and DcdInProc applies engine notifications. Endings, starts and CD+G reads are
 * posted to the hidden window, so the application's handlers run from WindowProc.
 */
#include "engine/KsCdPlayer.h"

#include <algorithm>
#include <cmath>

#include "drive/TrackInfo.h"
#include "dsp/WaveDataType.h"
#include "engine/WavFileName.h"

namespace vantrel {

namespace {

// The default analog levels, indexed by volume step. Step 0 is full level (255), step 15 is
// silence (0), and the steps between fall off unevenly.
constexpr std::array<std::uint8_t, 16> kAnalogVolumes{255, 240, 224, 192, 128, 64, 32, 16, 15, 14, 12, 8, 4, 2, 1, 0};
// Attenuation of the digital volume steps 1..14, as powers of ten.
constexpr std::array<double, 14> kDigitalAttenuation{0.026, 0.056, 0.1225, 0.2975, 0.595, 0.89, 1.18,
                                                     1.205, 1.23,  1.295,  1.455,  1.71,  1.93, 2.105};
// How long a new play waits for the previous engine play to finish before giving up.
constexpr std::uint32_t kEngineEndWaitMs = 5000;
// The largest frame handed to the digital engine when the drive's MaxSectorMode selects no limit.
// It equals the largest 32-bit signed value.
constexpr std::int64_t kNoUpperLimit = 2147483647;

std::int64_t FramesOf(TCdAddress address)
{
    return AddressToFrames(address);
}

} // namespace

// The hidden window sends every message to WindowProc. The volume tables are filled at once, so
// volume steps have levels before any SetAnalogVol or SetDigitalVol call.
TKsCdPlayer::TKsCdPlayer(Engines engines)
    : window_([this](const platform::Message& m) { WindowProc(m); }), engines_(std::move(engines))
{
    InitAnalogVol();
    InitDigitalVol();
}

TKsCdPlayer::~TKsCdPlayer()
{
    // The play is stopped first, then the timer, so TimerProc no longer runs. After that every
    // device is closed. Close on an index whose device is not open does nothing.
    Stop();
    CmStop();
    for (int i = 0; i < kMaxDrives; ++i)
        Close(i);
}

// ---------------------------------------------------------------------------------
// Drives

int TKsCdPlayer::GetCdDrives()
{
    if (!engines_.drives)
        return 0;
    // Maps the two switches onto Scan's selector codes: both off gives 5, only ASPI off gives 2,
    // only SPTI off gives 1, and neither off gives 0.
    const int selector = NoAspi && NoSpti ? 5 : NoAspi ? 2 : NoSpti ? 1 : 0;
    const int count = engines_.drives->Scan(selector, AddNonLetteredDrives);
    // Only the first kMaxDrives drives get per-drive state, though the returned count can be
    // larger.
    for (int i = 0; i < std::min(count, kMaxDrives); ++i) {
        // ASPI is preferred: a drive uses SPTI only when it has no ASPI path and SPTI can be used
        // at all.
        useSpti_[i] = engines_.drives->AspiAvail(i) ? false : engines_.drives->SptiAvailable();
        // A drive without the CD-audio device, or with that device switched off globally, falls
        // back to analog play.
        if (!engines_.drives->MciAvail(i) || NoMci)
            drive_[i].PlayMode = pmAnalog;
    }
    return count;
}

int TKsCdPlayer::GetDriveCount() const
{
    return engines_.drives ? engines_.drives->Count() : 0;
}

std::string TKsCdPlayer::GetDriveLetter(int index) const
{
    if (!engines_.drives || index < 0 || index >= engines_.drives->Count())
        return {};
    return engines_.drives->Letter(index);
}

int TKsCdPlayer::GetDriveIndex(const std::string& letter) const
{
    // With no drive list, GetDriveCount returns 0, so the loop never touches the missing list.
    // Drives past kMaxDrives are never matched, and -1 means no match.
    const int count = std::min(GetDriveCount(), kMaxDrives);
    for (int i = 0; i < count; ++i)
        if (engines_.drives->Letter(i) == letter)
            return i;
    return -1;
}

bool TKsCdPlayer::GetDriveLetters(std::vector<std::string>* list) const
{
    if (!list)
        return false;
    list->clear();
    // Unlike GetDriveIndex, this lists every drive the list reports, even past kMaxDrives.
    for (int i = 0; i < GetDriveCount(); ++i)
        list->push_back(engines_.drives->Letter(i));
    return true;
}

bool TKsCdPlayer::GetAspiAvail() const
{
    return engines_.drives && engines_.drives->AspiLoaded();
}
bool TKsCdPlayer::GetSptiAvail() const
{
    return engines_.drives && engines_.drives->SptiAvailable();
}

bool TKsCdPlayer::GetAspiAvails(int index) const
{
    // ValidDrive keeps the index within the per-drive arrays. GetDriveCount is 0 without a list,
    // which stops the check before the list is dereferenced.
    return ValidDrive(index) && index < GetDriveCount() && engines_.drives->AspiAvail(index);
}

bool TKsCdPlayer::GetSptiAvails(int index) const
{
    return ValidDrive(index) && index < GetDriveCount() && engines_.drives->SptiAvail(index);
}

bool TKsCdPlayer::GetMciAvails(int index) const
{
    return !NoMci && ValidDrive(index) && index < GetDriveCount() && engines_.drives->MciAvail(index);
}

bool TKsCdPlayer::GetUseSpti(int index) const
{
    // The stored choice only counts when the drive actually has an SPTI path.
    return GetSptiAvails(index) && useSpti_[index];
}

void TKsCdPlayer::SetUseSpti(int index, bool value)
{
    // The choice can only be changed while nothing plays, and only on a drive that has both
    // transports. Otherwise the call is ignored.
    if (ValidDrive(index) && !playing_ && GetAspiAvails(index) && GetSptiAvails(index))
        useSpti_[index] = value;
}

// ASPI wins unless SPTI was chosen, and SPTI needs both the path and the choice. An invalid index
// fails both availability checks before useSpti_ is read. A drive with no usable transport yields
// false, and callers then refuse to play.
bool TKsCdPlayer::PickTransport(int index, Transport& transport) const
{
    if (GetAspiAvails(index) && !useSpti_[index]) {
        transport = Transport::Aspi;
        return true;
    }
    if (GetSptiAvails(index) && useSpti_[index]) {
        transport = Transport::Spti;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------
// Per-drive settings

TDriveSettings TKsCdPlayer::GetDriveSettings(int index) const
{
    // An out-of-range index gives default-constructed settings.
    return ValidDrive(index) ? drive_[index] : TDriveSettings{};
}

void TKsCdPlayer::SetDriveSettings(int index, const TDriveSettings& settings)
{
    if (!ValidDrive(index))
        return;
    // Tells HoldDriveSettings which ways the drive can be reached: the CD-audio device, and SCSI
    // by either transport. Its result replaces the stored settings.
    const TDrivePaths paths{GetMciAvails(index), GetAspiAvails(index) || GetSptiAvails(index)};
    const PlayModes before = drive_[index].PlayMode;
    drive_[index] = HoldDriveSettings(drive_[index], settings, paths);
    const PlayModes now = drive_[index].PlayMode;
    // On a change into analog or digital play, the transport is reset. SetUseSpti only acts when
    // the drive has both transports and nothing plays, and then the value it gets is false, so the
    // drive goes back to ASPI.
    if (now != before && (now == pmAnalog || now == pmDigital))
        SetUseSpti(index, !GetAspiAvails(index));
}

void TKsCdPlayer::SetTrack1Address(int index, std::int64_t frames)
{
    if (ValidDrive(index))
        track1Address_[index] = frames;
}

void TKsCdPlayer::SetLeadOut(int index, int session, std::int64_t frames)
{
    // Sessions 0 to 99 are kept. Entry 0 is the limit used by MaxSectorMode 1 in PlayDigital.
    if (ValidDrive(index) && session >= 0 && session < 100)
        leadOuts_[index][session] = frames;
}

// ---------------------------------------------------------------------------------
// Volume tables

void TKsCdPlayer::InitAnalogVol()
{
    analogVol_ = kAnalogVolumes;
}

void TKsCdPlayer::InitDigitalVol()
{
    digitalVol_[0] = 1.0f;
    // Step n (1 to 14) gets 10 to the power of minus the table's nth value. For example, step 3
    // gives 10^-0.1225, about 0.754, and step 14 gives 10^-2.105, about 0.0079.
    for (std::size_t step = 1; step <= kDigitalAttenuation.size(); ++step)
        digitalVol_[step] = static_cast<float>(std::pow(10.0, -kDigitalAttenuation[step - 1]));
    digitalVol_[15] = 0.0f;
}

void TKsCdPlayer::SetAnalogVol(const std::uint8_t table[16])
{
    // Exactly 16 bytes are copied, one per step, so the caller's table must have all 16.
    std::copy_n(table, 16, analogVol_.begin());
}

void TKsCdPlayer::SetDigitalVol(const std::uint8_t table[16])
{
    for (int step = 0; step < 16; ++step)
        digitalVol_[step] = table[step] ? static_cast<float>(table[step] + 1) / 256.0f : 0.0f;
}

// ---------------------------------------------------------------------------------
// CD-audio devices

bool TKsCdPlayer::Open(int index)
{
    // Refused when CD-audio use is switched off. A device that is already open is reported as
    // opened without being opened again.
    if (!ValidDrive(index) || NoMci)
        return false;
    if (deviceOpened_[index])
        return true;
    std::uint32_t id = 0;
    if (!engines_.cdAudio || !engines_.cdAudio->Open(GetDriveLetter(index), id))
        return false;
    // The result is ignored here. PlayMci sets the format again before each play.
    engines_.cdAudio->SetTimeFormatMsf(id);
    deviceId_[index] = id;
    deviceOpened_[index] = true;
    return true;
}

bool TKsCdPlayer::Open(const std::string& letter)
{
    const int index = GetDriveIndex(letter);
    if (!ValidDrive(index))
        return false;
    if (deviceOpened_[index])
        return true;
    // Unlike Open(int), this also requires the drive to report the CD-audio device.
    return GetMciAvails(index) && Open(index);
}

bool TKsCdPlayer::Close(int index)
{
    if (!ValidDrive(index) || !deviceOpened_[index])
        return false;
    // Before the device goes, a current track on this drive is stopped and cleared. The check's
    // own result is not used, so the close goes ahead anyway.
    DeleteDriveCheck(GetDriveLetter(index), true);
    if (engines_.cdAudio)
        engines_.cdAudio->Close(deviceId_[index]);
    deviceOpened_[index] = false;
    deviceId_[index] = 0;
    return true;
}

bool TKsCdPlayer::Close(const std::string& letter)
{
    return Close(GetDriveIndex(letter));
}

std::uint32_t TKsCdPlayer::GetDeviceID(int index) const
{
    return ValidDrive(index) ? deviceId_[index] : 0;
}
std::uint32_t TKsCdPlayer::GetDeviceID(const std::string& letter) const
{
    return GetDeviceID(GetDriveIndex(letter));
}
bool TKsCdPlayer::GetDeviceOpened(int index) const
{
    return ValidDrive(index) && deviceOpened_[index];
}

void TKsCdPlayer::SetDeviceOpened(int index, bool open)
{
    // Neither the open's nor the close's result is returned.
    if (open)
        Open(index);
    else
        Close(index);
}

// ---------------------------------------------------------------------------------
// Current track and dispatch

void TKsCdPlayer::SetCurrentTrack(TTrackInfo* track)
{
    // A null track, or one whose letter is not among the first kMaxDrives drives, clears the
    // current track instead.
    const int index = track ? GetDriveIndex(track->DriveLetter) : -1;
    if (!ValidDrive(index)) {
        ClearCurrentTrack();
        return;
    }
    track_ = track;
    currentDrive_ = index;
    // The play mode is captured now. A later SetDriveSettings change on this drive takes effect
    // only when a track is set again, since every dispatch reads currentMode_.
    currentMode_ = drive_[index].PlayMode;
    trackSet_ = true;
}

void TKsCdPlayer::ClearCurrentTrack()
{
    trackSet_ = false;
    track_ = nullptr;
    currentDrive_ = -1;
    currentMode_ = pmNone;
}

bool TKsCdPlayer::Play()
{
    if (!HasTrack())
        return false;
    Tag = currentMode_;
    return ByMode(&TKsCdPlayer::PlayMci, &TKsCdPlayer::PlayAnalog, &TKsCdPlayer::PlayDigital);
}

bool TKsCdPlayer::Stop()
{
    // With no track there is nothing to stop, which counts as success.
    if (!HasTrack())
        return true;
    return StopByMode(true);
}

// sendStopAnalog only reaches the analog engine, where false leaves the drive spinning. With no
// mode, the stop fails.
bool TKsCdPlayer::StopByMode(bool sendStopAnalog)
{
    switch (currentMode_.load()) {
    case pmMci:
        return StopMci();
    case pmAnalog:
        return StopAnalog(sendStopAnalog);
    case pmDigital:
        return StopDigital();
    default:
        return false;
    }
}

bool TKsCdPlayer::Pause()
{
    return HasTrack() && ByMode(&TKsCdPlayer::PauseMci, &TKsCdPlayer::PauseAnalog, &TKsCdPlayer::PauseDigital);
}

bool TKsCdPlayer::Seek(std::int32_t position)
{
    return HasTrack() &&
           ByMode(&TKsCdPlayer::SeekMci, &TKsCdPlayer::SeekAnalog, &TKsCdPlayer::SeekDigital, position);
}

bool TKsCdPlayer::SaveCurrentPos()
{
    return HasTrack() && ByMode(&TKsCdPlayer::SaveCurrentPosMci, &TKsCdPlayer::SaveCurrentPosAnalog,
                                &TKsCdPlayer::SaveCurrentPosDigital);
}

bool TKsCdPlayer::Delete()
{
    // If a running play cannot be stopped, the track stays set and the call fails.
    if (HasTrack() && playing_ && !Stop())
        return false;
    ClearCurrentTrack();
    return true;
}

// same tells whether the event concerns the given letter's drive going away (true) or a play
// starting there (false). The two cases that stop with a full stop are in the first branch below.
// A CD-audio play is left alone in the two remaining cases.
bool TKsCdPlayer::StopDriveCheck(const std::string& letter, bool same)
{
    if (!HasTrack())
        return true;
    const bool current = letter == track_->DriveLetter;
    if (same == current) // this drive goes away, or another drive starts
        return StopByMode(true);
    switch (currentMode_.load()) {
    case pmAnalog:
    case pmDigital:
        // Removal of another drive: fine unless a start is under way. A new play on the
        // same drive: stop, leaving the drive spinning for it.
        return same ? !busy_ : StopByMode(false);
    default:
        return true;
    }
}

bool TKsCdPlayer::DeleteDriveCheck(const std::string& letter, bool same)
{
    if (!HasTrack())
        return true;
    const bool current = letter == track_->DriveLetter;
    // Same cases as StopDriveCheck, but the track is cleared as well. In this case the play is
    // only stopped if it is playing.
    if (same == current) {
        if (playing_ && !StopByMode(true))
            return false;
        ClearCurrentTrack();
        return true;
    }
    switch (currentMode_.load()) {
    case pmAnalog:
    case pmDigital:
        if (same)
            return !busy_;
        if (!StopByMode(false))
            return false;
        ClearCurrentTrack();
        return true;
    default:
        return true;
    }
}

// The drive's own configured mode picks the path, not currentMode_. The analog and digital modes
// need a transport, and a drive with no mode fails.
bool TKsCdPlayer::TrayOperation(const std::string& letter, bool (TKsCdPlayer::*mci)(int),
                                bool (IDriveCommands::*command)(int, Transport))
{
    const int index = GetDriveIndex(letter);
    if (!ValidDrive(index))
        return false;
    Transport transport;
    switch (drive_[index].PlayMode) {
    case pmMci:
        return (this->*mci)(index);
    case pmAnalog:
    case pmDigital:
        return engines_.commands && PickTransport(index, transport) && (*engines_.commands.*command)(index, transport);
    default:
        return false;
    }
}

bool TKsCdPlayer::IsTrayLoaded(const std::string& letter)
{
    return TrayOperation(letter, &TKsCdPlayer::IsTrayLoadedMci, &IDriveCommands::IsTrayLoaded);
}

bool TKsCdPlayer::EjectTray(const std::string& letter)
{
    const int index = GetDriveIndex(letter);
    // Ejecting the drive that is playing stops the play first.
    if (HasTrack() && ValidDrive(index) && currentDrive_ == index && playing_)
        Stop();
    return TrayOperation(letter, &TKsCdPlayer::EjectTrayMci, &IDriveCommands::EjectTray);
}

bool TKsCdPlayer::LoadTray(const std::string& letter)
{
    return TrayOperation(letter, &TKsCdPlayer::LoadTrayMci, &IDriveCommands::LoadTray);
}

void TKsCdPlayer::RaiseTimeCount(std::int32_t time)
{
    if (OnTimeCount)
        OnTimeCount(*this, time);
}

// ---------------------------------------------------------------------------------
// The CD-audio device path

bool TKsCdPlayer::PlayMci()
{
    // The device must already be open, because PlayMci does not open it.
    if (!HasTrack() || !GetMciAvails(currentDrive_) || !engines_.cdAudio || !deviceOpened_[currentDrive_])
        return false;
    playing_ = false;
    paused_ = false;
    elapsed_ = 0;
    const std::uint32_t id = deviceId_[currentDrive_];
    engines_.cdAudio->SetTimeFormatMsf(id);
    // The device's play includes its end frame, so the last frame is one before the track's end.
    // For example, an end at frame 1000 plays through frame 999.
    const TCdAddress last = FramesToCdAddress(FramesOf(track_->EndAddress) - 1);
    if (!engines_.cdAudio->Play(id, track_->StartAddress, last, &window_))
        return false;
    elapsed_ = 0;
    RaiseTimeCount(0);
    suppressTime_ = false;
    paused_ = false;
    playing_ = true;
    // Marks the track as played once the device has accepted the play.
    track_->Played = true;
    return true;
}

bool TKsCdPlayer::StopMci()
{
    if (!HasTrack() || !GetMciAvails(currentDrive_) || !engines_.cdAudio)
        return false;
    playing_ = false;
    paused_ = false;
    // The stop command is only sent to an open device, but the play state is reset either way.
    if (deviceOpened_[currentDrive_])
        engines_.cdAudio->Stop(deviceId_[currentDrive_]);
    elapsed_ = 0;
    return true;
}

bool TKsCdPlayer::PauseMci()
{
    if (!HasTrack() || !GetMciAvails(currentDrive_) || !engines_.cdAudio || !deviceOpened_[currentDrive_])
        return false;
    const std::uint32_t id = deviceId_[currentDrive_];
    // Pause toggles. Resuming replays from the saved place to the end and returns false, so true
    // always means now paused. The replay's own result is not checked.
    if (paused_) {
        const TCdAddress last = FramesToCdAddress(FramesOf(track_->EndAddress) - 1);
        engines_.cdAudio->Play(id, savedPosition_, last, &window_);
        elapsed_ = savedTime_.load();
        paused_ = false;
        return false;
    }
    TCdAddress position;
    if (!engines_.cdAudio->Position(id, position))
        return false;
    paused_ = true;
    const std::int64_t start = FramesOf(track_->StartAddress);
    std::int64_t at = FramesOf(position);
    if (drive_[currentDrive_].UseTimeOffset)
        at += drive_[currentDrive_].TimeOffset;
    // The time is milliseconds from the track start. For example, 150 frames past the start gives
    // 150 * 1000 / 75 = 2000 ms. With a time offset, the saved place includes the offset as well.
    savedTime_ = static_cast<std::int32_t>((at - start) * 1000 / kFramesPerSecond);
    savedPosition_ = drive_[currentDrive_].UseTimeOffset ? FramesToCdAddress(at) : position;
    engines_.cdAudio->Stop(id);
    return true;
}

bool TKsCdPlayer::SeekMci(std::int32_t position)
{
    if (!HasTrack() || !GetMciAvails(currentDrive_) || !engines_.cdAudio || !playing_)
        return false;
    // The position is in hundredths of a second and becomes frames by * 75 / 100. For example, 200
    // gives 150 frames and 2000 ms. Integer division truncates, so 1 gives 0 frames.
    const TCdAddress target = FramesToCdAddress(FramesOf(track_->StartAddress) + std::int64_t{position} * 75 / 100);
    // While paused, only the place is noted. The resume branch of PauseMci plays from
    // savedPosition_.
    if (!paused_) {
        const TCdAddress last = FramesToCdAddress(FramesOf(track_->EndAddress) - 1);
        engines_.cdAudio->Play(deviceId_[currentDrive_], target, last, &window_);
    }
    savedPosition_ = target;
    savedTime_ = position * 10;
    elapsed_ = position * 10.0;
    RaiseTimeCount(position * 10);
    return true;
}

bool TKsCdPlayer::SaveCurrentPosMci()
{
    if (!HasTrack() || !GetMciAvails(currentDrive_) || !engines_.cdAudio || !playing_)
        return false;
    TCdAddress position;
    if (!engines_.cdAudio->Position(deviceId_[currentDrive_], position))
        return false;
    const TDriveSettings& drive = drive_[currentDrive_];
    // The time offset is applied as in PauseMci.
    savedPosition_ = drive.UseTimeOffset ? FramesToCdAddress(FramesOf(position) + drive.TimeOffset) : position;
    return true;
}

namespace {
// Opens the drive's device for one tray operation unless it is open, and closes it again.
template <class Operation>
bool WithCdAudio(ICdAudio* cdAudio, const std::string& letter, bool opened, std::uint32_t openId, Operation op)
{
    // Uses the open device if there is one. Otherwise it opens one just for this operation and
    // closes it afterwards, whatever the operation returned.
    if (!cdAudio)
        return false;
    std::uint32_t id = openId;
    if (!opened && !cdAudio->Open(letter, id))
        return false;
    const bool result = op(*cdAudio, id);
    if (!opened)
        cdAudio->Close(id);
    return result;
}
} // namespace

bool TKsCdPlayer::IsTrayLoadedMci(int index)
{
    if (!GetMciAvails(index))
        return false;
    return WithCdAudio(engines_.cdAudio.get(), GetDriveLetter(index), deviceOpened_[index], deviceId_[index],
                       [](ICdAudio& cd, std::uint32_t id) {
                           bool open = false;
                           // True only when the door query succeeds and the door is closed.
                           return cd.IsDoorOpen(id, open) && !open;
                       });
}

bool TKsCdPlayer::EjectTrayMci(int index)
{
    if (!GetMciAvails(index))
        return false;
    return WithCdAudio(engines_.cdAudio.get(), GetDriveLetter(index), deviceOpened_[index], deviceId_[index],
                       [](ICdAudio& cd, std::uint32_t id) { return cd.SetDoor(id, true); });
}

bool TKsCdPlayer::LoadTrayMci(int index)
{
    if (!GetMciAvails(index))
        return false;
    return WithCdAudio(engines_.cdAudio.get(), GetDriveLetter(index), deviceOpened_[index], deviceId_[index],
                       [](ICdAudio& cd, std::uint32_t id) { return cd.SetDoor(id, false); });
}

// ---------------------------------------------------------------------------------
// What the analog and the digital path share around their engine's calls

bool TKsCdPlayer::StartEngine(const std::function<bool()>& start)
{
    // While busy_ is set, TimerProc adds no time and stop, pause and seek refuse. DcdInProc clears
    // it on the engine's running, end or error notice.
    busy_ = true;  // until the engine's thread says it runs
    suppressTime_ = false;
    if (!start()) {
        // If the start fails, no thread will ever report, so busy_ is cleared here.
        busy_ = false;
        paused_ = false;
        playing_ = false;
        return false;
    }
    elapsed_ = 0;
    RaiseTimeCount(0);
    paused_ = false;
    playing_ = true;
    track_->Played = true;
    return true;
}

bool TKsCdPlayer::StopEngine(bool available, const std::function<bool()>& stop)
{
    if (!HasTrack())
        return true;
    // A stop is refused while a start is still under way.
    if (busy_ || !available)
        return false;
    // Keeps TimerProc from reporting time while the engine stops. It is cleared on both outcomes.
    suppressTime_ = true;
    if (!stop()) {
        suppressTime_ = false;
        return false;
    }
    playing_ = false;
    paused_ = false;
    elapsed_ = 0;
    suppressTime_ = false;
    return true;
}

bool TKsCdPlayer::PauseEngine(bool available, const std::function<void()>& resume,
                              const std::function<void()>& pause)
{
    if (!HasTrack() || busy_ || !available)
        return false;
    // Toggles like PauseMci and returns the new paused state, so a resume returns false. The saved
    // time is elapsed time floored to whole milliseconds.
    if (paused_) {
        resume();
        elapsed_ = savedTime_.load();
        paused_ = false;
    } else {
        pause();
        savedTime_ = static_cast<std::int32_t>(std::floor(elapsed_.load()));
        paused_ = true;
    }
    return paused_;
}

bool TKsCdPlayer::SeekEngine(bool available, std::int32_t position, const std::function<bool(std::int64_t)>& seek)
{
    if (!HasTrack() || busy_ || !playing_ || !available)
        return false;
    // Paused, the engine only notes the place and reports nothing until it resumes there:
    // the time is the new place at once, as the CD-audio device's seek gives it.
    const bool paused = paused_;
    suppressTime_ = !paused; // else until the engine reports the new position
    // Converts as SeekMci does: hundredths of a second times 75, divided by 100, gives frames.
    if (!seek(std::int64_t{position} * 75 / 100)) {
        suppressTime_ = false;
        return false;
    }
    // Kept in both states, since a later resume sets the time from savedTime_.
    savedTime_ = position * 10;
    if (paused) {
        elapsed_ = position * 10.0;
        RaiseTimeCount(position * 10);
    }
    return true;
}

// ---------------------------------------------------------------------------------
// The analog path

bool TKsCdPlayer::PlayAnalog()
{
    IAnalogEngine* analog = engines_.analog.get();
    if (!HasTrack() || busy_ || !ValidDrive(currentDrive_) || !analog)
        return false;
    // Waits for the engine to go idle and for its previous thread to end, up to kEngineEndWaitMs.
    // If either wait fails, the play is refused.
    if (!analog->WaitIdle() || !analog->WaitThread(kEngineEndWaitMs))
        return false;
    elapsed_ = 0;
    playing_ = false;
    paused_ = false;

    const TDriveSettings& drive = drive_[currentDrive_];
    analog->SetNotify(&TKsCdPlayer::DcdInProc, this);
    analog->SetFirstWait(drive.AWaitFirst);
    analog->SetInterval(drive.AInterval);
    // CD+G reading needs both the global switch and the drive's own switch.
    analog->SetCdg(CdgEnabled && drive.ACdgEnabled);
    analog->SetCdgReadAtOnce(drive.ACdgReadAtOnce);
    analog->SetCdgDispAtOnce(drive.ACdgDispAtOnce);
    analog->SetModeCmdType(drive.ModeCmdType);
    analog->SetSwap(drive.ASwapChannels);
    analog->SetStereo(stereoMode_);
    // Levels come from the analog table at the current volume steps.
    analog->SetVolumes(analogVol_[leftVolume_], analogVol_[rightVolume_]);

    Transport transport;
    // With no usable transport, the play fails after the engine was configured. busy_ is not set,
    // and playing_ stays false.
    if (!PickTransport(currentDrive_, transport))
        return false;
    analog->SetDrive(currentDrive_, transport, FramesOf(track_->StartAddress), FramesOf(track_->EndAddress));

    // The lambda captures by reference, which holds because StartEngine calls it before returning.
    return StartEngine([&] { return analog->Start(); });
}

bool TKsCdPlayer::StopAnalog(bool sendStop)
{
    IAnalogEngine* analog = engines_.analog.get();
    return StopEngine(analog != nullptr, [&] { return analog->Stop(sendStop); });
}

bool TKsCdPlayer::PauseAnalog()
{
    IAnalogEngine* analog = engines_.analog.get();
    return PauseEngine(analog != nullptr, [&] { analog->Resume(); }, [&] { analog->Pause(); });
}

bool TKsCdPlayer::SeekAnalog(std::int32_t position)
{
    IAnalogEngine* analog = engines_.analog.get();
    return SeekEngine(analog != nullptr, position, [&](std::int64_t frames) { return analog->Seek(frames); });
}

bool TKsCdPlayer::SaveCurrentPosAnalog()
{
    Transport transport;
    if (!HasTrack() || !engines_.commands || !PickTransport(currentDrive_, transport))
        return false;
    TCdAddress relative;
    if (!engines_.commands->ReadTrackPosition(currentDrive_, transport, relative))
        return false;
    // Stores the track-relative time as the drive reported it. The CD-audio path saves an absolute
    // address instead.
    savedPosition_ = TCdAddress{0, relative.minute, relative.second, relative.frame};
    return true;
}

// ---------------------------------------------------------------------------------
// The digital path

bool FollowsOnDisc(const TTrackInfo& before, const TTrackInfo& next)
{
    // True when next begins exactly where before ends on the same drive.
    return before.DriveLetter == next.DriveLetter &&
           AddressToFrames(before.EndAddress) == AddressToFrames(next.StartAddress);
}

TTrackInfo JoinTracks(const std::vector<TTrackInfo>& tracks)
{
    TTrackInfo joined;
    if (tracks.empty())
        return joined;
    // Takes everything from the first track and the end and range end from the last. Tracks in
    // between are not read, so the joined span covers whatever lies between the first and the last
    // on the disc.
    joined.CopyFrom(tracks.front());
    joined.EndAddress = tracks.back().EndAddress;
    joined.RangeEnd = tracks.back().RangeEnd;
    joined.Invalidate();
    return joined;
}

void TKsCdPlayer::SetDiskWriterTracks(std::vector<TTrackInfo> tracks, TDiskTap* tap)
{
    // Kept for the next ConfigureDigitalOutput, which runs at the start of each digital play.
    diskWriterTracks_ = std::move(tracks);
    diskWriterTap_ = tap;
}

void TKsCdPlayer::ConfigureDigitalOutput(IDigitalEngine& digital)
{
    digital.SetInternalFormat(InternalTypeFromList(output_.InternalFormat));
    // Writing to disk overrides the chosen output mode.
    if (DiskWriterEnable) {
        digital.SetOutputKind(3);
        TDiskFiles files;
        files.tap = diskWriterTap_;
        if (diskWriterTracks_.size() > 1) {
            const TTrackInfo& first = diskWriterTracks_.front();
            diskWriterFile_ = MakeWavFileName(DiskWriterRootDir, first.AlbumTitle, TitleOrNumber(first));
            for (const TTrackInfo& t : diskWriterTracks_) {
                // Each track's length is its frame span times kFrameSamples. A track whose end
                // lies before its start counts as 0.
                files.frames.push_back(static_cast<std::uint64_t>(
                    std::max<std::int64_t>(FramesOf(t.EndAddress) - FramesOf(t.StartAddress), 0) * kFrameSamples));
                files.deEmphasize.push_back(DeEmphasize && t.PreEmphasis);
            }
            // Each file is named when its first sample comes, so that a title met twice
            // takes the next free name as separate plays would.
            files.pathOf = [first = diskWriterFile_, root = DiskWriterRootDir,
                            tracks = diskWriterTracks_](std::size_t i) {
                return i == 0 ? first : MakeWavFileName(root, tracks[i].AlbumTitle, TitleOrNumber(tracks[i]));
            };
        } else {
            // With one track or none, a single file is named from the current track, and no
            // per-track lengths are given.
            diskWriterFile_ = MakeWavFileName(DiskWriterRootDir, track_->AlbumTitle, TitleOrNumber(*track_));
        }
        digital.SetFileName(diskWriterFile_);
        digital.SetDiskFiles(files);
        digital.SetOutputFormat(OutputTypeFromList(output_.DiskOutputFormat), output_.DiskOutputExtensible);
        // Disk output switches off AC3 pass-through and the ASIO settings.
        digital.SetAc3(false, false);
        digital.SetAsio(0, 0, 0, false);
        return;
    }
    switch (output_.OutputMode) {
    case 1:
        digital.SetOutputKind(1);
        digital.SetDevice(output_.DxDevIndex);
        digital.SetOutputFormat(OutputTypeFromList(output_.DxOutputFormat), output_.DxOutputExtensible);
        digital.SetAc3(false, false);  // pass-through goes to waveOut only
        break;
    case 2:
        digital.SetOutputKind(2);
        digital.SetDevice(output_.AsioDevIndex);
        // The ASIO output format is never extensible.
        digital.SetOutputFormat(OutputTypeFromList(output_.AsioOutputFormat), false);
        digital.SetAsio(output_.AsioBufSize, output_.AsioChShift, asioPriority_, output_.AsioDirectMonitor);
        digital.SetAc3(false, false);
        break;
    default:
        digital.SetOutputKind(0);
        digital.SetDevice(output_.WaveDevIndex);
        digital.SetOutputFormat(OutputTypeFromList(output_.WaveOutputFormat), output_.WaveOutputExtensible);
        digital.SetAc3(output_.WaveAc3Enabled, output_.WaveAc3Force48k);
        break;
    }
}

bool TKsCdPlayer::PlayDigital()
{
    IDigitalEngine* digital = engines_.digital.get();
    if (!HasTrack() || !ValidDrive(currentDrive_) || busy_ || !digital)
        return false;
    // Unlike the analog path, only the engine's idle wait is used here.
    if (!digital->WaitIdle(kEngineEndWaitMs))
        return false;
    const TDriveSettings& drive = drive_[currentDrive_];
    // A one-frame play at kLeadInFrames, whose result is ignored.
    if (drive.ForceAccess)
        ForceDiscAccess();

    const std::int64_t start = FramesOf(track_->StartAddress);
    const std::int64_t end = FramesOf(track_->EndAddress);
    digital->SetNotify(&TKsCdPlayer::DcdInProc, this);
    ConfigureDigitalOutput(*digital);

    digital->SetBuffers(drive.BufLength, drive.NumBuffers);
    digital->SetPriority(playPriority_);
    digital->SetRipMethod(drive.RipMethod);
    digital->SetSubCodeMode(drive.SubCodeMode);
    digital->SetSyncHeadPos(drive.SyncHeadPos);
    digital->SetMuteGap(drive.MuteGap);
    digital->SetReadAtOnce(drive.ReadAtOnce);
    digital->SetOverlaps(drive.Overlaps, drive.Compares);
    digital->SetOffset(drive.OffsetSamples);

    std::int64_t lowest = drive.MinSector;
    const std::int64_t track1 = track1Address_[currentDrive_];
    // The track-1 address replaces MinSector when that is enabled and either no threshold is set
    // or track 1 lies beyond the threshold. For example, with a threshold of 150, a track 1 at 182
    // is used and one at 100 is not.
    if (drive.MinSectorIsTrack1 && (drive.MinSectorIsTrack1Min == 0 || track1 > drive.MinSectorIsTrack1Min))
        lowest = track1;
    digital->SetMinFrame(lowest);

    std::int64_t highest = kNoUpperLimit;
    switch (drive.MaxSectorMode) {
    case 1:
        highest = leadOuts_[currentDrive_][0];
        break;
    case 2:
        // A session number of 100 or more falls back to entry 0. Lead-outs are only what
        // SetLeadOut stored.
        highest = leadOuts_[currentDrive_][track_->Session < 100 ? track_->Session : 0];
        break;
    case 3:
        highest = drive.MaxSector;
        break;
    default:
        break;
    }
    digital->SetMaxFrame(highest);

    digital->SetReadSpeedEnabled(drive.ReadSpeedEnabled);
    digital->SetReadSpeed(drive.ReadSpeed);
    digital->SetWaitTime(drive.WaitTime);
    digital->SetSpinUpTime(drive.SpinUpTime);
    digital->SetModeCmdType(drive.ModeCmdType);
    digital->SetCdg(CdgEnabled);
    digital->SetRs(RsEnabled);
    digital->SetCdgSync(drive.CdgSyncEnabled);
    digital->SetCdgSyncOffset(drive.CdgSyncOffset);

    Transport transport;
    if (!PickTransport(currentDrive_, transport))
        return false;
    // A missing transport fails the play after configuration, as on the analog path.
    digital->SetDrive(currentDrive_, transport, start, end);

    digital->SetGain(drive.Gain);
    // De-emphasis applies only when it is switched on globally and the track has pre-emphasis.
    digital->SetDeEmphasis(DeEmphasize && track_->PreEmphasis);
    digital->SetVolumes(digitalVol_[leftVolume_], digitalVol_[rightVolume_]);
    digital->SetStereo(stereoMode_);
    digital->SetReverse(reverse_);
    TNormParams norm = norm_;
    // The normalizer runs only when it is on globally and the drive allows it.
    norm.enabled = norm_.enabled && drive.UseNormalizer;
    digital->SetNormalizer(norm);

    return StartEngine([&] { return digital->Start(); });
}

bool TKsCdPlayer::StopDigital()
{
    IDigitalEngine* digital = engines_.digital.get();
    return StopEngine(digital != nullptr, [&] { return digital->Stop(); });
}

bool TKsCdPlayer::PauseDigital()
{
    IDigitalEngine* digital = engines_.digital.get();
    return PauseEngine(digital != nullptr, [&] { digital->Resume(); }, [&] { digital->Pause(); });
}

bool TKsCdPlayer::SeekDigital(std::int32_t position)
{
    IDigitalEngine* digital = engines_.digital.get();
    return SeekEngine(digital != nullptr, position, [&](std::int64_t frames) { return digital->Seek(frames); });
}

std::string TKsCdPlayer::GetOutputFailure() const
{
    // Decided by the drive's configured mode rather than currentMode_.
    if (!track_ || !engines_.digital || !ValidDrive(currentDrive_) || drive_[currentDrive_].PlayMode != pmDigital)
        return {};
    return engines_.digital->OutputFailure();
}

bool TKsCdPlayer::ForceDiscAccess()
{
    Transport transport;
    if (!engines_.commands || !PickTransport(currentDrive_, transport))
        return false;
    return engines_.commands->PlayRange(currentDrive_, transport, kLeadInFrames, kLeadInFrames + 1);
}

// Returns how many speeds were written. It returns 0 for an invalid drive, a missing command set
// or a drive with no transport.
int TKsCdPlayer::GetReadSpeeds(int index, int size, std::uint32_t* speeds)
{
    Transport transport;
    if (!ValidDrive(index) || !engines_.commands || !PickTransport(index, transport))
        return 0;
    // The list is made of SET CD SPEED and MODE SENSE: a drive whose mode commands are
    // switched off (a negative type) is sent neither and has no list.
    if (drive_[index].ModeCmdType < 0)
        return 0;
    return engines_.commands->GetReadSpeeds(index, transport, drive_[index].ModeCmdType, size, speeds);
}

// ---------------------------------------------------------------------------------
// Settings handed on to the engines

bool TKsCdPlayer::SetVolume(int left, int right)
{
    // Steps are masked to 0 to 15, so 17 becomes 1 and -1 becomes 15.
    const auto l = static_cast<std::uint8_t>(left & 15);
    const auto r = static_cast<std::uint8_t>(right & 15);
    bool accepted = true;
    // With the CD-audio device or no track, the steps are only stored, to be used by the next
    // analog or digital play.
    if (currentMode_ == pmAnalog)
        accepted = engines_.analog && engines_.analog->SetVolumes(analogVol_[l], analogVol_[r]);
    else if (currentMode_ == pmDigital)
        accepted = engines_.digital && engines_.digital->SetVolumes(digitalVol_[l], digitalVol_[r]);
    // If the engine refuses, the previous steps are kept.
    if (accepted) {
        leftVolume_ = l;
        rightVolume_ = r;
    }
    return accepted;
}

void TKsCdPlayer::SetStereoMode(int mode)
{
    // Only modes 0 to 4 are taken, and others are ignored.
    if (mode < 0 || mode > 4)
        return;
    const auto stereo = static_cast<StereoModes>(mode);
    bool accepted = true;
    if (currentMode_ == pmAnalog)
        accepted = engines_.analog && engines_.analog->SetStereo(stereo);
    else if (currentMode_ == pmDigital)
        accepted = engines_.digital && engines_.digital->SetStereo(stereo);
    if (accepted)
        stereoMode_ = stereo;
}

void TKsCdPlayer::SetSpeed(int code)
{
    if (!IsSpeedCode(code))
        return;
    // The free ratio is kept whatever the engine says, but the engine must still hear of it:
    // without the code it never leaves its fixed step for the SetSpeedEx ratio.
    if (code == kSpeedFree)
        speed_ = code;
    if (!engines_.digital)
        return;
    // The range and interval are handed over before the code, so the engine has them when it
    // switches to random speed.
    if (code == kSpeedRandom)
        engines_.digital->SetRandomSpeed(maxSpeed_, minSpeed_, speedInterval_);
    // Other codes are stored only when the engine accepts them.
    if (engines_.digital->SetSpeed(code))
        speed_ = code;
}

void TKsCdPlayer::SetMaxSpeed(int code)
{
    // Codes from -2 to 10 inclusive are kept, and others are ignored. The same holds for the
    // minimum.
    if (code >= -2 && code <= 10)
        maxSpeed_ = code;
}

void TKsCdPlayer::SetMinSpeed(int code)
{
    if (code >= -2 && code <= 10)
        minSpeed_ = code;
}

void TKsCdPlayer::SetSpeedChangeInterval(int interval)
{
    // Zero and negative intervals are ignored.
    if (interval > 0)
        speedInterval_ = interval;
}

bool TKsCdPlayer::SetSpeedEx(double ratio)
{
    return engines_.digital && engines_.digital->SetSpeedEx(ratio);
}

void TKsCdPlayer::SetReverse(bool reverse)
{
    // Stored only when the engine accepts it. PlayDigital hands the stored value on at the next
    // start.
    if (engines_.digital && engines_.digital->SetReverse(reverse))
        reverse_ = reverse;
}

void TKsCdPlayer::SetNormParams(bool enabled, std::uint32_t blockSizeMilli, std::uint32_t avgVolume,
                                std::uint32_t compRatio1, std::uint32_t compRatio2, std::uint32_t maxComp,
                                std::uint32_t gain, bool avgVolFromPeak, std::uint32_t avgVolFromVal)
{
    norm_ = TNormParams{enabled, blockSizeMilli, avgVolume,      compRatio1,   compRatio2,
                        maxComp, gain,           avgVolFromPeak, avgVolFromVal};
    // The parameters are stored even without a current drive or engine, so the next PlayDigital
    // uses them.
    if (!ValidDrive(currentDrive_) || !engines_.digital)
        return;
    TNormParams handed = norm_;
    handed.enabled = enabled && drive_[currentDrive_].UseNormalizer;
    engines_.digital->SetNormalizer(handed);
}

float TKsCdPlayer::GetEqLevel()
{
    return engines_.digital ? engines_.digital->GetEqLevel() : 0.0f;
}
void TKsCdPlayer::SetEqLevel(float level)
{
    if (engines_.digital)
        engines_.digital->SetEqLevel(level);
}
int TKsCdPlayer::GetEqBalance()
{
    return engines_.digital ? engines_.digital->GetEqBalance() : 0;
}
void TKsCdPlayer::SetEqBalance(int balance)
{
    if (engines_.digital)
        engines_.digital->SetEqBalance(balance);
}
void TKsCdPlayer::SetEqParams(int band, float gain, float q, float frequency)
{
    if (engines_.digital)
        engines_.digital->SetEqParams(band, gain, q, frequency);
}
bool TKsCdPlayer::GetEqEnabled()
{
    return engines_.digital && engines_.digital->GetEqEnabled();
}
void TKsCdPlayer::SetEqEnabled(bool on)
{
    if (engines_.digital)
        engines_.digital->SetEqEnabled(on);
}

// ---------------------------------------------------------------------------------
// Timer, notifications and the hidden window

bool TKsCdPlayer::CmStart()
{
    // A running timer is left as it is. The result says whether the timer runs.
    if (!timer_.Running())
        timer_.Start(interval_, [this] { TimerProc(); });
    return timer_.Running();
}

bool TKsCdPlayer::CmStop()
{
    if (!timer_.Running())
        return false;
    timer_.Stop();
    return true;
}

void TKsCdPlayer::SetInterval(std::uint32_t ms)
{
    // Zero becomes 10 ms. A running timer restarts with the new interval.
    interval_ = ms == 0 ? 10 : ms;
    if (timer_.Running()) {
        timer_.Stop();
        timer_.Start(interval_, [this] { TimerProc(); });
    }
}

std::int32_t TKsCdPlayer::GetTime() const
{
    const double elapsed = elapsed_.load();
    // Negative time, which playing in reverse can produce, is reported as 0. Time is floored to
    // whole milliseconds.
    return elapsed < 0 ? 0 : static_cast<std::int32_t>(std::floor(elapsed));
}

void TKsCdPlayer::TimerProc()
{
    if (!playing_ || paused_ || !trackSet_)
        return;
    const double interval = interval_.load();
    double increment = 0;
    switch (currentMode_.load()) {
    case pmMci:
        increment = interval;
        break;
    case pmAnalog:
        // No time passes while a start is still under way.
        increment = busy_ ? 0.0 : interval;
        break;
    case pmDigital:
        // Digital time follows the engine's speed and direction. For example, a 10 ms tick at
        // ratio 1.5 in reverse subtracts 15 ms.
        increment = busy_ ? 0.0 : interval * speedRatio_.load() * direction_.load();
        break;
    default:
        break;
    }
    elapsed_ = elapsed_.load() + increment; // only this thread adds; the others set
    if (suppressTime_)
        return;
    // The handler is the application's: whatever it throws stays here, since an exception
    // leaving the timer's thread would end the process, and the next tick comes anyway.
    try {
        RaiseTimeCount(GetTime());
    } catch (...) {
    }
}

void TKsCdPlayer::DcdInProc(int code, std::intptr_t param, void* context)
{
    // Runs on the engine's thread. The application's handlers are reached by messages posted to
    // the window rather than called from here.
    auto& self = *static_cast<TKsCdPlayer*>(context);
    switch (code) {
    case dnError:
    case dnEnd:
        self.busy_ = false;
        self.playing_ = false;
        // Reuses the CD-audio device's success and failure codes, so engine plays end through the
        // same branch of WindowProc as device plays.
        self.window_.Post(platform::MM_MCINOTIFY, code == dnEnd ? ICdAudio::Successful : ICdAudio::Failure);
        break;
    case dnPosition:
        // Frames become milliseconds before the conversion to double. For example, 75 frames give
        // 1000 ms. The first position report also lifts the time suppression set by a seek.
        self.elapsed_ = static_cast<double>(param * 1000 / kFramesPerSecond);
        if (self.paused_)
            self.savedTime_ = static_cast<std::int32_t>(param * 1000 / kFramesPerSecond);
        self.suppressTime_ = false;
        break;
    case dnRunning:
        self.busy_ = false;
        self.window_.Post(platform::WM_APP + 3);
        break;
    case dnCdgCount:
        self.pendingCdg_ = static_cast<std::int32_t>(param);
        break;
    case dnCdgPacks:
        // The count from dnCdgCount is taken and reset. Packs arriving without a preceding count,
        // with a zero count or with no data are dropped.
        if (const std::int32_t count = self.pendingCdg_.exchange(0); count > 0 && param) {
            self.CdgBuffer.Put(reinterpret_cast<const std::uint8_t*>(param), static_cast<std::size_t>(count));
            self.window_.Post(platform::WM_APP + 2);
        }
        break;
    case dnCdgClear:
        self.CdgBuffer.ClearPacks();
        break;
    case dnSpeedRatio:
        if (param)
            self.speedRatio_ = *reinterpret_cast<const float*>(param);
        break;
    case dnDirection:
        // Any nonzero parameter means reverse.
        self.direction_ = param ? -1.0 : 1.0;
        break;
    default:
        break;
    }
}

void TKsCdPlayer::WindowProc(const platform::Message& message)
{
    switch (message.msg) {
    case platform::WM_DEVICECHANGE: {
        const bool arrival = message.wParam == platform::DBT_DEVICEARRIVAL;
        const bool removal = message.wParam == platform::DBT_DEVICEREMOVECOMPLETE;
        // Only volume arrivals and complete removals are reported, and only when a handler is set.
        if ((!arrival && !removal) || platform::BroadcastDeviceType(message.lParam) != platform::DBT_DEVTYP_VOLUME ||
            !OnDiscChange)
            return;
        const std::uint32_t mask = platform::BroadcastUnitMask(message.lParam);
        std::string letter;
        // The lowest set bit among the first kMaxDrives bits gives the letter. Bit 0 gives A: and
        // bit 4 gives E:. A mask with no bit in that range gives an empty letter.
        for (int bit = 0; bit < kMaxDrives; ++bit)
            if (mask & (1u << bit)) {
                letter = {static_cast<char>('A' + bit), ':'};
                break;
            }
        OnDiscChange(*this, letter, arrival);
        return;
    }
    case platform::MM_MCINOTIFY:
        // Other codes, such as superseded or aborted, leave playing_ as it is and raise nothing.
        if (message.wParam == ICdAudio::Successful) {
            playing_ = false;
            if (OnPlayEnd)
                OnPlayEnd(*this);
        } else if (message.wParam == ICdAudio::Failure) {
            playing_ = false;
            if (OnPlayError)
                OnPlayError(*this);
        }
        return;
    // Posted by DcdInProc after CD+G packs were stored. WM_APP + 3 follows the engine's running
    // notice.
    case platform::WM_APP + 2:
        if (OnCdgRead)
            OnCdgRead(*this, CdgBuffer);
        return;
    case platform::WM_APP + 3:
        if (OnPlayStarted)
            OnPlayStarted(*this);
        return;
    default:
        return;
    }
}

} // namespace vantrel
