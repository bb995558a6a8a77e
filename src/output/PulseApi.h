// The PulseAudio client library, loaded the first time the PulseAudio output is used. Its
// functions are called through Pulse(), by the names the library gives them.
#pragma once

#include <pulse/pulseaudio.h>

#include <string>

#include "platform/SharedLibrary.h"

namespace vantrel {

#define VANTREL_PULSE_FUNCTIONS(X)                                                                      \
    X(pa_context_connect) X(pa_context_disconnect) X(pa_context_errno) X(pa_context_get_sink_info_list) \
    X(pa_context_get_state) X(pa_context_new) X(pa_context_rttime_new) X(pa_context_set_state_callback) \
    X(pa_context_unref) X(pa_operation_cancel) X(pa_operation_get_state) X(pa_operation_unref)         \
    X(pa_rtclock_now) X(pa_sample_spec_valid) X(pa_stream_connect_playback) X(pa_stream_cork)          \
    X(pa_stream_disconnect) X(pa_stream_drain) X(pa_stream_flush) X(pa_stream_get_state) X(pa_stream_new) \
    X(pa_stream_set_state_callback) X(pa_stream_set_write_callback) X(pa_stream_unref)                 \
    X(pa_stream_writable_size) X(pa_stream_write) X(pa_strerror) X(pa_threaded_mainloop_free)          \
    X(pa_threaded_mainloop_get_api) X(pa_threaded_mainloop_lock) X(pa_threaded_mainloop_new)           \
    X(pa_threaded_mainloop_signal) X(pa_threaded_mainloop_start) X(pa_threaded_mainloop_stop)          \
    X(pa_threaded_mainloop_unlock) X(pa_threaded_mainloop_wait)

VANTREL_LIBRARY_TABLE(TPulseApi, VANTREL_PULSE_FUNCTIONS);

// The library's functions, loaded on the first call (from any thread).
const TPulseApi& Pulse();

} // namespace vantrel
