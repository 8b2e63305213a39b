#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

// Limits this process's address space to what it uses now and room bytes more; true when the
// limit is set. For death tests only: the limit stays for the rest of the process.
inline bool LimitAddressSpaceTo(std::uint64_t room) {
    std::uint64_t pages = 0;
    if (!(std::ifstream("/proc/self/statm") >> pages)) return false;
    const rlimit limit{pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + room,
                       RLIM_INFINITY};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}
