// Runs a save with files limited to 4 KiB, as on a disk that fills up during the save.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <functional>

namespace vantrel::testing {

inline bool SaveOnAFullDisk(const std::function<bool()>& save)
{
    struct rlimit saved {};
    if (::getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return save();
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    return ok;
}

} // namespace vantrel::testing
