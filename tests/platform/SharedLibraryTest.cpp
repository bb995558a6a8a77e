/*
 * Tests SharedLibrary, which loads a library by file name and resolves typed function pointers
 * from it. It also tests LoadedApi, which fills a table of such pointers once per table type and
 * records why it failed, and the fontconfig warm-up, called on another thread and then again.
 */
#include "platform/FontConfigWarmUp.h"
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace vantrel::platform {
namespace {

TEST(SharedLibrary, AFunctionIsFoundAndCalledThroughTheLoadedLibrary)
{
    // libm.so.6 is the glibc maths library, so its cos must agree with std::cos.
    SharedLibrary maths("libm.so.6");
    ASSERT_TRUE(maths.Loaded()) << maths.Error();
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(maths.Resolve(cosine, "cos"));
    EXPECT_DOUBLE_EQ(cosine(0.5), std::cos(0.5));

    double (*missing)(double) = nullptr;
    EXPECT_FALSE(maths.Resolve(missing, "no_such_function_here"));
    // A failed lookup leaves the pointer null and puts the symbol's name in the error.
    EXPECT_EQ(missing, nullptr);
    EXPECT_NE(maths.Error().find("no_such_function_here"), std::string::npos) << maths.Error();
}

TEST(SharedLibrary, AMissingLibraryIsReportedByNameAndResolvesNothing)
{
    SharedLibrary none("libvantrel-no-such-library.so.9");
    EXPECT_FALSE(none.Loaded());
    EXPECT_NE(none.Error().find("libvantrel-no-such-library.so.9"), std::string::npos) << none.Error();
    void (*function)() = nullptr;
    EXPECT_FALSE(none.Resolve(function, "anything"));
}

// A table of one function, as the sound servers' libraries have theirs.
struct TMathsApi {
    // LoadedApi is read back through loaded and error, so a table type carries both beside its
    // pointers.
    double (*cos)(double) = nullptr;
    bool loaded = false;
    std::string error;
    // Returns whether every pointer in the table was resolved.
    static bool ResolveAll(TMathsApi& api, SharedLibrary& library) { return library.Resolve(api.cos, "cos"); }
};

struct TAbsentApi {
    void (*anything)() = nullptr;
    bool loaded = false;
    std::string error;
    static bool ResolveAll(TAbsentApi& api, SharedLibrary& library) { return library.Resolve(api.anything, "anything"); }
};

TEST(SharedLibrary, ATableIsLoadedOnceAndSaysWhyWhenItCannotBe)
{
    const TMathsApi& maths = LoadedApi<TMathsApi>("libm.so.6");
    ASSERT_TRUE(maths.loaded) << maths.error;
    EXPECT_DOUBLE_EQ(maths.cos(1.0), std::cos(1.0));
    // The second call returns the same object, so the library is loaded and resolved only once.
    EXPECT_EQ(&LoadedApi<TMathsApi>("libm.so.6"), &maths);

    const TAbsentApi& absent = LoadedApi<TAbsentApi>("libvantrel-no-such-library.so.9");
    EXPECT_FALSE(absent.loaded);
    // With the library missing, no pointer is resolved and each one stays null.
    EXPECT_EQ(absent.anything, nullptr);
    EXPECT_NE(absent.error.find("libvantrel-no-such-library.so.9"), std::string::npos) << absent.error;
}

// The warm-up finds the fontconfig the toolkit uses and loads its configuration, on any
// thread, as often as it is asked.
TEST(FontConfigWarmUp, FindsFontconfigAndLoadsItsConfiguration)
{
    bool loaded = false;
    // The first call runs on a separate thread, and the second runs on the test's own thread after
    // it.
    std::thread([&loaded] { loaded = LoadFontConfig(); }).join();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(LoadFontConfig()) << "loaded already, it answers at once";
}

} // namespace
} // namespace vantrel::platform
