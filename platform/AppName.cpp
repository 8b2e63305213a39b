#include "platform/AppName.h"

#include <unistd.h>

#include <climits>
#include <vector>

std::string ExecutablePath() {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string ApplicationNameFromPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The extension starts at the last dot of the file name; a leading dot names a hidden
    // file, not an extension.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    return name;
}

std::string ApplicationName() { return ApplicationNameFromPath(ExecutablePath()); }
