/*
 * Turns the player's interleaved stereo into device blocks. Setters fix formats, buffers, stages
 * and the output mode while closed. Open picks and configures the output, sizes block buffers and
 * initialises the stages. Write deinterleaves each chunk, runs the chunk stages and the speed
 * stage, then fills blocks of the device's frame count. SendBlock runs equalizer and compressor
 * and writes each block directly, or queues it for a feeder thread that does that work slice by
 * slice. When queued, Pause, Restart, Reset and the final drain in Close pass through that thread
 * under feedMutex_.
 */
#include "output/OutputManager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <system_error>

namespace vantrel {

namespace {

// Treats every type numbered below kPcmWaveDataTypes as PCM, so the PCM entries must come first in
// TWaveDataType.
bool IsPcmType(TWaveDataType type)
{
    return type < kPcmWaveDataTypes;
}

// Pass-through frames are the disc's 16-bit stereo frames, whatever they carry.
constexpr std::size_t kPassThroughFrameBytes = 4;

// Queued hand-over: the block stages run on an eighth of a block at a time, and the output
// keeps half a buffer length at the device. Audio already through the equalizer is then at
// most five eighths of a buffer ahead of what is heard (and the device's own latency),
// while the device still has half a buffer to play whenever the hand-over thread is late.
constexpr unsigned kSlicesPerBlock = 8;
// For example, a 200 ms buffer keeps 100 ms at the device. SetUpOutput raises a result of 0 to 1
// ms, because a keep of 0 means no queue.
constexpr unsigned kDeviceKeepShare = 2; // the output keeps bufLength / this

// Never shrinks, so each chunk buffer stays at the largest Write seen. A failing resize throws
// bad_alloc, which Write catches.
void GrowTo(std::vector<std::uint8_t>& buffer, std::size_t bytes)
{
    if (buffer.size() < bytes)
        buffer.resize(bytes);
}

// clear alone keeps the capacity; shrink_to_fit then asks for the memory back.
void Release(std::vector<std::uint8_t>& buffer)
{
    buffer.clear();
    buffer.shrink_to_fit();
}

} // namespace

// Defaults only: Open sets both converters again from whatever formats were chosen since.
TOutputManager::TOutputManager()
{
    inConverter_.SetFormats(inputType_, internalType_);
    inConverter_.SetChannels(2);
    outConverter_.SetFormats(internalType_, outputType_);
    outConverter_.SetChannels(2);
}

// The outputs' own destructors stop and close whatever is still open; the WAV file gets its
// header completed. The hand-over thread ends first: it uses the output.
TOutputManager::~TOutputManager()
{
    // Without a drain, the feeder returns at its next wake and drops any blocks still queued.
    // StopFeeder does nothing when no feeder runs.
    StopFeeder(false);
}

// Every setter below refuses with false while opened_, so settings change only between Close and
// the next Open.
bool TOutputManager::SetOutputMode(int mode)
{
    if (opened_)
        return false;
    outputMode_ = mode;
    return true;
}

bool TOutputManager::SetAc3Params(bool passThrough, bool force48k)
{
    if (opened_)
        return false;
    ac3PassThrough_ = passThrough;
    ac3Force48k_ = force48k;
    return true;
}

bool TOutputManager::SetAsioParams(int bufSizeStep, int channelShift, int priority, bool directMonitor)
{
    if (opened_)
        return false;
    asioBufSize_ = bufSizeStep;
    asioChShift_ = channelShift;
    asioPriority_ = priority;
    asioDirectMonitor_ = directMonitor;
    return true;
}

bool TOutputManager::SetInputFormat(TWaveDataType type, int sampleRate)
{
    if (opened_)
        return false;
    inputType_ = type;
    inputRate_ = sampleRate;
    return true;
}

bool TOutputManager::SetInternalFormat(TWaveDataType type)
{
    if (opened_)
        return false;
    internalType_ = type;
    return true;
}

bool TOutputManager::SetOutputFormat(TWaveDataType type, int sampleRate, bool extensible)
{
    if (opened_)
        return false;
    outputType_ = type;
    outputRate_ = sampleRate;
    extensible_ = extensible;
    return true;
}

bool TOutputManager::SetBuffers(unsigned lengthMs, std::uint8_t count)
{
    if (opened_)
        return false;
    bufLength_ = lengthMs;
    numBuffers_ = count;
    return true;
}

bool TOutputManager::SetDevIndex(int index)
{
    if (opened_)
        return false;
    devIndex_ = index;
    return true;
}

bool TOutputManager::SetFileName(const std::string& path)
{
    if (opened_)
        return false;
    fileName_ = path;
    return true;
}

bool TOutputManager::SetDiskFiles(const TDiskFiles& files)
{
    // Also false when the disk output itself rejects the files.
    return !opened_ && diskOut_.SetFiles(files);
}

// The stage is only pointed to, not owned, and a null pointer leaves that stage out of the chain.
bool TOutputManager::SetDeEmphasizer(TChunkStage* stage)
{
    if (opened_)
        return false;
    deEmphasizer_ = stage;
    return true;
}

bool TOutputManager::SetVolumeChanger(TChunkStage* stage)
{
    if (opened_)
        return false;
    volumeChanger_ = stage;
    return true;
}

bool TOutputManager::SetStereoChanger(TChunkStage* stage)
{
    if (opened_)
        return false;
    stereoChanger_ = stage;
    return true;
}

bool TOutputManager::SetSpeedChanger(TSpeedStage* stage)
{
    if (opened_)
        return false;
    speedChanger_ = stage;
    return true;
}

bool TOutputManager::SetCompressor(TBlockStage* stage)
{
    if (opened_)
        return false;
    compressor_ = stage;
    return true;
}

bool TOutputManager::SetEqualizer(TBlockStage* stage)
{
    if (opened_)
        return false;
    equalizer_ = stage;
    return true;
}

// Only the three device modes take an installed output, since the disk output is the member
// diskOut_. For any other mode the passed output is destroyed on return.
bool TOutputManager::InstallOutput(int mode, std::unique_ptr<TAudioOut> output)
{
    if (opened_)
        return false;
    switch (mode) {
    case omWaveOut:
        waveOut_ = std::move(output);
        return true;
    case omDirectSound:
        directSoundOut_ = std::move(output);
        return true;
    case omAsio:
        asioOut_ = std::move(output);
        return true;
    default:
        return false;
    }
}

// Any mode not listed, omWaveOut included, yields the wave output. That can be null if none was
// installed, which Open reports.
TAudioOut* TOutputManager::OutputOfMode(int mode)
{
    switch (mode) {
    case omDirectSound:
        return directSoundOut_.get();
    case omAsio:
        return asioOut_.get();
    case omDisk:
        return &diskOut_;
    default:
        return waveOut_.get();
    }
}

bool TOutputManager::SetUpOutput(TAudioOut& out)
{
    constexpr std::uint32_t kFrontLeftRight = 3;
    bool ok;
    // Pass-through asks for AC-3 over S/PDIF at 48000 Hz when forced, otherwise at the output
    // rate, with a channel mask of 0.
    if (ac3PassThrough_)
        ok = out.SetFormatEx(wdAc3Spdif, extensible_, ac3Force48k_ ? 48000 : outputRate_, 2, 0);
    else if (outputMode_ == omAsio) // the ASIO output converts from the internal type itself
        ok = out.SetFormatEx(internalType_, extensible_, outputRate_, 2, kFrontLeftRight);
    else
        ok = out.SetFormatEx(outputType_, extensible_, outputRate_, 2, kFrontLeftRight);

    // With a shift of 2 the map is {-1, -1, 0, 1}: four outputs, two silent, then left and right.
    // A negative shift yields just {0, 1}.
    if (ok && outputMode_ == omAsio) {
        if (asioChShift_ != 0) {
            // Shifted outputs: the first channelShift channels stay silent (-1), then left
            // and right.
            std::vector<int> sources(static_cast<std::size_t>(std::max(asioChShift_, 0)), -1);
            sources.push_back(0);
            sources.push_back(1);
            ok = out.SetChannelMap(2, static_cast<int>(sources.size()), sources);
        }
        // Outputs that do not implement TAsioControls skip this step without failing. The result
        // of SetPriority is ignored.
        if (auto* asio = dynamic_cast<TAsioControls*>(&out); ok && asio) {
            ok = asio->SetAsioParams(asioBufSize_, asioDirectMonitor_);
            if (ok)
                asio->SetPriority(asioPriority_);
        }
    }
    // The && chain skips every later step once one has failed.
    ok = ok && out.SetBuffer(bufLength_, numBuffers_);
    // Pass-through runs no stage, so nothing is gained by queuing it here; the ASIO output
    // keeps rings of its own sized by the driver.
    const bool wantQueue = ok && !ac3PassThrough_ && outputMode_ != omAsio && outputMode_ != omDisk;
    // Always called, with 0 when no queue is wanted. queued_ is true only if a queue was both
    // wanted and accepted. An output that refuses leaves the manager handing blocks over directly,
    // and Open still succeeds.
    queued_ = out.SetDeviceQueue(wantQueue ? std::max(bufLength_ / kDeviceKeepShare, 1u) : 0) && wantQueue;
    if (ok) {
        // The disk output takes the file name and devices take the index. The fallback message is
        // set only when the output gave none of its own.
        ok = outputMode_ == omDisk ? out.SetDevice(fileName_) : out.SetDevice(devIndex_);
        if (!ok && out.GetLastError().empty())
            lastError_ = outputMode_ == omDisk ? "cannot write " + fileName_
                                               : "no sound device " + std::to_string(devIndex_) + " (" +
                                                     std::to_string(out.GetNumDevs()) + " present)";
    }
    return ok;
}

bool TOutputManager::Open()
{
    if (opened_)
        return false;
    // An out-of-range mode becomes wave-out rather than failing, which relies on omWaveOut to
    // omDisk being contiguous.
    if (outputMode_ < omWaveOut || outputMode_ > omDisk)
        outputMode_ = omWaveOut;
    lastError_.clear();
    // Cleared first so that every failure path below leaves queued_ false.
    queued_ = false;

    TAudioOut* out = OutputOfMode(outputMode_);
    if (!out) {
        lastError_ = "output not available";
        return false;
    }
    // The converters have routines for the PCM types only; in ASIO mode the output type
    // is not used.
    if (!ac3PassThrough_ &&
        (!IsPcmType(inputType_) || !IsPcmType(internalType_) || (outputMode_ != omAsio && !IsPcmType(outputType_)))) {
        lastError_ = "unsupported sample format";
        return false;
    }
    if (!SetUpOutput(*out)) {
        // A message set by SetUpOutput wins, then the output's own, then the generic one.
        if (lastError_.empty())
            lastError_ = out->GetLastError().empty() ? "the output refused its settings" : out->GetLastError();
        return false;
    }
    if (!out->Open()) {
        lastError_ = out->GetLastError().empty() ? "cannot open the output" : out->GetLastError();
        return false;
    }
    current_ = out;
    // outBytes_ is one device block in output bytes. Blocks are built in blockFrames_ frames of
    // the internal type, one buffer per channel.
    outBytes_ = out->GetBufferBytes();
    blockFrames_ = out->GetBufferFrames();
    // A block of no frames would never fill.
    if (blockFrames_ == 0 || outBytes_ == 0) {
        // current_ is already set, so Close can tear down the opened output and clear the state.
        Close();
        lastError_ = "the output buffer holds no frame";
        return false;
    }
    try {
        // Per channel, so 4410 frames of a 4-byte internal type give 17640 bytes each for left and
        // right.
        const std::size_t blockBytes = std::size_t{blockFrames_} * GetDataBytes(internalType_);
        blockLeft_.assign(blockBytes, 0);
        blockRight_.assign(blockBytes, 0);
        outBuffer_.assign(outBytes_, 0);
        if (queued_) {
            // For example, 4410 frames give slices of 551, and a block of fewer than 8 frames
            // gives slices of 1.
            sliceFrames_ = std::max(blockFrames_ / kSlicesPerBlock, 1u);
            // One slot per device buffer, with at least one, so QueueBlock blocks once that many
            // blocks wait.
            queue_.resize(std::max<std::size_t>(numBuffers_, 1));
            for (QueuedBlock& block : queue_) {
                block.left.assign(blockBytes, 0);
                block.right.assign(blockBytes, 0);
            }
            feedOut_.assign(outBytes_, 0);
        }
    } catch (const std::bad_alloc&) {
        Close();
        lastError_ = "out of memory";
        return false;
    }
    // Counts the frames of the block being filled, which carries across Write calls.
    filledFrames_ = 0;
    inConverter_.SetFormats(inputType_, internalType_);
    inConverter_.SetChannels(2);
    outConverter_.SetFormats(internalType_, outputType_);
    outConverter_.SetChannels(2);

    if (deEmphasizer_)
        deEmphasizer_->Init(internalType_, inputRate_);
    if (stereoChanger_)
        stereoChanger_->Init(internalType_, inputRate_);
    if (volumeChanger_)
        volumeChanger_->Init(internalType_, inputRate_);
    if (speedChanger_)
        speedChanger_->Init(internalType_, inputRate_);
    if (compressor_)
        compressor_->Init(internalType_, inputRate_);
    if (equalizer_)
        equalizer_->Init(internalType_, inputRate_);
    // The feeder starts only after the stages are initialised, because it runs equalizer and
    // compressor.
    if (queued_ && !StartFeeder()) {
        Close();
        lastError_ = "cannot start the thread that feeds the output";
        return false;
    }
    // Set last, so each failure above leaves the manager closed and free to reconfigure.
    opened_ = true;
    return true;
}

// ---- queued hand-over ----

bool TOutputManager::StartFeeder()
{
    // Clears all queue, command and failure state before the thread starts, so nothing carries
    // over from a previous Open. The thread constructor reports a thread that cannot start by
    // throwing system_error.
    queueHead_ = queueCount_ = 0;
    headDone_ = 0;
    command_ = Command::None;
    commandDone_ = false;
    feedPaused_ = feedStop_ = feedFailed_ = false;
    feedError_.clear();
    try {
        feeder_ = std::thread(&TOutputManager::FeederMain, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void TOutputManager::StopFeeder(bool drain)
{
    if (!feeder_.joinable())
        return;
    if (drain) {
        // Ask returns only after the feeder has handed over the queue, or found it cannot, and the
        // feeder returns right after answering a Drain.
        Ask(Command::Drain);
    } else {
        std::scoped_lock lock(feedMutex_);
        feedStop_ = true;
        feedCv_.notify_all();
    }
    feeder_.join();
}

// Blocks the caller until the feeder has carried the command. A Drain is taken only once the queue
// is empty, paused or failed. Setting command_ back to None keeps the feeder from taking the
// command again. A feed failure recorded at any time is copied into lastError_.
int TOutputManager::Ask(Command command)
{
    std::unique_lock lock(feedMutex_);
    command_ = command;
    commandDone_ = false;
    feedCv_.notify_all();
    feedCv_.wait(lock, [this] { return commandDone_; });
    command_ = Command::None;
    if (feedFailed_)
        lastError_ = feedError_;
    return commandResult_;
}

bool TOutputManager::QueueBlock(unsigned frames)
{
    std::unique_lock lock(feedMutex_);
    // Back-pressure: the playback thread waits while every slot is full. A feed failure also wakes
    // it, so it cannot wait forever on a dead feeder.
    feedCv_.wait(lock, [this] { return queueCount_ < queue_.size() || feedFailed_; });
    if (feedFailed_) {
        lastError_ = feedError_;
        return false;
    }
    // The free slot is the playback thread's until it is counted in.
    QueuedBlock& slot = queue_[(queueHead_ + queueCount_) % queue_.size()];
    lock.unlock();
    const std::size_t bytes = std::size_t{frames} * GetDataBytes(internalType_);
    std::memcpy(slot.left.data(), blockLeft_.data(), bytes);
    std::memcpy(slot.right.data(), blockRight_.data(), bytes);
    // Can be fewer than blockFrames_ when Flush sends a partial block.
    slot.frames = frames;
    lock.lock();
    ++queueCount_;
    feedCv_.notify_all();
    return true;
}

// Runs on the feeder thread without the lock. The equalizer and compressor work in place on this
// slice of the queued block, then the result is interleaved into feedOut_.
bool TOutputManager::HandOverSlice(QueuedBlock& block, unsigned from, unsigned frames)
{
    const std::size_t at = std::size_t{from} * GetDataBytes(internalType_);
    void* const channels[2] = {block.left.data() + at, block.right.data() + at};
    if (equalizer_)
        equalizer_->Process(channels, frames);
    if (compressor_)
        compressor_->Process(channels, frames);
    const void* const sources[2] = {channels[0], channels[1]};
    outConverter_.Interleave(frames, sources, feedOut_.data());
    // Bytes are frames × 2 channels × output sample bytes.
    const bool written = current_->Write(feedOut_.data(), std::size_t{frames} * 2 * GetDataBytes(outputType_));
    // A slice the device merely refuses is dropped, as a refused block is.
    return written || current_->GetLastError().empty();
}

// Runs without the lock. Drain needs no output call and answers 1. On Reset the equalizer's
// history is cleared so it does not colour audio from before the reset.
int TOutputManager::Carry(Command command)
{
    bool ok = true;
    switch (command) {
    case Command::Pause:
        ok = current_->Pause();
        break;
    case Command::Restart:
        ok = current_->Restart();
        break;
    case Command::Reset:
        if (equalizer_)
            equalizer_->Reset();
        ok = current_->Reset();
        break;
    default:
        break;
    }
    return ok ? 1 : 0;
}

void TOutputManager::FeederMain()
{
    std::unique_lock lock(feedMutex_);
    // A drain waits until the queue has been handed over (or cannot be: paused, failed).
    const auto commandReady = [this] {
        return command_ != Command::None && !commandDone_ &&
               (command_ != Command::Drain || queueCount_ == 0 || feedPaused_ || feedFailed_);
    };
    const auto sliceReady = [this] { return queueCount_ > 0 && !feedPaused_ && !feedFailed_; };
    for (;;) {
        // Holds the lock except around output calls. Commands are checked before slices, so a
        // Pause is not held up behind the queue.
        feedCv_.wait(lock, [&] { return feedStop_ || commandReady() || sliceReady(); });
        if (commandReady()) {
            const Command command = command_;
            // Waiting blocks are dropped under the lock before the output is reset, so none are
            // played after it.
            if (command == Command::Reset) {
                queueHead_ = queueCount_ = 0;
                headDone_ = 0;
            }
            lock.unlock();
            const int result = Carry(command);
            const std::string error = result ? std::string() : current_->GetLastError();
            lock.lock();
            // No slice can go out while the lock is released, because only this thread hands
            // slices over.
            if (command == Command::Pause)
                feedPaused_ = true;
            else if (command == Command::Restart)
                feedPaused_ = false;
            // The first error is kept. After that QueueBlock fails and slices stop.
            if (!error.empty() && !feedFailed_) {
                feedFailed_ = true;
                feedError_ = error;
            }
            commandResult_ = result;
            commandDone_ = true;
            feedCv_.notify_all();
            // A Drain ends the thread, but only after its answer has woken Ask.
            if (command == Command::Drain)
                return;
            continue;
        }
        // Checked after commands so that a pending Ask is still answered. Queued blocks are left
        // unplayed.
        if (feedStop_)
            return;
        // One slice of the oldest block; the block stays counted in, so the playback thread
        // leaves it alone while the lock is released.
        QueuedBlock& block = queue_[queueHead_];
        std::size_t slice = sliceFrames_;
        // Slices are rounded up to the stages' grain: with slices of 551 and a grain of 64, (551 +
        // 63) / 64 × 64 = 576.
        const std::size_t grain = std::max(equalizer_ ? equalizer_->GetGrainFrames() : 1,
                                           compressor_ ? compressor_->GetGrainFrames() : 1);
        if (grain > 1)
            slice = (slice + grain - 1) / grain * grain;
        const unsigned from = headDone_;
        // The last slice of a block is shorter: for a 4410-frame block with 4032 frames done, 378
        // frames remain.
        const auto frames = static_cast<unsigned>(std::min<std::size_t>(slice, block.frames - from));
        lock.unlock();
        const bool ok = HandOverSlice(block, from, frames);
        const std::string error = ok ? std::string() : current_->GetLastError();
        lock.lock();
        headDone_ += frames;
        // A finished block frees its slot, and the notify below wakes a QueueBlock waiting for it.
        if (headDone_ >= block.frames) {
            queueHead_ = (queueHead_ + 1) % queue_.size();
            --queueCount_;
            headDone_ = 0;
        }
        if (!ok) {
            // Lasting: what waits is dropped and the playback thread hears of it.
            feedFailed_ = true;
            feedError_ = error;
            queueHead_ = queueCount_ = 0;
            headDone_ = 0;
        }
        feedCv_.notify_all();
    }
}

// A false write with no error message counts as success and the block is dropped. Only a false
// write that leaves a message fails and sets lastError_.
bool TOutputManager::CheckOutput(bool written)
{
    // A device that refuses a block drops it; only a lasting failure reaches the caller.
    if (written || current_->GetLastError().empty())
        return true;
    lastError_ = current_->GetLastError();
    return false;
}

bool TOutputManager::SendBlock(unsigned frames)
{
    // In queued mode the equalizer and compressor run later on the feeder thread, slice by slice.
    if (queued_)
        return QueueBlock(frames);
    if (equalizer_ || compressor_) {
        void* const channels[2] = {blockLeft_.data(), blockRight_.data()};
        if (equalizer_)
            equalizer_->Process(channels, frames);
        if (compressor_)
            compressor_->Process(channels, frames);
    }
    const void* const sources[2] = {blockLeft_.data(), blockRight_.data()};
    // ASIO takes planar samples of the internal type, as SetUpOutput configured. The other outputs
    // get interleaved samples of the output type.
    if (outputMode_ == omAsio)
        return CheckOutput(current_->WritePlanar(sources, frames));
    outConverter_.Interleave(frames, sources, outBuffer_.data());
    const std::size_t bytes = std::size_t{frames} * 2 * GetDataBytes(outputType_);
    return CheckOutput(current_->Write(outBuffer_.data(), bytes));
}

// Copies 4-byte frames unchanged into outBuffer_ and writes each time the block fills, keeping the
// remainder for the next call or Flush. With 1024-frame blocks, 1000 filled and 100 frames in, 24
// complete the block and 76 remain.
bool TOutputManager::WritePassThrough(const std::uint8_t* data, std::size_t frames)
{
    bool ok = true;
    while (frames > 0) {
        const std::size_t take = std::min<std::size_t>(frames, blockFrames_ - filledFrames_);
        std::memcpy(outBuffer_.data() + filledFrames_ * kPassThroughFrameBytes, data, take * kPassThroughFrameBytes);
        data += take * kPassThroughFrameBytes;
        frames -= take;
        filledFrames_ += static_cast<unsigned>(take);
        if (filledFrames_ == blockFrames_) {
            // The write comes before && ok, so a later block is still written after an earlier
            // failure.
            ok = CheckOutput(current_->Write(outBuffer_.data(), outBytes_)) && ok;
            filledFrames_ = 0;
        }
    }
    return ok;
}

bool TOutputManager::Write(const void* data, std::size_t frames)
{
    if (!opened_)
        return false;
    if (ac3PassThrough_)
        return WritePassThrough(static_cast<const std::uint8_t*>(data), frames);

    const std::size_t sampleBytes = GetDataBytes(internalType_);
    try {
        // The speed buffers hold twice the frames, which is the cap applied to the speed stage's
        // output below.
        GrowTo(chunk_[0], frames * sampleBytes);
        GrowTo(chunk_[1], frames * sampleBytes);
        if (speedChanger_) {
            GrowTo(chunk_[2], 2 * frames * sampleBytes);
            GrowTo(chunk_[3], 2 * frames * sampleBytes);
        }
    } catch (const std::bad_alloc&) {
        lastError_ = "out of memory";
        return false;
    }
    void* const chunk[2] = {chunk_[0].data(), chunk_[1].data()};
    inConverter_.Deinterleave(frames, data, chunk);
    if (deEmphasizer_)
        deEmphasizer_->Process(chunk, frames);
    if (volumeChanger_)
        volumeChanger_->Process(chunk, frames);
    if (stereoChanger_)
        stereoChanger_->Process(chunk, frames);

    // Without a speed stage the chunk itself goes on to the blocks.
    const std::uint8_t* source[2] = {chunk_[0].data(), chunk_[1].data()};
    std::size_t remaining = frames;
    if (speedChanger_) {
        void* const sped[2] = {chunk_[2].data(), chunk_[3].data()};
        const void* const input[2] = {chunk[0], chunk[1]};
        // Output is capped at 2 × frames, the capacity of the speed buffers.
        remaining = std::min(speedChanger_->Process(input, frames, sped), 2 * frames);
        source[0] = chunk_[2].data();
        source[1] = chunk_[3].data();
    }

    bool ok = true;
    // With 1024-frame blocks, 900 filled and 300 frames left, 124 frames complete and send the
    // block, and the remaining 176 start the next one. An exact fit sends the block and leaves
    // filledFrames_ at 0.
    while (remaining >= blockFrames_ - filledFrames_) {
        const std::size_t take = blockFrames_ - filledFrames_;
        std::memcpy(blockLeft_.data() + filledFrames_ * sampleBytes, source[0], take * sampleBytes);
        std::memcpy(blockRight_.data() + filledFrames_ * sampleBytes, source[1], take * sampleBytes);
        source[0] += take * sampleBytes;
        source[1] += take * sampleBytes;
        remaining -= take;
        // SendBlock runs before && ok, so every full block is sent even after a failure.
        ok = SendBlock(blockFrames_) && ok;
        filledFrames_ = 0;
    }
    std::memcpy(blockLeft_.data() + filledFrames_ * sampleBytes, source[0], remaining * sampleBytes);
    std::memcpy(blockRight_.data() + filledFrames_ * sampleBytes, source[1], remaining * sampleBytes);
    filledFrames_ += static_cast<unsigned>(remaining);
    return ok;
}

bool TOutputManager::Flush()
{
    if (!opened_)
        return false;
    if (ac3PassThrough_)
        return CheckOutput(current_->Write(outBuffer_.data(), filledFrames_ * kPassThroughFrameBytes));
    // With a queue and nothing partial, there is nothing left to send here, and only a recorded
    // feed failure is reported.
    if (queued_ && filledFrames_ == 0) { // the drain in Close ends the play
        std::scoped_lock lock(feedMutex_);
        if (feedFailed_)
            lastError_ = feedError_;
        return !feedFailed_;
    }
    return SendBlock(filledFrames_);
}

int TOutputManager::Answer(bool ok)
{
    // lastError_ changes only when the output reports an error message.
    CheckOutput(ok);  // keeps a lasting failure behind a refusal
    return ok ? 1 : 0;
}

int TOutputManager::Pause()
{
    // When queued, the command goes through the feeder so it takes effect in order with the slices
    // being handed over.
    if (current_ && queued_)
        return Ask(Command::Pause);
    return current_ ? Answer(current_->Pause()) : 0;
}

int TOutputManager::Restart()
{
    if (current_ && queued_)
        return Ask(Command::Restart);
    return current_ ? Answer(current_->Restart()) : 0;
}

int TOutputManager::Reset()
{
    if (!current_)
        return 0;
    // Any partly filled block is discarded along with the device's audio.
    filledFrames_ = 0;
    if (queued_)
        return Ask(Command::Reset); // the queue and the equalizer's history go with it
    if (equalizer_)
        equalizer_->Reset();
    return Answer(current_->Reset());
}

// Gives the memory back, so a closed manager holds no audio buffers.
void TOutputManager::FreeBuffers()
{
    Release(blockLeft_);
    Release(blockRight_);
    Release(outBuffer_);
    for (auto& buffer : chunk_)
        Release(buffer);
    queue_.clear();
    queue_.shrink_to_fit();
    Release(feedOut_);
}

bool TOutputManager::Close()
{
    if (!current_)
        return false;
    // The hand-over thread gives the output what waits, then leaves it to this thread.
    StopFeeder(true);
    // Reading without the lock is sound because the feeder has been joined.
    const bool feedFailed = queued_ && feedFailed_;
    queued_ = false;
    FreeBuffers();
    // The buffered outputs play out what they hold: a write of 0 bytes is their drain step.
    const std::uint8_t nothing = 0;
    // DirectSound repeats the 0-byte write while it succeeds, ASIO gets a single one, and wave-out
    // and disk get none.
    if (outputMode_ == omDirectSound) {
        while (current_->Write(&nothing, 0)) {
        }
    } else if (outputMode_ == omAsio) {
        current_->Write(&nothing, 0);
    }
    // Close runs even after a feed failure, and the failure still makes the result false.
    const bool ok = current_->Close() && !feedFailed;
    if (!ok && !current_->GetLastError().empty())
        lastError_ = current_->GetLastError();
    // A null current_ makes Pause, Restart and Reset answer 0, and a second Close return false.
    current_ = nullptr;
    opened_ = false;
    outBytes_ = 0;
    return ok;
}

} // namespace vantrel
