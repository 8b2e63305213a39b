#pragma once

#include <cstdint>
#include <string>

// A count of bytes in digits grouped by thousands, as French writes them ("1 200 665 536").
std::string GroupedBytes(std::uint64_t bytes);

// The progress window's text: "Ouverture de name" (whatId) over the bytes so far, with the
// total when it is known (not 0).
std::string ProgressLabel(unsigned whatId, const std::string& shownName, std::uint64_t done,
                          std::uint64_t total);
