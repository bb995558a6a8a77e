#include "output/PulseApi.h"

namespace vantrel {

bool TPulseApi::ResolveAll(TPulseApi& api, platform::SharedLibrary& library)
{
    bool all = true;
#define VANTREL_PULSE_RESOLVE(name) all = all && library.Resolve(api.name, #name);
    VANTREL_PULSE_FUNCTIONS(VANTREL_PULSE_RESOLVE)
#undef VANTREL_PULSE_RESOLVE
    return all;
}

const TPulseApi& Pulse()
{
    return platform::LoadedApi<TPulseApi>("libpulse.so.0");
}

} // namespace vantrel
