#pragma once

#include <cstdint>
#include <string_view>

// How much a content read into memory may hold: the lesser of half the machine's memory and
// what the system says is available now, so that reading stops before the process would run
// out. Read from /proc/meminfo; without it, a fixed modest budget.
std::uint64_t ContentMemoryBudget();

// The same from the text of a /proc/meminfo.
std::uint64_t ContentMemoryBudgetOf(std::string_view meminfo);
