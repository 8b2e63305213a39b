#include "platform/file/MemoryBudget.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Used when the system tells nothing: enough for any page, far from any machine's limit.
constexpr std::uint64_t kFallbackBudget = std::uint64_t{256} << 20;

// The value of a "Key:   123 kB" line, in bytes.
std::optional<std::uint64_t> fieldOf(std::string_view meminfo, std::string_view key) {
    std::size_t at = 0;
    while (at < meminfo.size()) {
        const std::size_t end = std::min(meminfo.find('\n', at), meminfo.size());
        const std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != ':')
            continue;
        std::istringstream fields{std::string(line.substr(key.size() + 1))};
        std::uint64_t value = 0;
        std::string unit;
        if (!(fields >> value)) return std::nullopt;
        fields >> unit;
        return unit == "kB" ? value * 1024 : value;
    }
    return std::nullopt;
}

}  // namespace

std::uint64_t ContentMemoryBudgetOf(std::string_view meminfo) {
    const std::optional<std::uint64_t> total = fieldOf(meminfo, "MemTotal");
    const std::optional<std::uint64_t> available = fieldOf(meminfo, "MemAvailable");
    if (!total && !available) return kFallbackBudget;
    if (!total) return *available;
    if (!available) return *total / 2;
    return std::min(*total / 2, *available);
}

std::uint64_t ContentMemoryBudget() {
    std::ifstream file("/proc/meminfo");
    if (!file) return kFallbackBudget;
    std::ostringstream text;
    text << file.rdbuf();
    return ContentMemoryBudgetOf(text.str());
}
