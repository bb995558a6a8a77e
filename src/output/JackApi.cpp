#include "output/JackApi.h"

#include "platform/SharedLibrary.h"

namespace vantrel {

namespace {

TJackApi LoadJack(platform::SharedLibrary& library)
{
    TJackApi api;
    api.loaded = library.Loaded();
#define VANTREL_JACK_RESOLVE(name) api.loaded = api.loaded && library.Resolve(api.name, #name);
    VANTREL_JACK_FUNCTIONS(VANTREL_JACK_RESOLVE)
#undef VANTREL_JACK_RESOLVE
    if (!api.loaded)
        api.error = library.Error();
    return api;
}

} // namespace

const TJackApi& Jack()
{
    static platform::SharedLibrary library("libjack.so.0");
    static const TJackApi api = LoadJack(library);
    return api;
}

} // namespace vantrel
