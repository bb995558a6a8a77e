#include "output/JackApi.h"

namespace vantrel {

// Loads libjack.so.0 once and returns its function table.
const TJackApi& Jack()
{
    return platform::LoadedApi<TJackApi>("libjack.so.0");
}

} // namespace vantrel
