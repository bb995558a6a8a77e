/*
 * Plays a CD's analog audio on a drive through SCSI commands, with a watching thread that polls
 * the drive and serves requests. The setters store parameters for the next play. Start launches
 * ThreadMain, which runs Run: it locks the tray, sends routing and volumes, starts the range, then
 * loops reading the audio status, passing on CD+G sub-code and handling queued requests until the
 * play ends. Control calls first wait on idle_, which the thread sets once the play has had
 * firstWait_ to start, then post a request and wait for it to be completed. loop_ tells Stop that
 * the thread has reached its loop, and finished_ tells Start and Stop that it may be joined.
 */
#include "engine/AnalogCdPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>

#include "drive/KsCdCommands.h"
#include "drive/KsParagraphBoundaryBuffer.h"

namespace vantrel {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Run ends the play on any of these three statuses and reports an error only for kStatusError; a
// status of 0 counts as unreadable.
constexpr std::uint8_t kStatusCompleted = 0x13, kStatusError = 0x14, kStatusNone = 0x15;
// A drive whose status cannot be read for this long (a disc pulled out, a drive gone) has
// stopped playing as far as anyone can tell.
constexpr milliseconds kStatusGiveUp{2000};
// How long Stop waits for the thread to let go of the drive once it has stopped.
constexpr std::uint32_t kStopJoinMs = 5000;
constexpr std::uint8_t kFullVolume = 255;

std::uint8_t* Bytes(TKsParagraphBoundaryBuffer& buffer)
{
    return reinterpret_cast<std::uint8_t*>(buffer.Data());
}

} // namespace

TKsAnalogCdPlayer::TKsAnalogCdPlayer(TDriveSystem& system) : system_(system) {}

// silenced_ is set under the same mutex Notify takes, so no callback starts after this point and
// one in progress is waited for. If Stop times out, state_ and a posted stop end the loop so that
// the join can return.
TKsAnalogCdPlayer::~TKsAnalogCdPlayer()
{
    {
        std::scoped_lock lock(notifyMutex_);
        silenced_ = true;
    }
    if (!thread_.joinable())
        return;
    if (!Stop(true)) {
        // The thread does not answer in time: end its loop by hand.
        state_ = asIdle;
        requests_.Post(kRequestStop);
    }
    JoinThread();
}

// ---- configuration ----

bool TKsAnalogCdPlayer::SetNotify(TDcdNotify notify, void* context)
{
    return Configure([&] {
        notify_ = notify;
        context_ = context;
    });
}

bool TKsAnalogCdPlayer::SetCdg(bool enabled)
{
    return Configure([&] { cdg_ = enabled; });
}

bool TKsAnalogCdPlayer::SetFirstWait(std::uint32_t ms)
{
    return Configure([&] { firstWait_ = ms; });
}

bool TKsAnalogCdPlayer::SetInterval(std::uint32_t ms)
{
    return Configure([&] { interval_ = ms; });
}

bool TKsAnalogCdPlayer::SetCdgReadAtOnce(std::uint32_t sectors)
{
    return Configure([&] { cdgReadAtOnce_ = sectors; });
}

bool TKsAnalogCdPlayer::SetCdgDispAtOnce(std::uint32_t sectors)
{
    return Configure([&] { cdgDispAtOnce_ = sectors; });
}

bool TKsAnalogCdPlayer::SetModeCmdType(std::int32_t type)
{
    return Configure([&] {
        // A negative type turns the mode commands off: SendRouting, SendVolumes and RestoreOutput
        // then do nothing, and a stereo request only stores the mode.
        modeCmdType_ = type;
        modeCmds_ = type >= 0;
    });
}

bool TKsAnalogCdPlayer::SetDrive(int drive, Transport transport, std::int64_t start, std::int64_t end)
{
    // An unknown drive returns false before any setting is touched; any transport other than Aspi
    // selects Spti.
    const TKsCdRom* rom = system_.Roms().GetDrive(drive);
    if (!rom)
        return false;
    IScsiTransport* path =
        transport == Transport::Aspi ? &system_.AspiTransport() : static_cast<IScsiTransport*>(&system_.Spti());
    return Configure([&] {
        drive_ = *rom;
        transport_ = path;
        transportKind_ = transport;
        start_ = start;
        end_ = end;
    });
}

// ---- always accepted ----

bool TKsAnalogCdPlayer::SetSwap(bool swap)
{
    swap_ = swap;
    // Resends the current mode so that a play in progress gets the new swap; the result is
    // SetStereo's.
    return SetStereo(stereo_);
}

bool TKsAnalogCdPlayer::SetVolumes(std::uint8_t left, std::uint8_t right)
{
    left_ = left;
    right_ = right;
    // The thread takes the flag with exchange on its next turn, so several quick changes lead to
    // one send of the latest pair.
    volumeChanged_ = true;
    return true;
}

bool TKsAnalogCdPlayer::SetStereo(StereoModes mode)
{
    if (mode > smSide)
        return false;
    if (mode == smSide)
        mode = smStereo; // the drive cannot subtract the channels
    if (!WaitIdle())
        return false;
    const State state = state_;
    if (state == asPlaying || state == asPaused) {
        // A request is accepted only when the thread handled it; with no worker the mode is stored
        // for the next play.
        const Sent sent = Request(kRequestStereo, mode);
        if (sent != Sent::NoWorker)
            return sent == Sent::Handled;
    }
    stereo_ = mode;
    return true;
}

// ---- control ----

bool TKsAnalogCdPlayer::Start()
{
    if (!transport_ || state_ != asIdle)
        return false;
    // A previous thread must have finished and is joined first; the events are reset before the
    // new thread starts so that waiters cannot see the old play's signals.
    if (thread_.joinable()) {
        if (!finished_.IsSet())
            return false;
        JoinThread();
    }
    idle_.ResetEvent();
    loop_.ResetEvent();
    finished_.ResetEvent();
    failed_ = false;
    requests_.Open();
    try {
        thread_ = std::thread(&TKsAnalogCdPlayer::ThreadMain, this);
    } catch (const std::system_error&) {
        // Setting finished_ and idle_ lets Stop and WaitIdle return at once after a failed launch.
        requests_.Close();
        finished_.Set();
        idle_.Set();
        return false;
    }
    return true;
}

bool TKsAnalogCdPlayer::Stop(bool sendStop)
{
    if (!thread_.joinable())
        return true;
    if (finished_.IsSet()) {
        JoinThread();
        return true;
    }
    if (!WaitIdle())
        return false;
    // The thread must be inside its loop, where it serves requests.
    if (!loop_.WaitFor(milliseconds(firstWait_ + 500)) && requests_.Serving())
        return false;
    // An argument of 1 makes the thread stop the drive and restore its output; 0 only ends the
    // watching loop.
    if (Request(kRequestStop, sendStop ? 1 : 0) == Sent::TimedOut)
        return false;
    return WaitThread(kStopJoinMs);
}

bool TKsAnalogCdPlayer::Pause()
{
    if (!WaitIdle())
        return false;
    // Not playing counts as success; only a timed-out request fails, so NoWorker passes too.
    return state_ != asPlaying || Request(kRequestPause, 0) != Sent::TimedOut;
}

bool TKsAnalogCdPlayer::Resume()
{
    if (!WaitIdle())
        return false;
    return state_ != asPaused || Request(kRequestResume, 0) != Sent::TimedOut;
}

bool TKsAnalogCdPlayer::Seek(std::int64_t frames)
{
    if (!WaitIdle())
        return false;
    const State state = state_;
    // Only a handled request counts; a seek while idle returns false.
    return (state == asPlaying || state == asPaused) &&
           Request(kRequestSeek, static_cast<std::intptr_t>(frames)) == Sent::Handled;
}

bool TKsAnalogCdPlayer::WaitIdle()
{
    // Widened to 64 bits so the sum cannot wrap: firstWait_ 1000 gives 1500 ms, enough for Run's
    // Sleep(firstWait_) before it sets idle_.
    return idle_.WaitFor(milliseconds(std::int64_t{firstWait_} + 500));
}

bool TKsAnalogCdPlayer::WaitThread(std::uint32_t ms)
{
    if (!thread_.joinable())
        return true;
    if (!finished_.WaitFor(milliseconds(ms)))
        return false;
    JoinThread();
    return true;
}

TKsAnalogCdPlayer::Sent TKsAnalogCdPlayer::Request(std::uint32_t msg, std::intptr_t argument)
{
    // The thread serves requests after a Sleep(interval_) per turn, so with firstWait_ 500 and
    // interval_ 200 a sender waits up to 800 ms.
    return requests_.Send(msg, argument, milliseconds(std::int64_t{firstWait_} + interval_ + 100));
}

void TKsAnalogCdPlayer::Notify(int code, std::intptr_t param)
{
    std::scoped_lock lock(notifyMutex_);
    if (notify_ && !silenced_)
        notify_(code, param, context_);
}

void TKsAnalogCdPlayer::JoinThread()
{
    if (thread_.joinable())
        thread_.join();
    requests_.Forget();
}

// ---------------------------------------------------------------------------------
// The watching thread

void TKsAnalogCdPlayer::ThreadMain()
{
    Run();
    // finished_ comes last, so whoever sees it may join without the thread still touching idle_ or
    // the queue.
    idle_.Set(); // whatever way the play ended, nobody waits for its start any more
    requests_.Close(); // frees those who wait for requests that will never be served
    finished_.Set();
}

void TKsAnalogCdPlayer::Sleep(std::uint32_t ms) const
{
    std::this_thread::sleep_for(milliseconds(ms));
}

bool TKsAnalogCdPlayer::PlayFrom(std::int64_t frame)
{
    return PlayRange(*transport_, drive_, FramesToCdAddress(frame), FramesToCdAddress(end_));
}

void TKsAnalogCdPlayer::SendRouting(StereoModes mode)
{
    if (modeCmds_)
        SetChannels(*transport_, drive_, mode, swap_, modeCmdType_);
}

void TKsAnalogCdPlayer::SendVolumes()
{
    if (modeCmds_)
        SetPortVolumes(*transport_, drive_, left_, right_, modeCmdType_);
}

void TKsAnalogCdPlayer::RestoreOutput()
{
    if (!modeCmds_)
        return;
    // After play the drive is left unswapped, in plain stereo, at full volume on both ports.
    SetChannels(*transport_, drive_, smStereo, false, modeCmdType_);
    SetPortVolumes(*transport_, drive_, kFullVolume, kFullVolume, modeCmdType_);
}

void TKsAnalogCdPlayer::Run()
{
    // CD+G needs a read of at least one sector and a hand-over of at least one read.
    const bool cdg = cdg_ && cdgReadAtOnce_ != 0 && cdgDispAtOnce_ >= cdgReadAtOnce_;
    TKsParagraphBoundaryBuffer read, collection;
    if (cdg) {
        // After a hand-over at most cdgDispAtOnce_ sectors minus a byte remain, plus one read:
        // read 4 and display 8 need (8 + 4) sectors of room.
        read = TKsParagraphBoundaryBuffer(std::size_t{cdgReadAtOnce_} * kSubChannelBytes);
        collection = TKsParagraphBoundaryBuffer((std::size_t{cdgDispAtOnce_} + cdgReadAtOnce_) * kSubChannelBytes);
        if (read.Empty() || collection.Empty()) {
            // A failed allocation ends the play before the drive is touched; idle_ releases the
            // waiting callers.
            idle_.Set();
            Notify(dnError, 0);
            return;
        }
    }
    std::size_t collected = 0;

    const bool perLun = transportKind_ == Transport::Aspi;
    LockTray(*transport_, drive_, true, perLun);
    SendRouting(stereo_);
    SendVolumes();
    // Cleared because the volumes were just sent; a change made before this point is covered by
    // that send.
    volumeChanged_ = false;

    if (!PlayFrom(start_)) {
        LockTray(*transport_, drive_, false, perLun);
        RestoreOutput();
        idle_.Set();
        Notify(dnEnd, 0);
        return;
    }
    // state_ becomes asPlaying before the Sleep, but idle_ only after it, so control calls wait
    // until the drive has had firstWait_ to start.
    Notify(dnPosition, 0);
    Notify(dnRunning, 0);
    state_ = asPlaying;
    seekPending_ = false;
    Sleep(firstWait_);
    idle_.Set();

    bool unread = false;  // the status could not be read since unreadSince
    Clock::time_point unreadSince{};
    bool driveError = false; // the drive stopped at a sector it could not play
    while (state_ != asIdle) {
        loop_.Set();
        // Set when a resume played from a pending seek position; the next turn waits one extra
        // interval before reading the status.
        if (seekPending_) {
            Sleep(interval_);
            seekPending_ = false;
        }
        if (volumeChanged_.exchange(false))
            SendVolumes();
        const std::uint8_t status = AudioStatus(*transport_, drive_);
        if (status == kStatusCompleted || status == kStatusError || status == kStatusNone) {
            driveError = status == kStatusError;
            break;
        }
        // Only an unbroken run of unreadable statuses ends the play: with interval_ 200 ms, about
        // ten turns.
        if (status != 0) {
            unread = false;
        } else if (!unread) {
            unread = true;
            unreadSince = Clock::now();
        } else if (Clock::now() - unreadSince >= kStatusGiveUp) {
            break;
        }
        Sleep(interval_);
        if (cdg)
            ReadCdg(read, collection, collected);
        // While playing, one waiting request at most is handled per turn; while paused, the thread
        // blocks on Get until a request moves state_ out of asPaused.
        if (const auto message = requests_.Queue().Peek(true))
            Handle(*message);
        while (state_ == asPaused)
            Handle(requests_.Queue().Get());
    }

    LockTray(*transport_, drive_, false, perLun);
    // A stop request has already set asIdle and sent dnPosition, so only a play the drive ended, a
    // lost status or a failed pause, resume or seek restores the output and notifies here.
    if (state_ != asIdle || failed_) {
        RestoreOutput();
        state_ = asIdle;
        // A play the drive broke off is an error, not the end of the track.
        Notify(driveError ? dnError : dnEnd, 0);
    }
}

void TKsAnalogCdPlayer::ReadCdg(TKsParagraphBoundaryBuffer& read, TKsParagraphBoundaryBuffer& collection,
                                std::size_t& collected)
{
    // A failed read only skips graphics; the play goes on.
    const std::size_t got =
        ReadSubCode(*transport_, drive_, cdgReadAtOnce_, read) ? std::size_t{cdgReadAtOnce_} * kSubChannelBytes : 0;
    const std::uint8_t* in = Bytes(read);
    std::uint8_t* packs = Bytes(collection);
    // Each byte carries one bit each of P and Q above the six-bit R-W symbol.
    for (std::size_t i = 0; i < got; ++i)
        packs[collected + i] = static_cast<std::uint8_t>(in[i] & 0x3F);
    collected += got;
    const std::size_t handOver = std::size_t{cdgDispAtOnce_} * kSubChannelBytes;
    while (collected >= handOver) {
        Notify(dnCdgCount, static_cast<std::intptr_t>(std::size_t{cdgDispAtOnce_} * 4));
        // The pointer refers to the collection buffer, whose contents the memmove below
        // overwrites, so it is valid only during the callback.
        Notify(dnCdgPacks, reinterpret_cast<std::intptr_t>(packs));
        std::memmove(packs, packs + handOver, collected - handOver);
        collected -= handOver;
    }
}

void TKsAnalogCdPlayer::Handle(const platform::Message& message)
{
    // Requests arriving while idle are ignored but still completed below, so their senders are
    // released.
    if (state_ != asIdle) {
        switch (message.msg) {
        case kRequestStop:
            if (message.lParam != 0) {
                ::vantrel::Stop(*transport_, drive_);
                RestoreOutput();
            }
            state_ = asIdle;
            Notify(dnPosition, 0);
            break;
        case kRequestPause: {
            const bool paused = ::vantrel::Pause(*transport_, drive_);
            seekPending_ = false;
            state_ = paused ? asPaused : asIdle;
            failed_ = !paused;
            break;
        }
        case kRequestResume: {
            // A seek made while paused is carried out here by playing from its position instead of
            // a plain resume.
            const bool resumed = seekPending_ ? PlayFrom(pendingPosition_) : ::vantrel::Resume(*transport_, drive_);
            state_ = resumed ? asPlaying : asIdle;
            failed_ = !resumed;
            if (resumed)
                Sleep(interval_);
            break;
        }
        case kRequestSeek: {
            // Inside the range, so that the drive still plays to the end and reports it.
            const std::int64_t target =
                std::clamp<std::int64_t>(start_ + message.lParam, start_, std::max(start_, end_ - 1));
            const std::intptr_t frames = static_cast<std::intptr_t>(target - start_);
            if (state_ == asPaused) {
                seekPending_ = true;
                pendingPosition_ = target;
                Notify(dnPosition, frames);
            } else if (PlayFrom(target)) {
                Notify(dnPosition, frames);
                Sleep(interval_);
            } else {
                state_ = asIdle;
                failed_ = true;
            }
            break;
        }
        case kRequestStereo: {
            const auto mode = static_cast<StereoModes>(message.lParam);
            // The mode is stored only when it was sent successfully or mode commands are off.
            if (!modeCmds_ || SetChannels(*transport_, drive_, mode, swap_, modeCmdType_))
                stereo_ = mode;
            break;
        }
        default:
            break;
        }
    }
    platform::ThreadMessageQueue::Complete(message);
}

} // namespace vantrel
