/*
 * Returns the PulseAudio function table that platform::LoadedApi builds from libpulse.so.0.
 */
#include "output/PulseApi.h"

namespace vantrel {

const TPulseApi& Pulse()
{
    return platform::LoadedApi<TPulseApi>("libpulse.so.0");
}

} // namespace vantrel
