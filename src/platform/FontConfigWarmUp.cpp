#include "platform/FontConfigWarmUp.h"

#include "platform/SharedLibrary.h"

namespace vantrel::platform {

// The toolkit links fontconfig already, so opening it here maps nothing new.
constexpr const char* kFontConfigLibrary = "libfontconfig.so.1";

bool LoadFontConfig()
{
    SharedLibrary library(kFontConfigLibrary);
    int (*init)() = nullptr; // FcInit: loads the default configuration and the font lists
    return library.Resolve(init, "FcInit") && init() != 0;
}

} // namespace vantrel::platform
