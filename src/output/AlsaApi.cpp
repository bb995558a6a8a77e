#include "output/AlsaApi.h"

namespace vantrel {

bool TAlsaApi::ResolveAll(TAlsaApi& api, platform::SharedLibrary& library)
{
    bool all = true;
#define VANTREL_ALSA_RESOLVE(name) all = all && library.Resolve(api.name, #name);
    VANTREL_ALSA_FUNCTIONS(VANTREL_ALSA_RESOLVE)
#undef VANTREL_ALSA_RESOLVE
    return all;
}

const TAlsaApi& Alsa()
{
    return platform::LoadedApi<TAlsaApi>("libasound.so.2");
}

} // namespace vantrel
