#include "output/JackApi.h"

namespace vantrel {

bool TJackApi::ResolveAll(TJackApi& api, platform::SharedLibrary& library)
{
    bool all = true;
#define VANTREL_JACK_RESOLVE(name) all = all && library.Resolve(api.name, #name);
    VANTREL_JACK_FUNCTIONS(VANTREL_JACK_RESOLVE)
#undef VANTREL_JACK_RESOLVE
    return all;
}

const TJackApi& Jack()
{
    return platform::LoadedApi<TJackApi>("libjack.so.0");
}

} // namespace vantrel
