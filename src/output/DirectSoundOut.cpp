/*
 * Plays audio through a sound server reached with the Pulse client library, called through the
 * function table Pulse() returns. TPulseConnection owns a threaded event loop and a context; its
 * WaitFor sleeps on the loop until a condition holds, the context dies or a timer runs out, and
 * every callback here only signals the loop so the waiter rechecks its condition. TDirectSoundOut
 * opens one connection and one playback stream per Open, sizing the server's buffer from the
 * segment length and count, and its calls on the stream hold the connection's lock. Write feeds
 * the stream as room appears, a zero-byte write drains it, and Reset, Pause and Restart flush or
 * cork it.
 */
#include "output/DirectSoundOut.h"
#include "output/PulseApi.h"

#include <pulse/rtclock.h>

#include <algorithm>

namespace vantrel {

namespace {

// How long the server may take to answer a command (cork, flush, connect).
constexpr unsigned kCommandMs = 5000;

// Each callback only wakes the thread waiting in WaitFor; the state it cares about is read again
// by that waiter's condition.
void WakeOnContextState(pa_context*, void* connection) { static_cast<TPulseConnection*>(connection)->Signal(); }
void WakeOnStream(pa_stream*, void* connection) { static_cast<TPulseConnection*>(connection)->Signal(); }
void WakeOnWritable(pa_stream*, std::size_t, void* connection) { static_cast<TPulseConnection*>(connection)->Signal(); }
void WakeOnSuccess(pa_stream*, int, void* connection) { static_cast<TPulseConnection*>(connection)->Signal(); }

// Lives on the waiter's stack; its timer event is freed before WaitFor returns, so the callback
// never reaches it after that.
struct TimedOut {
    TPulseConnection* connection;
    bool passed = false;
};
void WakeOnTime(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
{
    auto* timer = static_cast<TimedOut*>(data);
    timer->passed = true;
    timer->connection->Signal();
}

}  // namespace

// ---- the connection ----

TPulseConnection::TPulseConnection(const char* clientName)
{
    // Each failure returns with error_ set and without connecting, leaving the reason for the
    // caller.
    if (!Pulse().loaded) {
        error_ = "no sound server client: " + Pulse().error;
        return;
    }
    loop_ = Pulse().pa_threaded_mainloop_new();
    if (!loop_) {
        error_ = "cannot start the sound server's event loop";
        return;
    }
    context_ = Pulse().pa_context_new(Pulse().pa_threaded_mainloop_get_api(loop_), clientName);
    if (!context_ || Pulse().pa_threaded_mainloop_start(loop_) < 0) {
        error_ = "cannot start the sound server's event loop";
        return;
    }
    // The loop thread already runs, so the callback is installed and the connection started under
    // the loop's lock.
    Lock lock(*this);
    Pulse().pa_context_set_state_callback(context_, WakeOnContextState, this);
    // With PA_CONTEXT_NOAUTOSPAWN a missing server is reported rather than started.
    if (Pulse().pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error_ = std::string("cannot reach the sound server: ") + Pulse().pa_strerror(Pulse().pa_context_errno(context_));
        return;
    }
    // The wait ends on READY, on a dead context or after kCommandMs; success is read from the
    // state afterwards, not from the wait's result.
    WaitFor([this] { return Pulse().pa_context_get_state(context_) == PA_CONTEXT_READY; }, kCommandMs);
    connected_ = Pulse().pa_context_get_state(context_) == PA_CONTEXT_READY;
    if (!connected_)
        error_ = std::string("cannot reach the sound server: ") + Pulse().pa_strerror(Pulse().pa_context_errno(context_));
}

TPulseConnection::~TPulseConnection()
{
    // The state callback is removed before disconnecting so nothing signals an object being
    // destroyed; the loop is stopped outside the lock, as pa_threaded_mainloop_stop requires, and
    // before the context is released.
    if (context_) {
        {
            Lock lock(*this);
            Pulse().pa_context_set_state_callback(context_, nullptr, nullptr);
            Pulse().pa_context_disconnect(context_);
        }
        Pulse().pa_threaded_mainloop_stop(loop_);
        Pulse().pa_context_unref(context_);
    }
    if (loop_) {
        Pulse().pa_threaded_mainloop_stop(loop_);
        Pulse().pa_threaded_mainloop_free(loop_);
    }
}

bool TPulseConnection::ContextAlive() const
{
    return PA_CONTEXT_IS_GOOD(Pulse().pa_context_get_state(context_));
}

// Must be called with the lock held, since pa_threaded_mainloop_wait releases it while sleeping. A
// timeoutMs of 0 waits without limit; otherwise a timer event sets timer.passed and signals. The
// result is the condition's last value, so a dead context or a timeout returns false.
bool TPulseConnection::WaitFor(const std::function<bool()>& done, unsigned timeoutMs)
{
    TimedOut timer{this};
    pa_time_event* event = nullptr;
    if (timeoutMs)
        event = Pulse().pa_context_rttime_new(context_, Pulse().pa_rtclock_now() + pa_usec_t{timeoutMs} * 1000, WakeOnTime, &timer);
    bool ok;
    while (!(ok = done()) && ContextAlive() && !timer.passed)
        Pulse().pa_threaded_mainloop_wait(loop_);
    if (event)
        Pulse().pa_threaded_mainloop_get_api(loop_)->time_free(event);
    return ok;
}

bool TPulseConnection::Finish(pa_operation* operation, unsigned timeoutMs)
{
    // A null operation means the request was never sent, which counts as failure.
    if (!operation)
        return false;
    const bool done =
        WaitFor([operation] { return Pulse().pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, timeoutMs);
    // A timed-out operation is cancelled, and every operation is unreferenced; only one that ended
    // DONE counts as success.
    if (!done)
        Pulse().pa_operation_cancel(operation);
    const bool ok = done && Pulse().pa_operation_get_state(operation) == PA_OPERATION_DONE;
    Pulse().pa_operation_unref(operation);
    return ok;
}

// ---- the output ----

void TDirectSoundOut::StreamDeleter::operator()(pa_stream* stream) const
{
    // Callbacks are cleared before disconnecting so the stream cannot signal a connection that is
    // going away; callers hold the lock around this.
    Pulse().pa_stream_set_state_callback(stream, nullptr, nullptr);
    Pulse().pa_stream_set_write_callback(stream, nullptr, nullptr);
    Pulse().pa_stream_disconnect(stream);
    Pulse().pa_stream_unref(stream);
}

TDirectSoundOut::TDirectSoundOut()
{
    name_ = "TDirectSoundOut";
    format_ = MakePcmFormat(2, 16, 44100);
    Recompute();
}

TDirectSoundOut::~TDirectSoundOut() { Close(); }

// Segment bytes are one buffer's frames times the block align: 44100 Hz, 500 ms and 4-byte frames
// give 22050 * 4 = 88200.
void TDirectSoundOut::Recompute()
{
    segBytes_ = BufferFramesFor(static_cast<int>(format_.samplesPerSec), bufLengthMs_) * format_.blockAlign;
}

unsigned TDirectSoundOut::GetBufferFrames() const
{
    return format_.blockAlign ? segBytes_ / format_.blockAlign : 0;
}

bool TDirectSoundOut::SetFormat(int channels, int bits, int sampleRate)
{
    // The format is fixed while a stream is open.
    if (stream_)
        return false;
    format_ = MakePcmFormat(channels, bits, sampleRate);
    Recompute();
    return true;
}

bool TDirectSoundOut::SetFormatEx(TWaveDataType type, bool extensible, int sampleRate, int channels,
                                  std::uint32_t channelMask)
{
    if (stream_)
        return false;
    format_ = MakeFormatEx(type, extensible, sampleRate, channels, channelMask);
    Recompute();
    return true;
}

bool TDirectSoundOut::SetDeviceQueue(unsigned keepMs)
{
    if (stream_)
        return false;
    keepMs_ = keepMs;
    return true;
}

bool TDirectSoundOut::SetBuffer(unsigned lengthMs, std::uint8_t count)
{
    if (stream_ || count == 0)
        return false;
    bufLengthMs_ = lengthMs;
    numBuffers_ = count;
    Recompute();
    return true;
}

namespace {
struct SinkList {
    TPulseConnection* connection;
    std::vector<TDirectSoundOut::TDevInfo> sinks;
};
// Called once per sink and once more with eol set at the end or on error, which wakes the waiter;
// a sink shows its description, or its name when the description is empty.
void AddSink(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* list = static_cast<SinkList*>(data);
    if (eol == 0 && info)
        list->sinks.push_back({info->description && *info->description ? info->description : info->name, info->name});
    else
        list->connection->Signal();
}
}  // namespace

int TDirectSoundOut::GetNumDevs()
{
    // Entry 0 is the server's default sink, named by an empty string; the list is rebuilt on each
    // call through a fresh connection and holds only that entry when the server cannot be reached.
    devices_.clear();
    devices_.push_back({"Default sink", ""});
    TPulseConnection connection("Vantrel CD Player");
    if (connection.Connected()) {
        TPulseConnection::Lock lock(connection);
        SinkList list{&connection, {}};
        connection.Finish(Pulse().pa_context_get_sink_info_list(connection.Context(), AddSink, &list), kCommandMs);
        devices_.insert(devices_.end(), list.sinks.begin(), list.sinks.end());
    }
    return static_cast<int>(devices_.size());
}

std::string TDirectSoundOut::GetDevName(int index)
{
    // Names come from the list the last GetNumDevs built; an index outside it gives an empty name.
    return index >= 0 && index < static_cast<int>(devices_.size())
               ? devices_[static_cast<std::size_t>(index)].description
               : std::string();
}

bool TDirectSoundOut::SetDevice(int index)
{
    if (stream_)
        return false;
    GetNumDevs();
    // Refreshes the list, then falls back to entry 0, the default sink, for an index outside it,
    // so no index is refused here.
    sink_ = devices_[index >= 0 && index < static_cast<int>(devices_.size()) ? static_cast<std::size_t>(index) : 0].sink;
    return true;
}

bool TDirectSoundOut::SetDevice(const std::string& sink)
{
    if (stream_)
        return false;
    sink_ = sink;
    return true;
}

// Matches tag, sample bits and container bits together, so 24 bits in a 32-bit container map to
// S24_32LE while packed 24 bits map to S24LE; 8-bit PCM is unsigned. Any other layout, Float64
// among them, gives PA_SAMPLE_INVALID.
pa_sample_format_t TDirectSoundOut::PulseFormat(const TWaveFormat& format)
{
    struct Row {
        TSampleLayout layout;
        pa_sample_format_t pulse;
    };
    static constexpr Row kRows[] = {
        {kWaveFormatPcm, 8, 8, PA_SAMPLE_U8},
        {kWaveFormatPcm, 16, 16, PA_SAMPLE_S16LE},
        {kWaveFormatPcm, 24, 24, PA_SAMPLE_S24LE},
        {kWaveFormatPcm, 24, 32, PA_SAMPLE_S24_32LE},
        {kWaveFormatPcm, 32, 32, PA_SAMPLE_S32LE},
        {kWaveFormatIeeeFloat, 32, 32, PA_SAMPLE_FLOAT32LE},
    };
    const TSampleLayout layout = SampleLayoutOf(format);
    for (const Row& row : kRows)
        if (row.layout == layout)
            return row.pulse;
    return PA_SAMPLE_INVALID;
}

void TDirectSoundOut::Fail(const std::string& what)
{
    // Keeps the first reason only, so a later failure does not hide the one that started it.
    if (lastError_.empty())
        lastError_ = "sound server" + (sink_.empty() ? std::string() : " sink '" + sink_ + "'") + ": " + what;
}

bool TDirectSoundOut::Open()
{
    if (stream_)
        return false;
    // Each Open starts with no error, as the interface's rule for lastError_ asks.
    lastError_.clear();
    if (!Pulse().loaded) {
        lastError_ = "no sound server client: " + Pulse().error;
        return false;
    }
    pa_sample_spec sampleFormat{PulseFormat(format_), format_.samplesPerSec, static_cast<std::uint8_t>(format_.channels)};
    // A zero segment, from a zero rate or length, is refused along with formats the server does
    // not take.
    if (sampleFormat.format == PA_SAMPLE_INVALID || segBytes_ == 0 || !Pulse().pa_sample_spec_valid(&sampleFormat)) {
        Fail("no such sample format");
        return false;
    }
    auto connection = std::make_unique<TPulseConnection>("Vantrel CD Player");
    if (!connection->Connected()) {
        lastError_ = connection->Error();
        return false;
    }
    // Taken after the connection and before the stream, so on a failed return the stream is
    // deleted under the lock and the connection destroyed only after the lock is released.
    TPulseConnection::Lock lock(*connection);
    std::unique_ptr<pa_stream, StreamDeleter> stream(Pulse().pa_stream_new(connection->Context(), "CD audio", &sampleFormat, nullptr));
    if (!stream) {
        Fail(Pulse().pa_strerror(Pulse().pa_context_errno(connection->Context())));
        return false;
    }
    Pulse().pa_stream_set_state_callback(stream.get(), WakeOnStream, connection.get());
    Pulse().pa_stream_set_write_callback(stream.get(), WakeOnWritable, connection.get());
    // The server holds the numBuffers segments; playback starts once one segment is in.
    // A caller that keeps the queue itself has the server hold only what it asked for.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = segBytes_ * numBuffers_;
    attr.prebuf = segBytes_;
    // With a kept amount, e.g. 100 ms at 44100 Hz and 4-byte frames = 4410 * 4 = 17640 bytes, the
    // target length is the smaller of that and the full queue, at least one frame, and playback
    // waits until all of it is in.
    if (keepMs_ > 0) {
        const unsigned keepBytes = std::max(BufferFramesFor(static_cast<int>(format_.samplesPerSec), keepMs_), 1u) *
                                   format_.blockAlign;
        attr.tlength = std::min(keepBytes, attr.tlength);
        attr.prebuf = attr.tlength;
    }
    // -1 leaves these sizes to the server.
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    if (Pulse().pa_stream_connect_playback(stream.get(), sink_.empty() ? nullptr : sink_.c_str(), &attr,
                                   PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
        Fail(Pulse().pa_strerror(Pulse().pa_context_errno(connection->Context())));
        return false;
    }
    pa_stream* s = stream.get();
    // Waits until the stream leaves CREATING; only READY counts, so a failed or timed-out
    // connection is reported.
    connection->WaitFor([s] { return Pulse().pa_stream_get_state(s) != PA_STREAM_CREATING; }, kCommandMs);
    if (Pulse().pa_stream_get_state(s) != PA_STREAM_READY) {
        Fail(Pulse().pa_strerror(Pulse().pa_context_errno(connection->Context())));
        return false;
    }
    // The stream and connection are kept only once every step succeeded; idle_ makes a drain
    // before any write return at once.
    idle_ = true;
    paused_ = false;
    stream_ = std::move(stream);
    connection_ = std::move(connection);
    return true;
}

void TDirectSoundOut::Release()
{
    // Without a connection nothing is open.
    if (!connection_)
        return;
    {
        // The stream is deleted under the lock; the connection is destroyed after the lock's scope
        // ends, since its destructor stops the loop.
        TPulseConnection::Lock lock(*connection_);
        stream_.reset();
    }
    connection_.reset();
}

bool TDirectSoundOut::Close()
{
    if (!stream_)
        return false;
    Release();
    return true;
}

bool TDirectSoundOut::StreamReady()
{
    // Checks both the stream and the context, and records which of them was lost.
    if (Pulse().pa_stream_get_state(stream_.get()) == PA_STREAM_READY && connection_->ContextAlive())
        return true;
    Fail(connection_->ContextAlive() ? "the stream was ended (the sink went away)" : "the server went away");
    return false;
}

bool TDirectSoundOut::Write(const void* data, std::size_t bytes)
{
    if (!stream_)
        return false;
    TPulseConnection::Lock lock(*connection_);
    if (!StreamReady())
        return false;
    pa_stream* s = stream_.get();
    if (bytes == 0) {
        // The drain: play out what is queued, then report the end.
        if (idle_ || paused_)
            return false;
        // The wait allows the whole queue to play plus the command time: 500 ms * 2 buffers + 5000
        // = 6000 ms. A failed drain calls StreamReady only to record a lost stream.
        const unsigned queuedMs = bufLengthMs_ * numBuffers_;
        if (!connection_->Finish(Pulse().pa_stream_drain(s, WakeOnSuccess, connection_.get()), queuedMs + kCommandMs))
            StreamReady();
        // The drain always returns false, as the end of playback, and leaves the stream idle.
        idle_ = true;
        return false;
    }
    const auto* at = static_cast<const std::uint8_t*>(data);
    while (bytes > 0) {
        std::size_t room = 0;
        // Waits for the server to take data; -1 from pa_stream_writable_size is an error and
        // counts as no room, and a stream that left READY ends the wait. A timeout of 0 waits
        // without limit.
        const bool spaced = connection_->WaitFor(
            [s, &room] {
                const std::size_t writable = Pulse().pa_stream_writable_size(s);
                room = writable == static_cast<std::size_t>(-1) ? 0 : writable;
                return room > 0 || Pulse().pa_stream_get_state(s) != PA_STREAM_READY;
            },
            timeoutMs_);
        if (!StreamReady() || !spaced)
            return false;
        // Writes at most the room there is, so a large block goes out over several waits; the null
        // free callback has the library copy the data.
        const std::size_t take = std::min(room, bytes);
        if (Pulse().pa_stream_write(s, at, take, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            Fail(Pulse().pa_strerror(Pulse().pa_context_errno(connection_->Context())));
            return false;
        }
        at += take;
        bytes -= take;
        idle_ = false;
    }
    return true;
}

bool TDirectSoundOut::Reset()
{
    if (!stream_)
        return false;
    TPulseConnection::Lock lock(*connection_);
    idle_ = true;
    // idle_ is set first so a drain after the flush returns at once; the flush discards the queued
    // audio.
    return StreamReady() && connection_->Finish(Pulse().pa_stream_flush(stream_.get(), WakeOnSuccess, connection_.get()), kCommandMs);
}

bool TDirectSoundOut::Pause()
{
    if (!stream_)
        return false;
    TPulseConnection::Lock lock(*connection_);
    // paused_ is set even when the cork fails, so a later drain returns without waiting.
    paused_ = true;
    return StreamReady() && connection_->Finish(Pulse().pa_stream_cork(stream_.get(), 1, WakeOnSuccess, connection_.get()), kCommandMs);
}

bool TDirectSoundOut::Restart()
{
    if (!stream_)
        return false;
    TPulseConnection::Lock lock(*connection_);
    // Uncorking clears paused_ whatever the server answers.
    paused_ = false;
    return StreamReady() && connection_->Finish(Pulse().pa_stream_cork(stream_.get(), 0, WakeOnSuccess, connection_.get()), kCommandMs);
}

}  // namespace vantrel
