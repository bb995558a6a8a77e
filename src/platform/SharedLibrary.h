// A shared library opened when first needed rather than at program start, for the sound
// servers' client libraries: most sessions never use them, so the program does not load
// them as it starts.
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

    // Fills one function pointer from the symbol of that name; false (with Error naming it)
    // when the library lacks it. A table's ResolveAll calls it for each of its pointers.
    template <class F> bool Resolve(F*& function, const char* name)
    {
        function = reinterpret_cast<F*>(Symbol(name));
        return function != nullptr;
    }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// A library's table of functions, loaded on the first call (from any thread) and kept for
// the program's life. Api has the members `loaded` and `error`, and a static
// ResolveAll(Api&, SharedLibrary&) that fills its pointers and says whether all were found.
template <class Api> const Api& LoadedApi(const char* fileName)
{
    static SharedLibrary library(fileName);
    static const Api api = [] {
        Api table;
        table.loaded = library.Loaded() && Api::ResolveAll(table, library);
        if (!table.loaded)
            table.error = library.Error();
        return table;
    }();
    return api;
}

} // namespace vantrel::platform

// Declares the function table Table of a library: for each name FUNCTIONS(X) lists, a
// pointer typed as the library's header declares it, filled by ResolveAll; `loaded` false
// (and `error` saying why) when the library or one of its functions could not be found.
// For LoadedApi<Table>(file name).
#define VANTREL_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
#define VANTREL_LIBRARY_RESOLVE(name) all = all && library.Resolve(api.name, #name);
#define VANTREL_LIBRARY_TABLE(Table, FUNCTIONS)                                                  \
    struct Table {                                                                              \
        FUNCTIONS(VANTREL_LIBRARY_POINTER)                                                      \
        bool loaded = false;                                                                    \
        std::string error;                                                                      \
        static bool ResolveAll(Table& api, ::vantrel::platform::SharedLibrary& library)         \
        {                                                                                       \
            bool all = true;                                                                    \
            FUNCTIONS(VANTREL_LIBRARY_RESOLVE)                                                  \
            return all;                                                                         \
        }                                                                                       \
    }
