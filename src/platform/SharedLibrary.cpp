#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace vantrel::platform {

SharedLibrary::SharedLibrary(const char* fileName)
{
    // Never unmapped: objects with static lifetime may still call into it while the program
    // ends, after this handle is gone.
    handle_ = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = std::string("cannot load ") + fileName + (why ? std::string(": ") + why : std::string());
    }
}

SharedLibrary::~SharedLibrary()
{
    if (handle_)
        ::dlclose(handle_);
}

void* SharedLibrary::Symbol(const char* name)
{
    if (!handle_)
        return nullptr;
    void* address = ::dlsym(handle_, name);
    if (!address)
        error_ = std::string("the library has no ") + name;
    return address;
}

} // namespace vantrel::platform
