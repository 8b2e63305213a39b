#include "platform/AppName.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <vector>

std::string ExecutablePath() {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string ApplicationNameFromPath(const std::string& path) {
    // A leading dot names a hidden file, not an extension, for stem() as for the system.
    return std::filesystem::path(path).stem().string();
}

std::string ApplicationName() { return ApplicationNameFromPath(ExecutablePath()); }
