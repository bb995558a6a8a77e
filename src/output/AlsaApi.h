// The ALSA library, loaded the first time the ALSA output is used: loading it with the
// program cost part of every start, and a session that plays through a sound server never
// needs it. Its functions are called through Alsa(), by the names the library gives them.
#pragma once

#include <alsa/asoundlib.h>

#include <string>

#include "platform/SharedLibrary.h"

namespace vantrel {

#define VANTREL_ALSA_FUNCTIONS(X)                                                                             \
    X(snd_device_name_free_hint) X(snd_device_name_get_hint) X(snd_device_name_hint)                          \
    X(snd_lib_error_set_handler) X(snd_pcm_close) X(snd_pcm_delay) X(snd_pcm_drop) X(snd_pcm_hw_params)      \
    X(snd_pcm_hw_params_any) X(snd_pcm_hw_params_free) X(snd_pcm_hw_params_get_channels)                      \
    X(snd_pcm_hw_params_get_format) X(snd_pcm_hw_params_get_rate) X(snd_pcm_hw_params_malloc)                 \
    X(snd_pcm_hw_params_set_access) X(snd_pcm_hw_params_set_buffer_time_near) X(snd_pcm_hw_params_set_channels) \
    X(snd_pcm_hw_params_set_format) X(snd_pcm_hw_params_set_period_time_near) X(snd_pcm_hw_params_set_rate)   \
    X(snd_pcm_open) X(snd_pcm_pause) X(snd_pcm_prepare) X(snd_pcm_recover) X(snd_pcm_state) X(snd_pcm_wait)   \
    X(snd_pcm_writei) X(snd_strerror)

VANTREL_LIBRARY_TABLE(TAlsaApi, VANTREL_ALSA_FUNCTIONS);

// The library's functions, loaded on the first call (from any thread).
const TAlsaApi& Alsa();

} // namespace vantrel
