#include "platform/file/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Used when the system tells nothing: enough for any page, far from any machine's limit.
constexpr std::uint64_t kFallbackBudget = std::uint64_t{256} << 20;

// Room under a hard limit that a read leaves to the content box, which lays out and indexes
// what was read (a row of a line without breaks alone takes a MiB and its layout), and to the
// threads it starts; at most half of the room, so that a small one still reads something.
constexpr std::uint64_t kBoxHeadroom = std::uint64_t{256} << 20;

constexpr const char* kGroupRoot = "/sys/fs/cgroup";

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

// A number alone on its line, as the files of /sys and /proc give one.
std::optional<std::uint64_t> numberOf(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<std::string> readText(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void lowerTo(std::optional<std::uint64_t>& least, std::optional<std::uint64_t> value) {
    if (value) least = least ? std::min(*least, *value) : *value;
}

// The least room left by the control group this process is in and by every group above it.
std::optional<std::uint64_t> groupRoom() {
    const std::optional<std::string> membership = readText("/proc/self/cgroup");
    if (!membership) return std::nullopt;
    // Under cgroup v2 the one line is "0::/path".
    const std::size_t start = membership->find("0::/");
    if (start == std::string::npos) return std::nullopt;
    const std::size_t end = membership->find('\n', start);
    const std::string relative =
        membership->substr(start + 4, end == std::string::npos ? end : end - start - 4);
    std::filesystem::path group = kGroupRoot;
    if (!relative.empty()) group /= relative;
    std::optional<std::uint64_t> least;
    for (;; group = group.parent_path()) {
        const std::optional<std::string> max = readText(group / "memory.max");
        const std::optional<std::string> current = readText(group / "memory.current");
        if (max && current) lowerTo(least, GroupRoomOf(*max, *current));
        if (group == kGroupRoot || group == group.parent_path()) break;
    }
    return least;
}

std::optional<std::uint64_t> addressSpaceRoom() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    // The first figure of statm is the address space in use, in pages.
    const std::optional<std::string> statm = readText("/proc/self/statm");
    const long page = ::sysconf(_SC_PAGESIZE);
    if (!statm || page <= 0) return 0;
    const std::optional<std::uint64_t> pages = numberOf(statm->substr(0, statm->find(' ')));
    if (!pages) return 0;
    return AddressSpaceRoomOf(limit.rlim_cur, *pages * static_cast<std::uint64_t>(page));
}

}  // namespace

MemoryFigures MemInfoFigures(std::string_view meminfo) {
    MemoryFigures figures;
    figures.total = fieldOf(meminfo, "MemTotal");
    figures.available = fieldOf(meminfo, "MemAvailable");
    return figures;
}

std::optional<std::uint64_t> GroupRoomOf(std::string_view max, std::string_view current) {
    const std::optional<std::uint64_t> limit = numberOf(max);
    const std::optional<std::uint64_t> used = numberOf(current);
    if (!limit || !used) return std::nullopt;
    return *limit > *used ? *limit - *used : 0;
}

std::optional<std::uint64_t> AddressSpaceRoomOf(std::optional<std::uint64_t> limit,
                                                std::uint64_t inUse) {
    if (!limit) return std::nullopt;
    return *limit > inUse ? *limit - inUse : 0;
}

std::uint64_t ContentMemoryBudgetOf(const MemoryFigures& figures) {
    std::optional<std::uint64_t> least;
    if (figures.total) lowerTo(least, *figures.total / 2);
    lowerTo(least, figures.available);
    if (!least) least = kFallbackBudget;
    // Past a hard limit the process fails at the first allocation, wherever it is: the read
    // leaves room under it for the box.
    const auto leavingHeadroom = [](std::optional<std::uint64_t> room) {
        return room ? std::optional(*room - std::min(kBoxHeadroom, *room / 2)) : std::nullopt;
    };
    lowerTo(least, leavingHeadroom(figures.addressSpaceLeft));
    lowerTo(least, leavingHeadroom(figures.groupLeft));
    return *least;
}

std::uint64_t ContentMemoryBudget() {
    MemoryFigures figures = MemInfoFigures(readText("/proc/meminfo").value_or(""));
    figures.addressSpaceLeft = addressSpaceRoom();
    figures.groupLeft = groupRoom();
    return ContentMemoryBudgetOf(figures);
}
