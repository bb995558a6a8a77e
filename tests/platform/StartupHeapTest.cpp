#include "platform/StartupHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace vantrel::platform {
namespace {

std::size_t ResidentPages(const StartupHeap& heap)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((heap.Size() + page - 1) / page);
    if (::mincore(heap.Begin(), heap.Size(), resident.data()) != 0)
        return 0;
    std::size_t count = 0;
    for (unsigned char r : resident)
        count += r & 1;
    return count;
}

// The reserve lies at the heap's top, untouched: the allocations that follow are made in
// it, and once mapped ahead every one of its pages is in memory before anything writes there.
TEST(StartupHeap, TheNextAllocationsComeFromTheReserveAndMappingAheadBringsItInWhole)
{
    constexpr std::size_t kReserve = 2 << 20;
    ::malloc_trim(0); // what earlier tests (or an earlier repeat) left free goes back first
    const StartupHeap heap = StartupHeap::Reserve(kReserve);
    if (heap.Size() == 0)
        GTEST_SKIP() << "the allocator is not glibc's (a sanitizer build)";
    ASSERT_GE(heap.Size(), kReserve - 4096);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = heap.Size() / page;
    EXPECT_LT(ResidentPages(heap), pages / 4) << "the reserve is fresh address space";

    ASSERT_TRUE(heap.MapAhead());
    EXPECT_EQ(ResidentPages(heap), pages);

    // A block too large for any hole left below the top comes from the reserve (which
    // starts at the page boundary after the heap's top began).
    const std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::malloc(1 << 20)), &std::free);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(block.get(), heap.Begin() - page);
    EXPECT_LE(block.get() + (1 << 20), heap.Begin() + heap.Size());
}

TEST(StartupHeap, NothingToReserveMapsNothing)
{
    const StartupHeap empty;
    EXPECT_FALSE(empty.MapAhead());
    EXPECT_EQ(StartupHeap::Reserve(0).Size(), 0u);
}

} // namespace
} // namespace vantrel::platform
