/*
 * Plays a range of CD audio from a reading thread. The thread reads blocks of sectors that overlap
 * the previous block, lets the synchronizer find where the new audio joins the old, and writes the
 * samples through the output's signal stages; it can also pass on CD+G packs. The owner changes
 * settings only while no play runs, then Start opens the output and launches the thread. Pause,
 * seek, stereo, speed and direction requests travel through a queue whose gate stays closed until
 * the drive has spun up. Shared state is guarded separately: speed by speedMutex_, errors by
 * errorMutex_, normalizer parameters by stageMutex_.
 */
#include "digital/DigitalCdPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>

#include "cdg/ExtractQ.h"
#include "digital/Synchronizer.h"
#include "drive/CdAddress.h"
#include "drive/KsCdCommands.h"
#include "output/AsioOut.h"
#include "output/DirectSoundOut.h"
#include "output/WaveOut.h"
#include "drive/KsParagraphBoundaryBuffer.h"
#include "dsp/WaveDataType.h"
#include "platform/Thread.h"

namespace vantrel {

namespace {

using std::chrono::milliseconds;

// Positions such as start_, end_ and position_ are counted in samples; a frame number is a
// position divided by kSamples, and a frame's audio takes kSamples * kSampleBytes bytes.
constexpr std::int64_t kSamples = kFrameSamples; // samples (4-byte stereo pairs) of a frame
constexpr std::size_t kSampleBytes = 4;
// Used as the highest frame when the configured one is not above the lowest, so reading then stops
// at no upper limit.
constexpr std::int64_t kNoUpperLimit = 4294967295;
// The shortest time Request waits for the command gate to open. Start adds kStartWaitMs to the
// spin-up time when it waits for the thread.
constexpr std::uint32_t kGateWaitMinMs = 30000;
constexpr std::uint32_t kStartWaitMs = 30000;
constexpr int kNoMatchRereads = 4; // reads of a block whose reference was not found, before giving up

// Rounds toward minus infinity, unlike /, so a negative sample position (an offset before the
// disc's start) maps to the frame that holds it. FloorDiv(-1, 4) = -1 and FloorDiv(-5, 4) = -2,
// where -5 / 4 gives -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// What a sector's Q says, when it is a position frame (ADR 1).
struct TQPosition {
    bool valid = false;
    std::uint8_t index = 0;
    std::int64_t frame = 0; // absolute
};

} // namespace

// ---------------------------------------------------------------------------------
// The reading thread's work for one play: everything here belongs to that thread.

class TDigitalCdPlayer::Reader {
public:
    explicit Reader(TDigitalCdPlayer& player) : p_(player) {}

    // Finish runs in every case, even when Prepare refused or an exception escaped. That way the
    // drive settings are put back, the output is closed and the owner gets an end or error notice.
    void Run()
    {
        try {
            if (Prepare())
                Loop();
        } catch (...) {
            // Whatever went wrong, the play must end and the owner must hear of it, or it
            // would wait for an end that never comes.
            Fail(Failure::Exception);
        }
        Finish();
    }

private:
    enum class Failure { None, Allocation, Read, Write, Exception };

    bool Prepare();
    void SpinUp();
    void HeadSync();
    void Loop();
    void Finish();
    void Handle(const platform::Message& message);
    bool Read(std::int64_t frame, std::int64_t count)
    {
        // Reads count sectors starting at frame into a_, using the method and subcode mode Prepare
        // settled on. count must fit the buffer Prepare sized.
        return ReadSectors(*p_.transport_, p_.drive_, method_, subCode_, frame, static_cast<std::uint32_t>(count),
                           a_);
    }
    // Reads a frames from M (with the frames beyond the range the last block takes), mutes,
    // reverses and compacts them; length becomes the block's samples, block its audio.
    bool Fetch(std::int64_t M, std::int64_t a, bool reverse, std::int64_t& length, std::uint8_t*& block);
    TQPosition QOf(const std::uint8_t* sector) const;
    void MuteGap(std::uint8_t* block, std::int64_t frames);
    void Reverse(const std::uint8_t* from, std::uint8_t* to, std::int64_t frames) const;
    void Compact(std::uint8_t* block, std::int64_t frames);
    std::int64_t RepeatedSectors(std::int64_t first, std::int64_t count);
    void HandOverPacks(std::int64_t frames, std::int64_t overlapFrames);
    // Whole frames played since start_, as the position notices report them.
    std::int64_t FramesFromStart() const { return (position_ - start_) / kSamples; }
    // Hands count samples that begin `at` samples into the play to the output. Where a
    // joined track with the other pre-emphasis begins, the de-emphasis switches at that
    // sample and starts afresh, as at the start of a play.
    bool WriteSamples(const std::uint8_t* data, std::int64_t count, std::int64_t at);
    // After a refused pause, restart or reset: true, with the play failed, when the output
    // has stopped for good (a device that does not answer).
    bool OutputFailed()
    {
        if (p_.output_.GetLastError().empty())
            return false;
        Fail(Failure::Write);
        return true;
    }
    void Fail(Failure failure)
    {
        // failure_ decides between dnEnd and dnError in Finish. The text is written under
        // errorMutex_ because the owner reads it from its own thread. outputFailed_ lets
        // GetOutputFailure tell an output failure from a read or memory failure.
        failure_ = failure;
        std::scoped_lock lock(p_.errorMutex_);
        p_.outputFailed_ = failure == Failure::Write;
        if (failure == Failure::Write)
            p_.errorText_ = p_.output_.GetLastError();
        else if (failure == Failure::Read)
            p_.errorText_ = "the drive could not read the disc";
        else if (failure == Failure::Allocation)
            p_.errorText_ = "out of memory";
        else if (failure == Failure::Exception)
            p_.errorText_ = "the play stopped on an unexpected failure";
    }
    std::uint8_t* Bytes(TKsParagraphBoundaryBuffer& buffer) { return reinterpret_cast<std::uint8_t*>(buffer.Data()); }

    TDigitalCdPlayer& p_;
    Failure failure_ = Failure::None;

    // The corrected settings of this play.
    RipMethods method_ = RipMMC;
    SubCodeModes subCode_ = SubCodeNo;
    std::int64_t sectorSize_ = kAudioSector;
    bool headSync_ = false, muteGap_ = false, cdg_ = false, binaryQ_ = false;
    std::int64_t readAtOnce_ = 25, overlaps_ = 5, compares_ = 1;
    std::int64_t start_ = 0, end_ = 0, lowest_ = 0, highest_ = 0;
    std::int64_t first_ = 0, last_ = 0; // frames F and G: the range's first frame and one past its last

    // a_ receives every read, b_ takes reversed blocks and silence, and c_ collects the subchannel
    // data that Compact strips from each sector.
    TKsParagraphBoundaryBuffer a_, b_, c_;
    TSynchronizer synchronizer_;

    std::int64_t position_ = 0;
    // One past the last sector whose packs went to the owner in forward play; -1 for none.
    std::int64_t packEnd_ = -1;
    // firstBlock_ means the next block has no earlier audio to overlap with. mute_ carries the
    // gap-muting decision across sectors, and across blocks, when a sector's Q is not a position
    // frame.
    bool firstBlock_ = true, mute_ = false;
    // Raised by Handle or by speed ticks, and acted on only after the block in flight has been
    // written.
    bool seekRequested_ = false, resyncRequested_ = false;
    bool speedChanged_ = false, directionChanged_ = false;
    bool densitySet_ = false, trayLocked_ = false;
    // The drive's read speed before this play, put back by Finish; 0 leaves the speed alone.
    std::uint32_t rememberedSpeed_ = 0;
};

bool TDigitalCdPlayer::Reader::Prepare()
{
    platform::SetCurrentThreadPriority(p_.priority_); // best effort

    // ChooseReadFunction may replace the requested method or subcode mode. Everything after this
    // uses what it returned, including the sector size the buffers are cut to.
    const TReadFunction f = ChooseReadFunction(p_.ripMethod_, p_.subCodeMode_);
    method_ = f.method;
    subCode_ = f.subCode;
    sectorSize_ = f.sectorSize;
    // Q is read as binary only when formatted Q comes through the MMC methods on a drive that
    // FormatsQInBinary reports; otherwise the Q bytes are BCD.
    binaryQ_ = subCode_ == SubCodeQ && (method_ == RipMMC || method_ == RipMMCMSF) && FormatsQInBinary(p_.drive_);

    headSync_ = p_.syncHeadPos_;
    muteGap_ = p_.muteGap_;
    cdg_ = p_.cdgEnabled_;
    readAtOnce_ = p_.readAtOnce_;
    overlaps_ = p_.overlaps_;
    compares_ = p_.compares_;
    // These corrections make the options fit each other. Head sync reads overlaps_ frames before
    // the start, so it needs overlaps. Head sync and gap muting both read Q, so they need subcode.
    // CD+G needs R-W or raw subcode, and head sync works only forwards.
    if (overlaps_ == 0)
        headSync_ = false;
    if (subCode_ == SubCodeNo)
        headSync_ = muteGap_ = false;
    if (subCode_ != SubCodeRW && subCode_ != SubCodeRAW)
        cdg_ = false;
    if (p_.reverse_)
        headSync_ = false;
    // A read-at-once of 0 would read nothing, so it becomes 5. Overlaps then stay below
    // read-at-once and compares at most overlaps: R=5, V=7, C=9 becomes V=4, C=4.
    if (readAtOnce_ == 0)
        readAtOnce_ = 5;
    if (overlaps_ >= readAtOnce_)
        overlaps_ = readAtOnce_ - 1;
    if (compares_ > overlaps_)
        compares_ = overlaps_;
    // AC-3 pass-through plays only forwards.
    if (p_.ac3PassThrough_)
        p_.reverse_ = false;

    // Room for a block read again with more overlap, and the frames the last block may
    // read beyond the range.
    const auto frames = static_cast<std::size_t>(readAtOnce_ + 2 * overlaps_);
    // With R=25 and V=5 each buffer holds 35 sectors: an ambiguous re-read takes R + V, and the
    // last block takes up to V more beyond the range.
    a_ = TKsParagraphBoundaryBuffer(static_cast<std::size_t>(sectorSize_) * frames);
    b_ = TKsParagraphBoundaryBuffer(static_cast<std::size_t>(sectorSize_) * frames);
    c_ = TKsParagraphBoundaryBuffer(kSubChannelBytes * frames);
    // An empty buffer means the allocation failed. The play then ends before the gate or started_
    // is touched; Finish sets started_ so Start stops waiting.
    if (a_.Empty() || b_.Empty() || c_.Empty()) {
        Fail(Failure::Allocation);
        return false;
    }

    // Without a reference it just cuts at the overlap. It keeps as much delivered audio as a
    // block read again with all but one frame of overlap compares.
    synchronizer_.Setup(static_cast<int>(compares_), static_cast<int>(readAtOnce_ - 1));
    TCdgPipelineSetup cdg;
    cdg.raw = subCode_ == SubCodeRAW;
    cdg.correct = p_.rsEnabled_;
    // CD+G sync compares as many sectors as the audio does, or none when it is off.
    cdg.syncSectors = p_.cdgSync_ ? static_cast<std::uint32_t>(compares_) : 0;
    cdg.syncStep = p_.cdgSyncOffset_;
    p_.cdgPipeline_.Setup(cdg); // without its tail it hands over runs cut at their overlap

    start_ = p_.start_;
    end_ = p_.end_;
    // Head sync derives the true position from Q, so the configured read offset is added only
    // without it.
    if (!headSync_) {
        start_ += p_.offset_;
        end_ += p_.offset_;
    }
    // A negative lowest frame is raised to 0. A highest frame not above the lowest means no upper
    // limit.
    lowest_ = std::max<std::int64_t>(p_.lowestFrame_, 0);
    highest_ = p_.highestFrame_ > lowest_ ? p_.highestFrame_ : kNoUpperLimit;

    const int cmdType = p_.modeCmdType_;
    // Only the Toshiba method with mode commands enabled changes the density.
    if (method_ == RipToshiba && p_.modeCmdsEnabled_) {
        SetDensity(*p_.transport_, p_.drive_, 0x82, static_cast<std::uint32_t>(sectorSize_), cmdType);
        densitySet_ = true; // put back at the end whether or not the drive took it
    }
    LockTray(*p_.transport_, p_.drive_, true, p_.transportKind_ == Transport::Aspi);
    trayLocked_ = true;
    // The current speed is read only when mode commands are allowed, and it is remembered only if
    // the new speed was set. Finish therefore restores only a speed it actually knows.
    if (p_.readSpeedEnabled_) {
        const std::uint32_t current =
            p_.modeCmdsEnabled_ ? GetCurrentReadSpeed(*p_.transport_, p_.drive_, cmdType) : 0;
        rememberedSpeed_ = ::vantrel::SetReadSpeed(*p_.transport_, p_.drive_, p_.readSpeed_) ? current : 0;
    }
    // The stages restart for each play. Speed and normalizer are touched under their locks because
    // the owner may change them from its own thread.
    p_.deEmphasizer_.Reset();
    {
        std::scoped_lock lock(p_.speedMutex_);
        p_.speed_.Reset();
        p_.speedExChanged_ = false;
        p_.RefreshSpeedRatio();
    }
    {
        std::scoped_lock lock(p_.stageMutex_);
        // normBlockMs_ fixes the normalizer's block size for this play. While it is nonzero,
        // SetNormalizer applies new parameters with that block size.
        p_.normBlockMs_ = p_.normParams_.blockSizeMilli;
        p_.ApplyNormalizer(p_.normParams_, p_.normBlockMs_);
    }

    // Requests wait from here until the drive has spun up; the gate closes before the
    // starter hears that the thread runs, so that no request slips past it.
    p_.commandGate_.ResetEvent();
    p_.state_ = dsStarting;
    p_.launched_ = true;
    p_.started_.Set();
    SpinUp();
    p_.commandGate_.Set();
    // Head sync happens after the gate opens; it only moves start_ and end_, which the frame range
    // below is taken from.
    if (headSync_)
        HeadSync();
    headSync_ = false;

    // first_ and last_ span every frame holding a sample of start_..end_. If a frame held 4
    // samples, start 6 and end 13 would give first_ = 1 and last_ = 4, one past frame 3.
    first_ = FloorDiv(start_, kSamples);
    last_ = FloorDiv(end_ + kSamples - 1, kSamples);
    // Reverse play starts at the end and walks toward start_.
    position_ = p_.reverse_ ? end_ : start_;
    seekRequested_ = resyncRequested_ = speedChanged_ = directionChanged_ = false;
    p_.state_ = dsPlaying;
    firstBlock_ = true;
    mute_ = false;

    const float ratio = p_.GetSpeedRatio();
    // The notice carries a pointer to a local float, so it is valid only during the callback.
    p_.Notify(dnSpeedRatio, reinterpret_cast<std::intptr_t>(&ratio));
    p_.Notify(dnDirection, p_.reverse_ ? 1 : 0);
    // Position notices count frames from start_, so reverse play starts at the range's full
    // length.
    p_.Notify(dnPosition, p_.reverse_ ? (end_ - start_) / kSamples : 0);
    p_.cdgPipeline_.Restart();
    p_.Notify(dnCdgClear, 0);
    p_.Notify(dnRunning, 0);
    return true;
}

void TDigitalCdPlayer::Reader::SpinUp()
{
    // Reads one sector at the start again and again until spinUpTime_ seconds have passed or a
    // read fails. Without a spin-up time, a single read wakes the drive.
    const std::int64_t frame = std::max(FloorDiv(start_, kSamples), lowest_);
    if (p_.spinUpTime_ <= 0) {
        Read(frame, 1); // wakes the drive; what it reads does not matter
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(p_.spinUpTime_);
    while (std::chrono::steady_clock::now() < until && Read(frame, 1)) {
    }
}

// Takes the sector's Q from the bytes after its audio: formatted Q is copied (BCD unless
// binaryQ_), and R-W or raw subcode goes through ExtractQ. Only ADR 1 is a position. Its index
// byte and absolute minute, second and frame give the frame, e.g. 02:03:04 gives 2 *
// kFramesPerMinute + 3 * kFramesPerSecond + 4.
TQPosition TDigitalCdPlayer::Reader::QOf(const std::uint8_t* sector) const
{
    std::uint8_t q[16];
    bool bcd = true;
    if (subCode_ == SubCodeQ) {
        std::memcpy(q, sector + kAudioSector, kFormattedQ);
        bcd = !binaryQ_;
    } else if (subCode_ == SubCodeRW || subCode_ == SubCodeRAW) {
        ExtractQ(sector + kAudioSector, q);
    } else {
        return {};
    }
    if ((q[0] & 0x0F) != 1)
        return {};
    const auto value = [bcd](std::uint8_t byte) -> std::int64_t { return bcd ? BcdToBin(byte) : byte; };
    return {true, static_cast<std::uint8_t>(value(q[2])),
            value(q[7]) * kFramesPerMinute + value(q[8]) * kFramesPerSecond + value(q[9])};
}

void TDigitalCdPlayer::Reader::HeadSync()
{
    // Reads overlaps_ frames ending at the start's frame and compares the address asked for with
    // what the first sector's Q says. If 1000 was asked for and Q says 998, the drive lands two
    // frames early, so start_ and end_ move two frames later. A failed read, a Q that is not a
    // position, or a frame of 0 leaves them unchanged.
    const std::int64_t requested = std::max(FloorDiv(start_, kSamples) - overlaps_, lowest_);
    if (!Read(requested, overlaps_))
        return;
    const TQPosition q = QOf(Bytes(a_));
    if (!q.valid || q.frame == 0)
        return;
    const std::int64_t shift = (requested - q.frame) * kSamples;
    start_ += shift;
    end_ += shift;
}

bool TDigitalCdPlayer::Reader::WriteSamples(const std::uint8_t* data, std::int64_t count, std::int64_t at)
{
    const auto& switches = p_.deEmphasisFrom_;
    while (count > 0) {
        // The setting that holds at `at`, and the sample where the next one begins.
        auto next = std::upper_bound(switches.begin(), switches.end(), at,
                                     [](std::int64_t x, const auto& s) { return x < s.first; });
        // next is the first switch after at, so prev(next) holds at, and take stops at the next
        // switch. With switches (0, on) and (300, off), at 250 with count 100 writes 50 samples
        // with de-emphasis on, switches it off, then writes the other 50.
        const std::int64_t take = next == switches.end() ? count : std::min(count, next->first - at);
        if (next != switches.begin() && std::prev(next)->second != p_.deEmphasizer_.GetEnabled()) {
            p_.deEmphasizer_.SetEnabled(std::prev(next)->second);
            p_.deEmphasizer_.Reset();
        }
        if (!p_.output_.Write(data, static_cast<std::size_t>(take)))
            return false;
        // data advances in bytes, while count and at advance in samples.
        data += take * kSampleBytes;
        count -= take;
        at += take;
    }
    return true;
}

void TDigitalCdPlayer::Reader::MuteGap(std::uint8_t* block, std::int64_t frames)
{
    // Silences the audio of every sector whose last position Q had index 0. A sector without a
    // position Q keeps the previous decision, which mute_ carries even into the next block.
    // Subchannel bytes are left as they are.
    for (std::int64_t j = 0; j < frames; ++j) {
        std::uint8_t* sector = block + j * sectorSize_;
        if (const TQPosition q = QOf(sector); q.valid)
            mute_ = q.index == 0;
        if (mute_)
            std::memset(sector, 0, kAudioSector);
    }
}

void TDigitalCdPlayer::Reader::Reverse(const std::uint8_t* from, std::uint8_t* to, std::int64_t frames) const
{
    // Writes the block into to with both the sector order and the sample order inside each sector
    // reversed, so the whole block plays backwards. Each sector's subchannel bytes follow it
    // unreversed, which keeps QOf and Compact working on the result.
    const auto size = static_cast<std::size_t>(sectorSize_);
    for (std::int64_t j = 0; j < frames; ++j) {
        const std::uint8_t* source = from + static_cast<std::size_t>(j) * size;
        std::uint8_t* target = to + static_cast<std::size_t>(frames - 1 - j) * size;
        for (std::int64_t s = 0; s < kSamples; ++s)
            std::memcpy(target + s * kSampleBytes, source + (kSamples - 1 - s) * kSampleBytes, kSampleBytes);
        std::memcpy(target + kAudioSector, source + kAudioSector, size - kAudioSector);
    }
}

void TDigitalCdPlayer::Reader::Compact(std::uint8_t* block, std::int64_t frames)
{
    // Plain audio sectors are already packed tightly.
    if (sectorSize_ == kAudioSector)
        return;
    std::uint8_t* sub = Bytes(c_);
    // This works in place because ascending order moves sector j to j * kAudioSector, never past
    // its own start or into a later sector. Its subchannel is copied to c_ before the move; only
    // sectors of kAudioSubSector size feed c_.
    for (std::int64_t j = 0; j < frames; ++j) {
        std::uint8_t* sector = block + j * sectorSize_;
        if (sectorSize_ == kAudioSubSector)
            std::memcpy(sub + j * kSubChannelBytes, sector + kAudioSector, kSubChannelBytes);
        std::memmove(block + j * kAudioSector, sector, kAudioSector);
    }
}

// The sectors at the start of a forward block whose packs the previous block handed over.
// Mostly the overlap; but a block that starts one sector early, because the audio before it
// came out of the synchronizer a few samples short of a sector boundary, repeats one sector
// more, and counting only the overlap would hand that sector's packs over twice and put
// every later pack a sector behind its audio.
std::int64_t TDigitalCdPlayer::Reader::RepeatedSectors(std::int64_t first, std::int64_t count)
{
    // Normally the overlap. The previous block 995..1019 leaves packEnd_ = 1020, so a block
    // starting at 1015 repeats 5 sectors, and one starting at 1014 repeats 6. The first block
    // repeats none.
    const std::int64_t repeated = firstBlock_ || packEnd_ < 0 ? 0 : std::clamp<std::int64_t>(packEnd_ - first, 0, count);
    packEnd_ = first + count;
    return repeated;
}

void TDigitalCdPlayer::Reader::HandOverPacks(std::int64_t frames, std::int64_t overlapFrames)
{
    // c_ holds frames sectors of subchannel, of which the first overlapFrames were handed over
    // before. Count and pack pointer go out as two notices in that order.
    const TCdgRunPacks run = p_.cdgPipeline_.Process(Bytes(c_), static_cast<std::uint32_t>(frames),
                                                     static_cast<std::uint32_t>(overlapFrames));
    p_.Notify(dnCdgCount, static_cast<std::intptr_t>(run.count));
    p_.Notify(dnCdgPacks, reinterpret_cast<std::intptr_t>(run.packs));
}

bool TDigitalCdPlayer::Reader::Fetch(std::int64_t M, std::int64_t a, bool reverse, std::int64_t& length,
                                     std::uint8_t*& block)
{
    // The configured pause before every block is read.
    if (p_.waitTime_ > 0)
        std::this_thread::sleep_for(milliseconds(p_.waitTime_));
    // The last block of the range (the first one backwards) takes up to `overlaps` frames
    // beyond it where the limits allow: the audio delivered so far carries the first read's
    // offset, and only a block that reaches past the range's edge can continue it to the
    // end. A drive that cannot read them (the lead-out) gets the block without them.
    const std::int64_t V = overlaps_;
    std::int64_t extra = 0;
    // For example, with last_ = 1000, highest_ = 1003 and V = 5, the last forward block reads 3
    // extra frames.
    if (a > 0 && !reverse && M + a == last_)
        extra = std::clamp<std::int64_t>(highest_ - last_, 0, V);
    else if (a > 0 && reverse && M == first_)
        extra = std::clamp<std::int64_t>(M - lowest_, 0, V);
    // A read that fails with the extra frames is tried again without them.
    if (extra > 0 && !Read(reverse ? M - extra : M, a + extra))
        extra = 0;
    // When a is 0 nothing is read, and the block is empty.
    if (a > 0 && extra == 0 && !Read(M, a))
        return false;
    const std::int64_t frames = a + extra;
    length = frames * kSamples;
    block = Bytes(a_);
    if (muteGap_)
        MuteGap(block, frames);
    // Reversed blocks go to b_, so block ends up in b_ while a_ keeps the raw read.
    if (reverse) {
        Reverse(block, Bytes(b_), frames);
        block = Bytes(b_);
    }
    Compact(block, frames);
    return true;
}

void TDigitalCdPlayer::Reader::Loop()
{
    // Each pass works out one block: the frame i holding position_, the samples n into it, the
    // first frame read M, the frames L before i read again as overlap, and the count a. Outside
    // lowest_..highest_, silence is played instead of reading.
    const std::int64_t R = readAtOnce_, V = overlaps_;
    while (p_.state_ != dsIdle) {
        const bool reverse = p_.reverse_;
        std::int64_t i = FloorDiv(position_, kSamples);
        const std::int64_t n = position_ - i * kSamples;
        std::int64_t a = 0, M = 0, L = 0, skip = n;
        bool read = false;
        if (!reverse) {
            // Before the lowest readable frame, silence is played up to it, or up to the end of
            // the range.
            if (i < lowest_) {
                a = std::min(last_, lowest_) - i;
            } else if (i < highest_) {
                read = true;
                M = i;
                // With R = 25 and V = 5 at frame 1000, the first block reads 1000..1024 with no
                // overlap. A later block reads 995..1019 with L = 5, unless lowest_ cuts M and L.
                if (!firstBlock_) {
                    M = i - V;
                    L = V;
                    if (M < lowest_) {
                        M = lowest_;
                        L = i - lowest_;
                    }
                }
                // a stops at last_, at R, and at highest_.
                a = std::min(last_ - M, R);
                if (M + a > highest_)
                    a = highest_ - M;
            } else {
                // Past highest_, silence is played to the end of the range.
                a = last_ - i;
            }
        } else {
            // Backwards, position_ is an end. A partial frame counts as frame i + 1, and skip
            // drops the kSamples - n samples of that frame that lie beyond position_.
            skip = 0;
            if (n != 0) {
                ++i;
                skip = kSamples - n;
            }
            if (i > highest_) {
                a = i - std::max(first_, highest_);
            } else if (i > lowest_) {
                read = true;
                // The first reverse block reads the R frames before i. Later blocks reach L frames
                // past i so they overlap what was played: at i = 1000 with R = 25 and V = 5, M =
                // 980 and frames 980..1004 are read.
                if (firstBlock_) {
                    M = i - R;
                    a = R;
                    if (i - R < first_) {
                        M = first_;
                        a = i - first_;
                    }
                } else {
                    L = i + V > highest_ ? highest_ - i : V;
                    M = i + L - R;
                    a = R;
                    if (M < first_) {
                        M = first_;
                        a = L + i - first_;
                    }
                }
                // Reading never goes below lowest_.
                if (M <= lowest_) {
                    M = lowest_;
                    a = L + i - lowest_;
                }
            } else {
                // Below lowest_, silence is played toward first_.
                a = i - R < first_ ? i - first_ : R;
            }
        }
        a = std::min(a, R);

        std::int64_t length = a * kSamples;
        const std::uint8_t* data = nullptr;
        std::int64_t remaining = 0;
        bool over = false;
        if (!read) {
            // skip drops the part of the frame already played, and a length below 1 means the
            // range is done. The synchronizer is reset because silence leaves it nothing to
            // compare the next block with.
            length -= skip;
            if (length < 1) {
                over = true;
            } else {
                std::memset(Bytes(b_), 0, static_cast<std::size_t>(length) * kSampleBytes);
                data = Bytes(b_);
                remaining = length;
                synchronizer_.Reset();
            }
        } else {
            std::uint8_t* block = nullptr;
            if (!Fetch(M, a, reverse, length, block)) {
                Fail(Failure::Read);
                return;
            }
            // Where the overlap is ambiguous (silence, a periodic signal) the block is read
            // again reaching back as far as the synchronizer keeps delivered audio, so that
            // the comparison takes in what came before; what that cannot settle is reported.
            TSyncOptions sync;
            // wanted is how many samples are still to be delivered in the play's direction, capped
            // to int.
            sync.wanted = static_cast<int>(std::min<std::int64_t>(reverse ? position_ - start_ : end_ - position_,
                                                                  std::numeric_limits<int>::max()));
            // Forward reads after the first may reach back as far as the synchronizer keeps
            // history, but no further than lowest_; otherwise the reach is the overlap.
            const std::int64_t reach =
                reverse || firstBlock_ ? L : std::min<std::int64_t>(synchronizer_.GetHistoryFrames(), i - lowest_);
            sync.mayRetry = reach > L;
            // The search for the joining place spans overlaps_ frames, and at least one frame.
            sync.range = static_cast<int>(std::max<std::int64_t>(overlaps_, 1) * kSamples);
            // Only forwards can a block with no matching place be held back and read again.
            sync.holdNoMatch = !reverse;
            int outLength = 0, outOffset = 0;
            // The nominal cut is the overlap plus the part of the frame already played. The
            // synchronizer answers with where the new audio starts (outOffset) and how much of it
            // there is (outLength).
            TSyncResult result = synchronizer_.Process(block, static_cast<int>(std::max<std::int64_t>(length, 0)),
                                                       outLength, outOffset, static_cast<int>(L * kSamples + skip), sync);
            if (result == srAmbiguous) {
                // Also `overlaps` frames of new audio, so that a read that starts early
                // still holds the whole reference.
                M = i - reach;
                L = reach;
                // The re-read takes up to R + V frames, never past last_ or highest_.
                a = std::min(last_ - M, R + V);
                if (M + a > highest_)
                    a = highest_ - M;
                if (!Fetch(M, a, reverse, length, block)) {
                    Fail(Failure::Read);
                    return;
                }
                sync.mayRetry = false;
                result = synchronizer_.Process(block, static_cast<int>(std::max<std::int64_t>(length, 0)), outLength,
                                               outOffset, static_cast<int>(L * kSamples + skip), sync);
            }
            // No place fits: the read started too far off (at the end of the disc, where no
            // frames beyond the range can be read, one that starts early cannot hold the
            // reference). Another read starts elsewhere; if none fits, the block is cut at
            // the nominal skip as it always was.
            for (int attempt = 0; result == srNoMatch && !reverse && attempt <= kNoMatchRereads; ++attempt) {
                // Attempts 0..kNoMatchRereads make five reads in all. Each uses the same M and a,
                // and only the last is accepted without a match.
                sync.holdNoMatch = attempt < kNoMatchRereads; // the last one is taken as it is
                if (!Fetch(M, a, reverse, length, block)) {
                    Fail(Failure::Read);
                    return;
                }
                result = synchronizer_.Process(block, static_cast<int>(std::max<std::int64_t>(length, 0)), outLength,
                                               outOffset, static_cast<int>(L * kSamples + skip), sync);
            }
            if (result == srUnresolved) {
                std::scoped_lock lock(p_.errorMutex_);
                // Stored as sample positions without the read offset, under errorMutex_ because
                // GetUnresolvedSpots reads them from the owner's thread.
                p_.unresolved_.push_back(position_ - p_.offset_);
            }
            data = block + static_cast<std::size_t>(outOffset) * kSampleBytes;
            remaining = outLength;
        }

        const std::int64_t at = position_ - start_; // of the first sample to hand over, in forward play
        if (!over) {
            if (!reverse) {
                // The last block is cut exactly at end_ (start_ backwards) and marks the play as
                // over.
                if (position_ + remaining >= end_) {
                    remaining = end_ - position_;
                    over = true;
                }
                position_ += std::max<std::int64_t>(remaining, 0);
            } else {
                if (position_ - remaining <= start_) {
                    remaining = position_ - start_;
                    over = true;
                }
                position_ -= std::max<std::int64_t>(remaining, 0);
            }
        }
        if (remaining > 0) {
            bool written = false;
            {
                std::scoped_lock lock(p_.speedMutex_);
                // Speed ticks count whole frames handed over; a random-speed change found here is
                // reported after the block. Writing under speedMutex_ keeps the owner's speed
                // changes out of the middle of a write.
                if (p_.speed_.Tick(static_cast<int>(remaining / kSamples))) {
                    speedChanged_ = true;
                    p_.RefreshSpeedRatio();
                }
                // Reverse play writes straight to the output, so the de-emphasis switches between
                // joined tracks take effect only forwards.
                written = reverse ? p_.output_.Write(data, static_cast<std::size_t>(remaining))
                                  : WriteSamples(data, remaining, at);
            }
            if (!written) {
                Fail(Failure::Write);
                return;
            }
            if (cdg_ && read) {
                // A block that only re-reads sectors already handed over (the last, short
                // block of a range, when the audio came out a few samples short) has none.
                const std::int64_t repeated = reverse ? L : RepeatedSectors(M, a);
                if (repeated < a)
                    HandOverPacks(a, repeated);
            }
            // Start enables these only for WAV file output.
            if (p_.reportPosition_)
                p_.Notify(dnPosition, FramesFromStart());
        } else {
            // A block with nothing to write ends the play.
            over = true;
        }
        firstBlock_ = false;
        if (over) {
            // An end reached normally still needs a successful flush; a failing flush counts as an
            // output failure.
            if (!p_.output_.Flush())
                Fail(Failure::Write);
            return;
        }

        // SetSpeedEx on the owner's side only raises this flag; the ratio is refreshed and
        // reported here, between blocks.
        if (p_.speedExChanged_.exchange(false)) {
            std::scoped_lock lock(p_.speedMutex_);
            p_.RefreshSpeedRatio();
            speedChanged_ = true;
        }
        if (speedChanged_) {
            speedChanged_ = false;
            const float ratio = p_.GetSpeedRatio();
            p_.Notify(dnSpeedRatio, reinterpret_cast<std::intptr_t>(&ratio));
        }
        if (directionChanged_) {
            directionChanged_ = false;
            p_.Notify(dnDirection, p_.reverse_ ? 1 : 0);
        }

        // Requests are taken only between blocks, so none lands in the middle of one.
        if (const auto message = p_.requests_.Queue().Peek(true))
            Handle(*message);
        if (p_.state_ == dsPaused) {
            // While paused, the thread blocks on the queue until a resume or stop changes the
            // state; a seek while paused only sets its flags. The output restarts even when a stop
            // ended the pause.
            if (!p_.output_.Pause() && OutputFailed())
                return;
            while (p_.state_ == dsPaused)
                Handle(p_.requests_.Queue().Get());
            if (!p_.output_.Restart() && OutputFailed())
                return;
        }
        if (seekRequested_) {
            seekRequested_ = false;
            // A seek drops the audio the output still holds before the new position plays.
            if (!p_.output_.Reset() && OutputFailed())
                return;
            p_.Notify(dnCdgClear, 0);
            p_.Notify(dnPosition, FramesFromStart());
        }
        if (resyncRequested_) {
            resyncRequested_ = false;
            // After a seek or a change of direction, the next block starts fresh: no overlap, no
            // carried gap muting, and a new CD+G pipeline, de-emphasis and speed.
            synchronizer_.Reset();
            p_.cdgPipeline_.Restart();
            p_.deEmphasizer_.Reset();
            {
                std::scoped_lock lock(p_.speedMutex_);
                p_.speed_.Reset();
            }
            firstBlock_ = true;
            mute_ = false;
        }
    }
}

void TDigitalCdPlayer::Reader::Handle(const platform::Message& message)
{
    // Once the state is idle, requests are only completed, not acted on.
    if (p_.state_ != dsIdle) {
        switch (message.msg) {
        case kRequestStop:
            p_.state_ = dsIdle;
            break;
        case kRequestPause:
            p_.state_ = dsPaused;
            break;
        case kRequestResume:
            p_.state_ = dsPlaying;
            break;
        case kRequestSeek:
            // Inside the range, so that the end of play is still reached.
            position_ = std::clamp(start_ + static_cast<std::int64_t>(message.lParam) * kSamples, start_, end_);
            seekRequested_ = resyncRequested_ = true;
            break;
        case kRequestStereo:
            p_.stereo_.SetMode(static_cast<int>(message.lParam));
            break;
        case kRequestSpeed: {
            std::scoped_lock lock(p_.speedMutex_);
            p_.ApplySpeedCode(static_cast<int>(message.lParam));
            speedChanged_ = true;
            break;
        }
        case kRequestReverse:
            if (!p_.ac3PassThrough_) {
                // Ignored under AC-3 pass-through, which plays only forwards; the request still
                // counts as handled.
                p_.reverse_ = message.lParam != 0;
                directionChanged_ = resyncRequested_ = true;
            }
            break;
        default:
            break;
        }
    }
    // Every message is completed, so a sender waiting in Request is always released, whatever the
    // state.
    platform::ThreadMessageQueue::Complete(message);
}

void TDigitalCdPlayer::Reader::Finish()
{
    // Opens the gate so no request stays blocked, stops live normalizer updates, then puts back
    // density, read speed and tray lock, but only the ones Prepare changed.
    p_.commandGate_.Set();
    {
        std::scoped_lock lock(p_.stageMutex_);
        p_.normBlockMs_ = 0;
    }
    if (p_.transport_) {
        if (densitySet_)
            SetDensity(*p_.transport_, p_.drive_, 0, 2048, p_.modeCmdType_);
        if (rememberedSpeed_ != 0)
            ::vantrel::SetReadSpeed(*p_.transport_, p_.drive_, static_cast<std::uint16_t>(rememberedSpeed_));
        if (trayLocked_)
            LockTray(*p_.transport_, p_.drive_, false, p_.transportKind_ == Transport::Aspi);
    }
    // A state that is not idle, or a failure, means the play ran to its end or broke off, so the
    // output is closed with what it holds. Idle without a failure means a stop request: queued
    // audio is dropped and the CD+G display cleared before closing.
    if (p_.state_ != dsIdle || failure_ != Failure::None) {
        // The output is complete (the WAV file has its sizes) before the owner hears of the end.
        if (!p_.output_.Close() && failure_ == Failure::None)
            Fail(Failure::Write);
        p_.Notify(failure_ == Failure::None ? dnEnd : dnError, 0);
        p_.state_ = dsIdle;
    } else {
        p_.output_.Reset();
        p_.Notify(dnCdgClear, 0);
        if (!p_.output_.Close())
            Fail(Failure::Write);
    }
    p_.Notify(dnPosition, 0);
    p_.started_.Set(); // in case the preparation never got that far
}

// ---------------------------------------------------------------------------------
// The owner's side

TDigitalCdPlayer::TDigitalCdPlayer()
{
    output_.InstallOutput(kWaveOut, std::make_unique<TWaveOut>());              // ALSA
    output_.InstallOutput(kDirectSound, std::make_unique<TDirectSoundOut>());  // PulseAudio
    output_.InstallOutput(kAsio, std::make_unique<TAsioOut>());                // JACK and the other drivers
}

TDigitalCdPlayer::~TDigitalCdPlayer()
{
    // A running thread is stopped and joined so that it never outlives the members it uses.
    if (thread_.joinable()) {
        Stop();
        JoinThread();
    }
}

bool TDigitalCdPlayer::Configurable() const
{
    // Settings change only while no play runs and no thread serves requests, because the reading
    // thread reads them without locks.
    return state_ == dsIdle && !requests_.Serving();
}

void TDigitalCdPlayer::Notify(int code, std::intptr_t param) const
{
    // Without a callback, notices are dropped; Start refuses to play without one.
    if (notify_)
        notify_(code, param, context_);
}

std::vector<std::int64_t> TDigitalCdPlayer::GetUnresolvedSpots() const
{
    std::scoped_lock lock(errorMutex_);
    return unresolved_;
}

std::string TDigitalCdPlayer::GetErrorText() const
{
    std::scoped_lock lock(errorMutex_);
    return errorText_;
}

std::string TDigitalCdPlayer::GetOutputFailure() const
{
    std::scoped_lock lock(errorMutex_);
    return outputFailed_ ? errorText_ : std::string();
}

bool TDigitalCdPlayer::SetNotify(TDcdNotify notify, void* context)
{
    return Configure([&] {
        notify_ = notify;
        context_ = context;
    });
}
bool TDigitalCdPlayer::SetDevice(std::int32_t index)
{
    return Configure([&] { deviceIndex_ = index; });
}
bool TDigitalCdPlayer::SetFileName(const std::string& fileName)
{
    return Configure([&] { fileName_ = fileName; });
}
bool TDigitalCdPlayer::SetDiskFiles(const TDiskFiles& files)
{
    return Configure([&] {
        output_.SetDiskFiles(files);
        // Builds the list of de-emphasis switches: an entry wherever a file's setting differs from
        // the previous file's, placed at the running sum of the earlier files' frames values.
        // Files {100, 200, 50} with {on, on, off} give (0, on) and (300, off). When the two lists
        // differ in length, the list stays empty.
        deEmphasisFrom_.clear();
        if (files.deEmphasize.size() != files.frames.size())
            return;
        std::int64_t at = 0;
        for (std::size_t i = 0; i < files.frames.size(); ++i) {
            if (i == 0 || files.deEmphasize[i] != files.deEmphasize[i - 1])
                deEmphasisFrom_.emplace_back(at, files.deEmphasize[i]);
            at += static_cast<std::int64_t>(files.frames[i]);
        }
        if (deEmphasisFrom_.size() == 1)
            deEmphasisFrom_.clear(); // one setting for the whole play
    });
}

bool TDigitalCdPlayer::SetAc3(bool passThrough, bool force48k)
{
    return Configure([&] {
        ac3PassThrough_ = passThrough;
        ac3Force48k_ = force48k;
    });
}
bool TDigitalCdPlayer::SetAsio(int bufferSize, int channelShift, int priority, bool directMonitor)
{
    return Configure([&] {
        asioBufferSize_ = bufferSize;
        asioChannelShift_ = channelShift;
        asioPriority_ = priority;
        asioDirectMonitor_ = directMonitor;
    });
}
bool TDigitalCdPlayer::SetBuffers(std::uint32_t lengthMs, std::uint8_t count)
{
    return Configure([&] {
        bufferLength_ = lengthMs;
        numBuffers_ = count;
    });
}
bool TDigitalCdPlayer::SetRipMethod(RipMethods method)
{
    // Methods beyond RipToshiba fall back to MMC.
    return Configure([&] { ripMethod_ = method <= RipToshiba ? method : RipMMC; });
}
bool TDigitalCdPlayer::SetSyncHeadPos(bool on)
{
    return Configure([&] { syncHeadPos_ = on; });
}
bool TDigitalCdPlayer::SetMuteGap(bool on)
{
    return Configure([&] { muteGap_ = on; });
}
bool TDigitalCdPlayer::SetReadAtOnce(std::uint8_t frames)
{
    return Configure([&] { readAtOnce_ = frames; });
}
bool TDigitalCdPlayer::SetOffset(std::int32_t samples)
{
    return Configure([&] { offset_ = samples; });
}
bool TDigitalCdPlayer::SetMinFrame(std::int64_t frame)
{
    return Configure([&] { lowestFrame_ = frame; });
}
bool TDigitalCdPlayer::SetMaxFrame(std::int64_t frame)
{
    return Configure([&] { highestFrame_ = frame; });
}
bool TDigitalCdPlayer::SetReadSpeedEnabled(bool on)
{
    return Configure([&] { readSpeedEnabled_ = on; });
}
bool TDigitalCdPlayer::SetWaitTime(std::uint32_t ms)
{
    return Configure([&] { waitTime_ = ms; });
}
bool TDigitalCdPlayer::SetSpinUpTime(std::int32_t seconds)
{
    return Configure([&] { spinUpTime_ = seconds; });
}
bool TDigitalCdPlayer::SetModeCmdType(std::int32_t type)
{
    return Configure([&] {
        modeCmdType_ = type;
        // A negative type turns mode commands off.
        modeCmdsEnabled_ = type >= 0;
    });
}
bool TDigitalCdPlayer::SetCdg(bool on)
{
    return Configure([&] { cdgEnabled_ = on; });
}
bool TDigitalCdPlayer::SetRs(bool on)
{
    return Configure([&] { rsEnabled_ = on; });
}
bool TDigitalCdPlayer::SetCdgSync(bool on)
{
    return Configure([&] { cdgSync_ = on; });
}
bool TDigitalCdPlayer::SetCdgSyncOffset(std::uint8_t offset)
{
    return Configure([&] { cdgSyncOffset_ = offset; });
}
bool TDigitalCdPlayer::SetGain(std::int32_t percent)
{
    return Configure([&] { gain_ = percent; });
}
bool TDigitalCdPlayer::SetDeEmphasis(bool on)
{
    return Configure([&] { deEmphasis_ = on; });
}

bool TDigitalCdPlayer::SetOutputKind(int kind)
{
    // Output kinds outside kWaveOut..kWavFile are refused.
    if (!Configurable() || kind < kWaveOut || kind > kWavFile)
        return false;
    outputKind_ = kind;
    return true;
}

bool TDigitalCdPlayer::SetInternalFormat(int code)
{
    if (!Configurable())
        return false;
    // Codes 0..6 are stored as given. Any other code stores 16-bit integer and returns false.
    const bool known = code >= 0 && code < 7;
    internalFormat_ = known ? static_cast<std::uint8_t>(code) : static_cast<std::uint8_t>(wdInt16);
    return known;
}

bool TDigitalCdPlayer::SetOutputFormat(int code, bool extensible)
{
    if (!Configurable())
        return false;
    const bool known = code >= 0 && code < 7;
    outputFormat_ = known ? static_cast<std::uint8_t>(code) : static_cast<std::uint8_t>(wdInt16);
    extensible_ = extensible;
    return known;
}

bool TDigitalCdPlayer::SetPriority(int priority)
{
    if (!Configurable() || priority < -2 || priority > 2)
        return false;
    priority_ = priority;
    return true;
}

bool TDigitalCdPlayer::SetSubCodeMode(SubCodeModes mode)
{
    if (!Configurable())
        return false;
    // An unknown mode stores no subcode and returns false.
    const bool known = mode <= SubCodeRAW;
    subCodeMode_ = known ? mode : SubCodeNo;
    return known;
}

bool TDigitalCdPlayer::SetOverlaps(std::uint8_t overlaps, std::uint8_t compares)
{
    // Checked against the current read-at-once, so SetReadAtOnce must come first; the rule kept is
    // compares <= overlaps < readAtOnce.
    if (!Configurable() || compares > overlaps || overlaps >= readAtOnce_)
        return false;
    overlaps_ = overlaps;
    compares_ = compares;
    return true;
}

bool TDigitalCdPlayer::SetReadSpeed(std::uint32_t kbPerSecond)
{
    if (!Configurable())
        return false;
    // A speed above 65535 stores 0, so no read speed is set, and returns false.
    const bool fits = kbPerSecond <= 65535;
    readSpeed_ = fits ? static_cast<std::uint16_t>(kbPerSecond) : 0;
    return fits;
}

bool TDigitalCdPlayer::SetDrive(const TKsCdRom& drive, IScsiTransport* transport, Transport kind,
                                std::int64_t startFrame, std::int64_t endFrame)
{
    if (!Configurable())
        return false;
    drive_ = drive;
    transport_ = transport;
    transportKind_ = kind;
    // The frame range becomes sample positions, end exclusive.
    start_ = startFrame * kSamples;
    end_ = endFrame * kSamples;
    return true;
}

// ---- settings of the signal stages ----

bool TDigitalCdPlayer::SetVolumes(float left, float right)
{
    volume_.SetVolume(left, right);
    return true;
}

void TDigitalCdPlayer::ApplyNormalizer(const TNormParams& params, std::uint32_t blockMs)
{
    const auto share = [](std::uint32_t percent) { return static_cast<float>(percent) / 100.0f; };
    // Percentages become fractions (150 gives 1.5), and the block size is capped at 1,000,000 ms.
    normalizer_.SetParams(static_cast<int>(std::min<std::uint32_t>(blockMs, 1000000)), share(params.avgVolume),
                          share(params.compRatio1), share(params.compRatio2), share(params.maxComp),
                          share(params.gain), params.avgVolFromPeak, share(params.avgVolFromVal));
    normalizer_.SetEnabled(params.enabled);
}

bool TDigitalCdPlayer::SetNormalizer(const TNormParams& params)
{
    std::scoped_lock lock(stageMutex_);
    normParams_ = params;
    // normBlockMs_ is nonzero only while a play runs, because Prepare sets it and Finish clears
    // it. Otherwise the parameters wait for the next Prepare.
    if (normBlockMs_ != 0)
        ApplyNormalizer(params, normBlockMs_);
    return true;
}

bool TDigitalCdPlayer::SetSpeedEx(double ratio)
{
    if (!speed_.SetSpeedEx(ratio)) // refuses ratios below 0.5
        return false;
    // While the thread serves requests, it refreshes the ratio itself between blocks; when it does
    // not, the ratio is refreshed here.
    if (requests_.Serving()) {
        speedExChanged_ = true; // the reading thread takes it up and reports it
    } else {
        std::scoped_lock lock(speedMutex_);
        RefreshSpeedRatio();
    }
    return true;
}

bool TDigitalCdPlayer::SetRandomSpeed(int maxCode, int minCode, int interval)
{
    std::scoped_lock lock(speedMutex_);
    return speed_.SetRandomRange(maxCode, minCode, interval);
}

float TDigitalCdPlayer::GetEqLevel() const
{
    return static_cast<float>(equalizer_.GetLevel());
}

bool TDigitalCdPlayer::SetEqLevel(float level)
{
    equalizer_.SetLevel(level);
    return true;
}

int TDigitalCdPlayer::GetEqBalance() const
{
    return equalizer_.GetBalance();
}

bool TDigitalCdPlayer::SetEqBalance(int balance)
{
    equalizer_.SetBalance(balance);
    return true;
}

bool TDigitalCdPlayer::SetEqParams(int band, float gain, float q, float frequency)
{
    return equalizer_.SetBandParams(band, gain, q, frequency);
}

bool TDigitalCdPlayer::GetEqEnabled() const
{
    return equalizer_.GetEnabled();
}

bool TDigitalCdPlayer::SetEqEnabled(bool on)
{
    equalizer_.SetEnabled(on);
    return true;
}

float TDigitalCdPlayer::GetSpeedRatio() const
{
    return speedRatio_.load();
}

StereoModes TDigitalCdPlayer::GetStereo() const
{
    return stereo_.GetMode();
}

bool TDigitalCdPlayer::ApplySpeedCode(int code)
{
    // Callers hold speedMutex_.
    if (!speed_.SetSpeed(code))
        return false;
    RefreshSpeedRatio();
    return true;
}

void TDigitalCdPlayer::RefreshSpeedRatio()
{
    // speedRatio_ is read without a lock by GetSpeedRatio, so the ratio is copied into it here.
    speedRatio_ = speed_.GetSpeedRatio();
}

// ---- control ----

bool TDigitalCdPlayer::Start()
{
    if (!notify_ || state_ != dsIdle || !transport_)
        return false;
    // A previous play's thread is joined only after it has finished; one that is still running
    // refuses the start.
    if (thread_.joinable()) {
        if (!finished_.IsSet())
            return false;
        JoinThread();
    }
    {
        std::scoped_lock lock(errorMutex_);
        unresolved_.clear();
    }
    // Only file output reports positions.
    reportPosition_ = outputKind_ == kWavFile;
    if (outputKind_ < kWaveOut || outputKind_ > kWavFile)
        outputKind_ = kWaveOut;

    output_.SetOutputMode(outputKind_);
    output_.SetAc3Params(ac3PassThrough_, ac3Force48k_);
    output_.SetAsioParams(asioBufferSize_, asioChannelShift_, asioPriority_, asioDirectMonitor_);
    output_.SetInputFormat(wdInt16, 44100);
    output_.SetInternalFormat(static_cast<TWaveDataType>(internalFormat_));
    output_.SetOutputFormat(static_cast<TWaveDataType>(outputFormat_), 44100, extensible_);
    output_.SetBuffers(bufferLength_, numBuffers_);
    if (outputKind_ == kWavFile)
        output_.SetFileName(fileName_);
    else
        output_.SetDevIndex(deviceIndex_);
    deEmphasizer_.SetEnabled(deEmphasis_);
    deEmphasizer_.SetGain(gain_);
    output_.SetEqualizer(&equalizer_);
    output_.SetCompressor(&normalizer_);
    output_.SetSpeedChanger(&speed_);
    output_.SetStereoChanger(&stereo_);
    output_.SetVolumeChanger(&volume_);
    output_.SetDeEmphasizer(&deEmphasizer_);
    // The output opens on the owner's thread, so a device that fails is reported at once with
    // dnError, and no thread starts.
    if (!output_.Open()) {
        {
            std::scoped_lock lock(errorMutex_);
            errorText_ = output_.GetLastError();
            outputFailed_ = true;
        }
        Notify(dnError, 0);
        return false;
    }
    {
        std::scoped_lock lock(errorMutex_);
        errorText_.clear();
        outputFailed_ = false;
    }

    // The events and the request queue are reset before the thread starts, so it finds them ready.
    started_.ResetEvent();
    finished_.ResetEvent();
    launched_ = false;
    requests_.Open();
    try {
        thread_ = std::thread(&TDigitalCdPlayer::ThreadMain, this);
    } catch (const std::system_error&) {
        // When the thread cannot be created, the queue is closed, both events are set and the
        // output is closed, so waits return and the next Start finds nothing running.
        requests_.Close();
        finished_.Set();
        started_.Set();
        output_.Close();
        return false;
    }
    // Whether the thread got going, not whether it still plays: a short range read fast may
    // be over already.
    const auto wait = milliseconds(std::int64_t{std::max(spinUpTime_, 0)} * 1000 + kStartWaitMs);
    // With a 10 s spin-up this waits 40 s. launched_ separates a thread that passed Prepare's
    // setup from one whose Finish set started_ after failing.
    return started_.WaitFor(wait) && launched_;
}

void TDigitalCdPlayer::ThreadMain()
{
    {
        // The reader, and the buffers it holds, are gone before the queue closes and finished_ is
        // set.
        Reader reader(*this);
        reader.Run();
    }
    requests_.Close();
    finished_.Set();
}

void TDigitalCdPlayer::JoinThread()
{
    if (thread_.joinable())
        thread_.join();
    requests_.Forget();
}

bool TDigitalCdPlayer::WaitIdle(std::uint32_t ms)
{
    // No thread means already idle.
    if (!thread_.joinable())
        return true;
    if (!finished_.WaitFor(milliseconds(ms)))
        return false;
    JoinThread();
    return true;
}

bool TDigitalCdPlayer::Request(std::uint32_t msg, std::intptr_t argument)
{
    if (!requests_.Serving())
        return false;
    // The gate stays closed during spin-up, so the wait covers it: a 40 s spin-up gives 41000 ms,
    // and shorter ones the 30000 ms minimum.
    const auto gateWait = std::max<std::int64_t>(std::int64_t{std::max(spinUpTime_, 0)} * 1000 + 1000, kGateWaitMinMs);
    if (!commandGate_.WaitFor(milliseconds(gateWait)))
        return false;
    const std::int64_t R = readAtOnce_ == 0 ? 5 : readAtOnce_;
    // The thread answers only between blocks, so the reply wait covers the audio the output may
    // hold: 4 buffers of 500 ms give at least 2500 ms.
    const auto wait = std::max<std::int64_t>(std::int64_t{numBuffers_} * R * 1000 / kFramesPerSecond,
                                             (std::int64_t{numBuffers_} + 1) * bufferLength_);
    return requests_.Send(msg, argument, milliseconds(wait)) == platform::RequestQueue::Sent::Handled;
}

bool TDigitalCdPlayer::Stop()
{
    // With nothing serving requests, there is nothing to stop.
    return !requests_.Serving() || Request(kRequestStop, 0);
}

bool TDigitalCdPlayer::Pause()
{
    // Pause and Resume report success when the state already makes them pointless.
    return state_ != dsPlaying || Request(kRequestPause, 0);
}

bool TDigitalCdPlayer::Resume()
{
    return state_ != dsPaused || Request(kRequestResume, 0);
}

bool TDigitalCdPlayer::Seek(std::int64_t frames)
{
    const State state = state_;
    // Seeks are sent only while playing or paused; when idle they return false.
    return (state == dsPlaying || state == dsPaused) && Request(kRequestSeek, static_cast<std::intptr_t>(frames));
}

// Stereo mode, speed and direction go through the thread while it plays or is paused (it
// serves requests in both), so that a change never lands in the middle of a block.
bool TDigitalCdPlayer::SetStereo(StereoModes mode)
{
    if (mode > smSide)
        return false;
    const State state = state_;
    if (state == dsPlaying || state == dsPaused)
        return Request(kRequestStereo, mode);
    // While idle, the mode is set directly for the next play.
    return stereo_.SetMode(mode);
}

bool TDigitalCdPlayer::SetSpeed(int code)
{
    // Codes -2..10, 255 and 4095 are accepted; any other code is refused before a request is sent.
    if (!((code >= -2 && code <= 10) || code == 255 || code == 4095))
        return false;
    const State state = state_;
    if (state == dsPlaying || state == dsPaused)
        return Request(kRequestSpeed, code);
    std::scoped_lock lock(speedMutex_);
    return ApplySpeedCode(code);
}

bool TDigitalCdPlayer::SetReverse(bool reverse)
{
    const State state = state_;
    if (state == dsPlaying || state == dsPaused)
        return Request(kRequestReverse, reverse ? 1 : 0);
    // While idle, the direction is only stored; the next Start uses it.
    reverse_ = reverse;
    return true;
}

} // namespace vantrel
