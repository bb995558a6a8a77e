#include "platform/StartupHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTREL_OWN_ALLOCATOR 1 // the sanitizer's allocator: glibc's settings do not apply
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VANTREL_OWN_ALLOCATOR 1
#endif
#endif

namespace vantrel::platform {

namespace {

// Blocks below 4 MiB come from the heap rather than from a mapping of their own, and the
// heap's top gives memory back above 8 MiB: the values glibc's own rule reaches once a
// 4 MiB block has been freed. The reserve stays at the top instead of going straight back.
constexpr int kMapThreshold = 4 << 20;
constexpr int kTrimThreshold = 2 * kMapThreshold;

} // namespace

StartupHeap StartupHeap::Reserve(std::size_t bytes)
{
    StartupHeap heap;
#if defined(__GLIBC__) && !defined(VANTREL_OWN_ALLOCATOR)
    if (bytes == 0 || bytes >= static_cast<std::size_t>(kMapThreshold))
        return heap;
    if (::mallopt(M_MMAP_THRESHOLD, kMapThreshold) != 1 || ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold) != 1)
        return heap;
    // A block this size is carved from the top of the calling thread's heap, which grows
    // for it; freed, it joins the top again and waits for the allocations that follow.
    void* const block = std::malloc(bytes);
    if (block == nullptr)
        return heap;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    std::free(block);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + bytes) & ~(page - 1);
    if (begin >= end)
        return heap;
    heap.begin_ = reinterpret_cast<char*>(begin);
    heap.size_ = static_cast<std::size_t>(end - begin);
#else
    (void)bytes;
#endif
    return heap;
}

bool StartupHeap::MapAhead() const
{
    return size_ > 0 && ::madvise(begin_, size_, MADV_POPULATE_WRITE) == 0;
}

} // namespace vantrel::platform
