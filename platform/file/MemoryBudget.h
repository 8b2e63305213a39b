#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What the system tells of the memory this process may still take; a figure it does not tell
// is absent.
struct MemoryFigures {
    std::optional<std::uint64_t> total;      // the machine's memory
    std::optional<std::uint64_t> available;  // what the system says is available now
    // Room left under the address-space limit (RLIMIT_AS) and under the memory limit of the
    // control group and of each group above it (cgroup v2 memory.max).
    std::optional<std::uint64_t> addressSpaceLeft;
    std::optional<std::uint64_t> groupLeft;
};

// How much a content read into memory may hold: the least of half the machine's memory, what
// is available now, and the room left under the process's address-space limit and its control
// group's memory limit, less the headroom the content box needs to show what was read (256 MiB,
// or half the room when that is less), so that reading stops before the process would run out.
// Without figures from /proc/meminfo, a fixed modest budget stands for them.
std::uint64_t ContentMemoryBudget();
std::uint64_t ContentMemoryBudgetOf(const MemoryFigures& figures);

// Figures from the text of a /proc/meminfo: MemTotal and MemAvailable.
MemoryFigures MemInfoFigures(std::string_view meminfo);

// The room a control group leaves from the texts of its memory.max and memory.current; nullopt
// when it has no limit ("max") or a text does not tell.
std::optional<std::uint64_t> GroupRoomOf(std::string_view max, std::string_view current);

// The room an address-space limit leaves above what is in use; nullopt when there is no limit.
std::optional<std::uint64_t> AddressSpaceRoomOf(std::optional<std::uint64_t> limit,
                                                std::uint64_t inUse);
