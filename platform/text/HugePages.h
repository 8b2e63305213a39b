#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

// Large buffers written once from start to end fault in a page at a time; asking for huge
// pages where the system allows them makes that a few hundred times fewer faults.
constexpr std::size_t kHugePageBytes = 2 << 20;

// Advises huge pages over the whole huge pages inside [data, data + size).
inline void AdviseHugePages(void* data, std::size_t size) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    const std::uintptr_t last = (start + size) / kHugePageBytes * kHugePageBytes;
    // Only advice: where the system says no, the pages come as they would have.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
