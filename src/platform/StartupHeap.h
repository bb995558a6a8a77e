// The heap a starting program grows into, reserved in one step so that a helper thread can
// map its pages before the main thread reaches them. A page touched for the first time costs
// a fault (about 11 µs on the virtual machines measured); mapping a range in one call costs
// about 1 µs a page, on the helper's core.
#pragma once

#include <cstddef>

namespace vantrel::platform {

class StartupHeap {
public:
    // Grows the heap the calling thread allocates from so that at least `bytes` lie free at
    // its top, where the allocations that follow are made. Empty where the allocator is not
    // glibc's (a sanitizer's, for one) or the heap cannot grow.
    static StartupHeap Reserve(std::size_t bytes);

    // Maps the reserved pages in, from any thread; false when nothing is reserved or the
    // kernel cannot map ahead (before Linux 5.14).
    bool MapAhead() const;

    char* Begin() const { return begin_; }
    std::size_t Size() const { return size_; }

private:
    char* begin_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace vantrel::platform
