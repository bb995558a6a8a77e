/*
 * Plays audio through a driver from the process driver list. A control thread makes the driver's
 * start and stop calls, and each output channel has a ring that sits between the writer and the
 * driver's buffer-switch thread. Settings are taken only while closed; Open creates the driver,
 * starts the control thread and blocks until that thread has set the driver up or failed. Writers
 * convert samples into the rings and advance written_; BufferSwitch copies them into the driver's
 * half-buffers and advances played_. The first write after opening or a reset posts the start, and
 * Reset, Pause, Restart and Close are messages the control thread completes.
 */
#include "output/AsioOut.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/Thread.h"

namespace vantrel {

namespace {

using namespace std::chrono_literals;

// Commands to the control thread.
enum : std::uint32_t {
    // Command numbers posted to messages_; ControlThread acts on these and ignores any other
    // value.
    kMsgClose = 0x8096,
    kMsgStart = 0x8097,
    kMsgPause = 0x8098,
    kMsgResume = 0x8099,
    kMsgReset = 0x809A,
};

// How long an opening output waits for its channels to be connected.
constexpr auto kConnectionWait = 250ms;
// A running driver that has taken no buffer for this long has stopped without saying so
// (a sound server killed before it could tell its clients): waiting writes give up.
constexpr auto kStallLimit = 1500ms;
// How long Close waits for the control thread to stop the driver and return.
constexpr auto kCloseLimit = 2000ms;

// Driver names are handed out at most this long.
constexpr std::size_t kNameLimit = 64;

// Maps the bit depth SetFormat receives to a sample data type; any other depth is refused.
struct DataTypeOfBits {
    int bits;
    TWaveDataType type;
};
constexpr DataTypeOfBits kBitsTypes[] = {{8, wdInt8}, {16, wdInt16}, {24, wdInt24}, {32, wdInt32}};

}  // namespace

TAsioOut::TAsioOut()
{
    name_ = "TAsioOut";
    // Gives bufBytes_ a value that fits the default format before any setter runs.
    Recompute();
}

TAsioOut::~TAsioOut()
{
    // Reset goes first, so a running driver is stopped through the control thread before the close
    // is posted; on a closed output it does nothing.
    Reset();
    // Close fails only when the control thread has not ended within kCloseLimit; the join below
    // then waits without a limit.
    if (Close() || !thread_.joinable())
        return;
    // A driver that never answered: its control thread still uses this output, so it is
    // waited for here, with the close already posted to it.
    thread_.join();
    // Release runs after the join, so the driver is disposed of only once its control thread can
    // no longer call it.
    Release();
}

// ---- settings ----

void TAsioOut::DefaultMap()
{
    // Identity map: output j plays source channel j, for at most kMaxChannels outputs; 2 channels
    // give map_ {0, 1} and mapCount_ 2.
    mapCount_ = std::min(channels_, kMaxChannels);
    for (int j = 0; j < mapCount_; ++j)
        map_[j] = j;
}

void TAsioOut::Recompute()
{
    // bufBytes_ is one buffer of bufLengthMs_ in bytes; CreateBuffers later raises it to at least
    // one driver buffer.
    const unsigned frames = BufferFramesFor(sampleRate_, bufLengthMs_);
    bufBytes_ = frames * static_cast<unsigned>(GetDataBytes(dataType_) * channels_);
}

unsigned TAsioOut::GetBufferFrames() const
{
    const unsigned frameBytes = static_cast<unsigned>(GetDataBytes(dataType_) * channels_);
    // A frame size of 0 (no channels, or a type GetDataBytes sizes as 0) gives 0 frames instead of
    // a division by zero.
    return frameBytes ? bufBytes_ / frameBytes : 0;
}

bool TAsioOut::SetFormat(int channels, int bits, int sampleRate)
{
    // Only 8, 16, 24 and 32 bits are accepted; 20 bits returns false and leaves every setting as
    // it was.
    const auto* row = std::find_if(std::begin(kBitsTypes), std::end(kBitsTypes),
                                   [bits](const DataTypeOfBits& r) { return r.bits == bits; });
    if (!Closed() || row == std::end(kBitsTypes) || channels <= 0)
        return false;
    dataType_ = row->type;
    sampleRate_ = sampleRate;
    channels_ = channels;
    // Changing the format replaces any map set by SetChannelMap with the identity map.
    DefaultMap();
    Recompute();
    return true;
}

// The bool and the trailing mask are ignored, and unlike SetFormat any data type is taken.
bool TAsioOut::SetFormatEx(TWaveDataType type, bool, int sampleRate, int channels, std::uint32_t)
{
    if (!Closed() || channels <= 0)
        return false;
    dataType_ = type;
    sampleRate_ = sampleRate;
    channels_ = channels;
    DefaultMap();
    Recompute();
    return true;
}

bool TAsioOut::SetDataType(TWaveDataType type)
{
    if (!Closed())
        return false;
    dataType_ = type;
    Recompute();
    return true;
}

bool TAsioOut::SetSampleRate(int rate)
{
    if (!Closed())
        return false;
    sampleRate_ = rate;
    Recompute();
    return true;
}

bool TAsioOut::SetChannelMap(int sourceChannels, int outputChannels, std::span<const int> sources)
{
    if (!Closed() || sourceChannels <= 0)
        return false;
    // Source channels past kMaxChannels are dropped, so a map entry naming one becomes kNoBuffer
    // below.
    channels_ = std::min(sourceChannels, kMaxChannels);
    if (sources.empty()) {
        DefaultMap();
    } else {
        // The map length is outputChannels, cut to the number of sources given and to
        // kMaxChannels. For example, 2 source channels and sources {0, 1, 1, 5} for 4 outputs give
        // map_ {0, 1, 1, kNoBuffer}.
        mapCount_ = std::clamp(outputChannels, 0, std::min<int>(kMaxChannels, static_cast<int>(sources.size())));
        for (int j = 0; j < mapCount_; ++j)
            map_[j] = sources[static_cast<std::size_t>(j)] < channels_ ? sources[static_cast<std::size_t>(j)] : kNoBuffer;
    }
    Recompute();
    return true;
}

bool TAsioOut::SetBuffer(unsigned lengthMs, std::uint8_t count)
{
    // A count of 0 is refused; CreateBuffers multiplies ringFrames_ by it.
    if (!Closed() || count == 0)
        return false;
    bufLengthMs_ = lengthMs;
    numBuffers_ = count;
    Recompute();
    return true;
}

// bufSizeStep_ picks the driver buffer size through BufferSizeFor; directMonitor_ goes to
// SetInputMonitor when the driver is set up.
bool TAsioOut::SetAsioParams(int bufSizeStep, bool directMonitor)
{
    if (!Closed())
        return false;
    bufSizeStep_ = bufSizeStep;
    directMonitor_ = directMonitor;
    return true;
}

bool TAsioOut::SetDevice(int index)
{
    // Only the index in the driver list is stored here; Open creates the driver itself.
    if (!Closed() || index < 0 || index >= TAsioDrivers::Instance().Count())
        return false;
    driverIndex_ = index;
    return true;
}

int TAsioOut::GetNumDevs() { return TAsioDrivers::Instance().Count(); }

std::string TAsioOut::GetDevName(int index) { return LimitName(TAsioDrivers::Instance().Name(index), kNameLimit); }

std::string TAsioOut::LimitName(const std::string& name, std::size_t limit)
{
    // Names of limit bytes or more are cut to limit-4 bytes plus "...". With 64, a 70-byte name
    // becomes 60 bytes and the dots, 63 in all; the count is in bytes, not characters.
    return name.size() < limit ? name : name.substr(0, limit - 4) + "...";
}

long TAsioOut::BufferSizeFor(const TAsioBufferSizes& sizes, int step)
{
    // A fixed-size driver (minimum equals maximum) ignores the step.
    if (sizes.minimum == sizes.maximum)
        return sizes.minimum;
    long size;
    // With granularity -1 the minimum is doubled step times, so minimum 64 at step 2 gives 256.
    // Otherwise it grows by step granularities: 64 + 2·32 = 128. Both results are capped at the
    // maximum.
    if (sizes.granularity == -1)
        size = sizes.minimum << std::clamp(step, 0, 30);
    else
        size = sizes.minimum + step * sizes.granularity;
    return std::min(size, sizes.maximum);
}

std::vector<int> TAsioOut::BufferSources() const
{
    // One entry per driver output: the source channel its ring plays, and kNoBuffer for outputs
    // with no ring.
    std::vector<int> sources(static_cast<std::size_t>(driverOutputs_), kNoBuffer);
    for (const Channel& c : rings_)
        if (c.output < driverOutputs_)
            sources[static_cast<std::size_t>(c.output)] = c.source;
    return sources;
}

// ---- opening and the control thread ----

bool TAsioOut::Open()
{
    if (closePosted_ && !Close()) { // a close that gave up on the driver before
        // A set closePosted_ means an earlier Close timed out; this Close waits again, and the
        // open fails if the thread is still stuck.
        lastError_ = "ASIO driver '" + driverName_ + "' has not stopped since the last play";
        return false;
    }
    // A joinable thread here means the output is already open, so no second control thread is
    // started.
    if (state_ != kClosed || thread_.joinable())
        return false;
    lastError_.clear();
    driver_ = TAsioDrivers::Instance().Create(driverIndex_);
    // The name is fetched on its own, so the error message can still name the driver when Create
    // returned null.
    driverName_ = TAsioDrivers::Instance().Name(driverIndex_);
    if (!driver_) {
        lastError_ = "no ASIO driver " + std::to_string(driverIndex_);
        return false;
    }
    // Flags and events are reset before the thread starts, because ControlThread and the writers
    // read them from its first moment.
    resetRequested_ = false;
    closePosted_ = false;
    state_ = kOpening;
    ready_.ResetEvent();
    controlEnded_.ResetEvent();
    thread_ = std::thread([this] { ControlThread(); });
    // ControlThread signals either after a failed SetUpDriver, with state_ still kOpening, or
    // after the setup, with state_ kPrepared.
    ready_.Wait();
    if (state_ == kPrepared)
        return true;
    // On failure the thread returns right after setting ready_, so the join is short; Release then
    // drops the driver and its rings.
    thread_.join();
    Release();
    state_ = kClosed;
    return false;
}

void TAsioOut::ControlThread()
{
    // The guard sets controlEnded_ on every return, the early one included, so Close's wait sees
    // the thread end however it left.
    struct Ended {
        platform::Event& event;
        ~Ended() { event.Set(); }
    } ended{controlEnded_};
    platform::SetCurrentThreadPriority(priority_);
    if (!SetUpDriver()) {
        ready_.Set();
        return;
    }
    WaitForConnections();
    // startPending_ makes the first Put post kMsgStart. Until then, Reset, Pause and Restart
    // answer true without posting anything.
    startPending_ = true;
    state_ = kPrepared;
    ready_.Set();
    // The 1 ms poll rechecks state_ after each timeout; only kMsgClose ends the loop.
    while (state_ != kClosed) {
        const std::optional<platform::Message> message = messages_.GetFor(1ms);
        if (!message)
            continue;
        switch (message->msg) {
        case kMsgClose:
            // Stop's result is not checked: the loop ends and Close releases the driver either
            // way.
            driver_->Stop();
            startPending_ = true;
            state_ = kClosed;
            break;
        case kMsgStart:
        case kMsgResume:
            // A failed Start leaves state_ unchanged, and Put then reports that write as failed.
            if (driver_->Start())
                state_ = kRunning;
            break;
        case kMsgPause:
            if (driver_->Stop())
                state_ = kStopped;
            break;
        case kMsgReset:
            // The rings are zeroed and both counters set back to 0 only after Stop succeeded; the
            // next Put starts the driver again.
            if (driver_->Stop()) {
                for (Channel& c : rings_)
                    std::fill(c.ring.begin(), c.ring.end(), std::uint8_t{0});
                written_ = 0;
                played_ = 0;
                startPending_ = true;
                state_ = kPrepared;
            }
            break;
        default:
            break;
        }
        // Every message, known or not, is completed, and Post's wait on acknowledged_ depends on
        // that.
        platform::ThreadMessageQueue::Complete(*message);
    }
}

void TAsioOut::WaitForConnections()
{
    // A server's ports are connected by a patchbay or session manager once they appear;
    // sound written before that would be lost from the start of the track. A port that
    // nobody connects delays the start by the limit only.
    const auto limit = std::chrono::steady_clock::now() + kConnectionWait;
    // Rings with a negative source play nothing and are not waited for.
    const auto connected = [this] {
        return std::all_of(rings_.begin(), rings_.end(),
                           [this](const Channel& c) { return c.source < 0 || driver_->OutputConnected(c.output); });
    };
    // Polls every 1 ms: ports connected after 40 ms end the wait then, and ports nobody connects
    // end it after 250 ms.
    while (!connected() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
}

// Runs on the control thread. It checks Init, the output count, the buffer sizes and the sample
// rate in that order, and the first failure chooses the message.
bool TAsioOut::SetUpDriver()
{
    const std::string name = "ASIO driver '" + driverName_ + "'";
    if (!driver_->Init()) {
        lastError_ = name + " cannot start (is its server running?)";
        return false;
    }
    int inputs = 0;
    TAsioBufferSizes sizes;
    std::string failed;
    // driverOutputs_ is kept, because CreateBuffers stops adding rings at this many and
    // BufferSources sizes its list by it.
    if (!driver_->GetChannels(inputs, driverOutputs_) || driverOutputs_ <= 0)
        failed = "has no output channels";
    else if (!driver_->GetBufferSize(sizes))
        failed = "reports no buffer sizes";
    else if ((outputReady_ = driver_->OutputReady(), !driver_->SetSampleRate(sampleRate_)))
        failed = "refuses " + std::to_string(sampleRate_) + " Hz";
    if (failed.empty()) {
        driver_->SetInputMonitor(directMonitor_);  // not every driver has it
        asioBuffer_ = BufferSizeFor(sizes, bufSizeStep_);
        if (!CreateBuffers())
            failed = "cannot create its buffers";
    }
    if (failed.empty())
        return true;
    lastError_ = name + " " + failed;
    // Exit undoes the successful Init before the failure is reported to Open.
    driver_->Exit();
    return false;
}

bool TAsioOut::CreateBuffers()
{
    rings_.clear();
    std::vector<TAsioBufferInfo> infos;
    // Walks the map in output order: output j gets a ring when map_[j] is at least kSilent, and
    // the walk stops once driverOutputs_ rings exist.
    for (int j = 0; j < mapCount_ && static_cast<int>(infos.size()) < driverOutputs_; ++j) {
        if (map_[j] < kSilent)
            continue;
        // infos and rings_ grow in step, so infos[i] and rings_[i] describe the same output; the
        // loop below relies on that.
        infos.push_back({j, {nullptr, nullptr}});
        rings_.emplace_back();
        rings_.back().output = j;
        rings_.back().source = map_[j];
    }
    if (infos.empty() || asioBuffer_ <= 0)
        return false;
    const auto b = static_cast<std::size_t>(asioBuffer_);
    // f is one buffer of bufLengthMs_ in frames, and never less than one driver buffer.
    const std::size_t f = std::max<std::size_t>(BufferFramesFor(sampleRate_, bufLengthMs_), b);
    bufBytes_ = static_cast<unsigned>(f * static_cast<std::size_t>(GetDataBytes(dataType_) * channels_));
    // With a 256-frame driver buffer, f 4410 (100 ms at 44100 Hz) and 4 buffers, the ring holds
    // 256 + 4·4410 = 17896 frames; if f equals b, it holds 4·256 = 1024.
    ringFrames_ = f == b ? numBuffers_ * b : b + numBuffers_ * f;

    // this is the context handed back to the static callbacks, so the object must outlive the
    // running driver.
    const TAsioCallbacks callbacks{OnBufferSwitch, OnAsioMessage, this};
    if (!driver_->CreateBuffers(infos, asioBuffer_, callbacks))
        return false;
    long inLatency = 0, outLatency = 0;
    driver_->GetLatencies(inLatency, outLatency);
    for (std::size_t i = 0; i < rings_.size(); ++i) {
        Channel& c = rings_[i];
        c.info = infos[i];
        TAsioChannelInfo info;
        info.channel = c.output;
        // If any channel's info fails, the created buffers are disposed of and the whole setup
        // fails.
        if (!driver_->GetChannelInfo(info)) {
            driver_->DisposeBuffers();
            return false;
        }
        c.bytes = AsioSampleBytes(info.type);
        // A type without a conversion leaves its channel silent.
        c.converter.SetFormats(dataType_, info.type);
        c.converter.SetChannels(channels_);
        // Each ring holds ringFrames_ samples in the driver's own sample type, so BufferSwitch
        // only copies bytes.
        c.ring.assign(ringFrames_ * static_cast<std::size_t>(c.bytes), 0);
    }
    written_ = 0;
    played_ = 0;
    return true;
}

bool TAsioOut::Post(std::uint32_t message)
{
    // Posts to the control thread and waits for the acknowledgement; it returns false when no
    // thread runs or the wait times out.
    if (!thread_.joinable())
        return false;
    acknowledged_.ResetEvent();
    messages_.Post(message, 0, 0, &acknowledged_);
    // Twice one driver buffer, and never so short that a busy machine misses it.
    const long ms = std::max<long>(asioBuffer_ * 2000 / std::max(sampleRate_, 1), 200);
    // On a timeout, callers still judge the command by state_.
    return acknowledged_.WaitFor(std::chrono::milliseconds(ms));
}

void TAsioOut::Release()
{
    // Undoes what Open and CreateBuffers built and zeroes the counters; every caller runs it only
    // after joining the control thread.
    if (driver_) {
        driver_->DisposeBuffers();
        driver_->Exit();
    }
    driver_.reset();
    rings_.clear();
    ringFrames_ = 0;
    asioBuffer_ = 0;
    written_ = 0;
    played_ = 0;
}

bool TAsioOut::Close()
{
    // Already closed with no thread: there is nothing to wait for.
    if (state_ == kClosed && !thread_.joinable())
        return true;
    // kMsgClose is posted only once; a Close retried after a timeout just waits again.
    if (!closePosted_) {
        closePosted_ = true;
        messages_.Post(kMsgClose);
    }
    // A driver stuck in a call holds the control thread: the output gives up waiting after
    // the limit, and a later Close (or the next Open) finishes once the thread has ended.
    if (!controlEnded_.WaitFor(kCloseLimit)) {
        lastError_ = "ASIO driver '" + driverName_ + "' does not answer";
        return false;
    }
    // controlEnded_ is set as the thread returns, so this join finishes at once.
    thread_.join();
    Release();
    state_ = kClosed;
    closePosted_ = false;
    return true;
}

// ---- commands ----

bool TAsioOut::Reset()
{
    if (Closed())
        return false;
    // While a start is pending the driver is not running, so there is nothing to stop or clear.
    if (startPending_)
        return true;
    Post(kMsgReset);
    // True once the control thread has stopped the driver, zeroed the rings and set kPrepared.
    return state_ == kPrepared;
}

bool TAsioOut::Pause()
{
    if (startPending_)
        return true;
    // Stops the driver without zeroing the rings, so Restart plays on from the frames still
    // queued.
    Post(kMsgPause);
    return state_ == kStopped;
}

bool TAsioOut::Restart()
{
    if (startPending_)
        return true;
    Post(kMsgResume);
    return state_ == kRunning;
}

// ---- writing ----

bool TAsioOut::Write(const void* data, std::size_t bytes)
{
    const std::size_t frameBytes = static_cast<std::size_t>(GetDataBytes(dataType_) * channels_);
    // Bytes are cut to whole frames: with 4-byte frames, 10 bytes write 2 frames. A write of less
    // than one frame becomes the drain.
    return WriteFrames(data, frameBytes ? bytes / frameBytes : 0);
}

bool TAsioOut::WriteFrames(const void* data, std::size_t frames) { return Put(frames, data, nullptr); }

bool TAsioOut::WritePlanar(const void* const* channels, std::size_t frames) { return Put(frames, nullptr, channels); }

bool TAsioOut::Stalled(TProgress& progress)
{
    const std::uint64_t switches = switches_.load();
    const auto now = std::chrono::steady_clock::now();
    // progress holds the switch count and the time it last changed. A new switch, or any state
    // other than kRunning, restarts the clock, so only kStallLimit of a running driver with no
    // switch counts.
    if (state_ != kRunning || switches != progress.switches) {
        progress = {switches, now};
        return false;
    }
    if (now - progress.since < kStallLimit)
        return false;
    if (lastError_.empty())
        lastError_ = "ASIO driver '" + driverName_ + "' stopped taking sound (its device or server went away)";
    return true;
}

bool TAsioOut::WaitForRoom(std::size_t frames)
{
    TProgress progress;
    for (;;) {
        if (state_ == kClosed)
            return false;
        // resetRequested_ is set by the driver's reset message and cleared only by Open, so writes
        // fail until the output is reopened.
        if (resetRequested_) {
            if (lastError_.empty())
                lastError_ = "ASIO driver '" + driverName_ + "' stopped (its device or server went away)";
            return false;
        }
        // Free room is ringFrames_ minus the frames in flight: with 17896 frames, written 20000
        // and played 4000, 1896 frames are free.
        if (ringFrames_ - (written_.load() - played_.load(std::memory_order_acquire)) >= frames)
            return true;
        if (Stalled(progress))
            return false;
        std::this_thread::sleep_for(1ms);
    }
}

bool TAsioOut::Put(std::size_t frames, const void* interleaved, const void* const* planar)
{
    if (state_ == kClosed || !driver_)
        return false;
    if (frames == 0) {
        // The drain: wait until the driver has taken every frame, then for one more buffer
        // switch, by which the half-buffer with the last of them has gone out.
        TProgress progress;
        bool stalled = false;
        // stalled is recorded inside the condition, so the result can tell a stall from a finished
        // drain.
        const auto draining = [&] { return state_ == kRunning && !resetRequested_ && !(stalled = Stalled(progress)); };
        while (draining() && written_.load() != played_.load(std::memory_order_acquire))
            std::this_thread::sleep_for(1ms);
        const std::uint64_t switches = switches_.load();
        while (draining() && switches_.load() == switches)
            std::this_thread::sleep_for(1ms);
        return !resetRequested_ && !stalled;
    }
    // A write longer than the whole ring could never fit, so it fails at once instead of waiting.
    if (frames > ringFrames_ || !WaitForRoom(frames))
        return false;

    // Into the rings from the write position on, in two pieces where the ring wraps.
    const std::size_t at = written_.load() % ringFrames_;
    // With a ring of 1000 frames, at 900 and 250 frames to write, 100 go to the end and 150 to the
    // start.
    const std::size_t first = std::min(frames, ringFrames_ - at);
    const std::size_t sourceBytes = static_cast<std::size_t>(GetDataBytes(dataType_));
    for (Channel& c : rings_) {
        // Rings without a source or without a conversion routine are skipped and keep the zeros
        // they were filled with.
        if (c.source < 0 || !c.converter.HasRoutine())
            continue;
        const auto bytes = static_cast<std::size_t>(c.bytes);
        std::uint8_t* ring = c.ring.data();
        if (planar) {
            // planar[c.source] is that source channel's own block, so the second piece starts
            // first samples into it.
            const auto* source = static_cast<const std::uint8_t*>(planar[c.source]);
            c.converter.Convert(first, source, ring + at * bytes);
            c.converter.Convert(frames - first, source + first * sourceBytes, ring);
        } else {
            const auto* source = static_cast<const std::uint8_t*>(interleaved);
            c.converter.ConvertChannel(first, source, c.source, ring + at * bytes);
            // Interleaved input advances by whole frames: first × sample bytes × channels_.
            c.converter.ConvertChannel(frames - first, source + first * sourceBytes * static_cast<std::size_t>(channels_),
                                       c.source, ring);
        }
    }
    // Release ordering makes the converted samples visible before BufferSwitch sees the larger
    // written_.
    written_.fetch_add(frames, std::memory_order_release);

    // The first write after opening or a reset starts the driver, so it begins with the frames
    // just written already queued.
    if (startPending_) {
        Post(kMsgStart);
        // If the start failed or was not acknowledged, the frames stay queued and startPending_
        // stays set, so the next write tries again.
        if (state_ != kRunning)
            return false;
        startPending_ = false;
    }
    return true;
}

// ---- the driver's side ----

void TAsioOut::OnBufferSwitch(long half, void* self) { static_cast<TAsioOut*>(self)->BufferSwitch(half); }

void TAsioOut::BufferSwitch(long half)
{
    // Runs on the driver's thread: no lock, no allocation. The frames between played_ and
    // written_ belong to this side until played_ moves past them.
    const auto b = static_cast<std::size_t>(asioBuffer_);
    const std::uint64_t read = played_.load();
    const std::uint64_t available = written_.load(std::memory_order_acquire) - read;
    // Takes at most one driver buffer: 100 frames available against b = 256 copies 100 frames and
    // silences the other 156.
    const std::size_t take = available < b ? static_cast<std::size_t>(available) : b;
    const std::size_t at = read % ringFrames_;
    const std::size_t first = std::min(take, ringFrames_ - at);
    for (Channel& c : rings_) {
        // half & 1 keeps the index at 0 or 1 whatever value the driver passes.
        auto* out = static_cast<std::uint8_t*>(c.info.buffers[half & 1]);
        const auto bytes = static_cast<std::size_t>(c.bytes);
        std::memcpy(out, c.ring.data() + at * bytes, first * bytes);
        std::memcpy(out + first * bytes, c.ring.data(), (take - first) * bytes);
        std::memset(out + take * bytes, 0, (b - take) * bytes);  // an underrun plays silence
    }
    // played_ moves only after the copy, with release ordering, so the writer reuses those frames
    // only once they have been read.
    played_.store(read + take, std::memory_order_release);
    switches_.fetch_add(1, std::memory_order_release);
    // Called only when the driver asked for it during setup.
    if (outputReady_)
        driver_->OutputReady();
}

// Static, because the driver calls it with the context from CreateBuffers. Only a reset request
// touches the object, and the writers see it in WaitForRoom and in the drain.
long TAsioOut::OnAsioMessage(long selector, long value, void* self)
{
    switch (selector) {
    case kAsioSelectorSupported:
        // Answers which selectors this host handles: 1 for the listed ones, 0 for any other.
        return value == kAsioEngineVersion || value == kAsioResetRequest || value == kAsioResyncRequest ||
                       value == kAsioLatenciesChanged || value == kAsioSupportsTimeInfo ||
                       value == kAsioSupportsTimeCode || value == kAsioOverload
                   ? 1
                   : 0;
    case kAsioEngineVersion:
        return 2;
    case kAsioResetRequest:
        // No reset happens here; the flag only makes waiting and later writes fail.
        static_cast<TAsioOut*>(self)->resetRequested_ = true;
        return 1;
    case kAsioOverload:
        return 1;
    default:
        return 0;
    }
}

}  // namespace vantrel
