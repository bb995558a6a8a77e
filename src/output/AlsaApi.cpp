/*
 * Supplies the ALSA function table that platform::LoadedApi loads from libasound.so.2.
 */
#include "output/AlsaApi.h"

namespace vantrel {

const TAlsaApi& Alsa()
{
    return platform::LoadedApi<TAlsaApi>("libasound.so.2");
}

} // namespace vantrel
