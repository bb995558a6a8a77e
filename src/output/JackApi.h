// The JACK client library, loaded the first time the JACK driver is opened. Its functions
// are called through Jack(), by the names the library gives them.
#pragma once

#include <jack/jack.h>

#include <string>

#include "platform/SharedLibrary.h"

namespace vantrel {

#define VANTREL_JACK_FUNCTIONS(X)                                                                     \
    X(jack_activate) X(jack_client_close) X(jack_client_open) X(jack_deactivate) X(jack_get_buffer_size) \
    X(jack_get_sample_rate) X(jack_on_shutdown) X(jack_port_connected) X(jack_port_get_buffer)         \
    X(jack_port_register) X(jack_port_unregister) X(jack_set_error_function) X(jack_set_info_function) \
    X(jack_set_process_callback)

VANTREL_LIBRARY_TABLE(TJackApi, VANTREL_JACK_FUNCTIONS);

// The library's functions, loaded on the first call (from any thread).
const TJackApi& Jack();

} // namespace vantrel
