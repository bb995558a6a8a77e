// A shared library opened when first needed rather than at program start, for the sound
// servers' client libraries: most sessions never use them, and loading them with the
// program cost a noticeable part of its start-up.
#pragma once

#include <string>

namespace vantrel::platform {

class SharedLibrary {
public:
    // Opens the library by its file name (as the dynamic loader searches for it); Loaded
    // says whether that worked and Error why not.
    explicit SharedLibrary(const char* fileName);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    const std::string& Error() const { return error_; }
    // The address of a symbol; null (and Error set) when the library lacks it.
    void* Symbol(const char* name);

    // Fills each function pointer of a table from the symbol of the same name; false (with
    // Error naming the missing one) when any is absent.
    template <class F> bool Resolve(F*& function, const char* name)
    {
        function = reinterpret_cast<F*>(Symbol(name));
        return function != nullptr;
    }

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace vantrel::platform
