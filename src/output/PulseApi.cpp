#include "output/PulseApi.h"

#include "platform/SharedLibrary.h"

namespace vantrel {

namespace {

TPulseApi LoadPulse(platform::SharedLibrary& library)
{
    TPulseApi api;
    api.loaded = library.Loaded();
#define VANTREL_PULSE_RESOLVE(name) api.loaded = api.loaded && library.Resolve(api.name, #name);
    VANTREL_PULSE_FUNCTIONS(VANTREL_PULSE_RESOLVE)
#undef VANTREL_PULSE_RESOLVE
    if (!api.loaded)
        api.error = library.Error();
    return api;
}

} // namespace

const TPulseApi& Pulse()
{
    static platform::SharedLibrary library("libpulse.so.0");
    static const TPulseApi api = LoadPulse(library);
    return api;
}

} // namespace vantrel
