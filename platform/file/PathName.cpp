/*
 * Works on path and URL text alone: nothing here asks the file system, so symbolic links and
 * missing folders play no part in the results.
 */
#include "platform/file/PathName.h"

#include <algorithm>
#include <cctype>
#include <vector>

std::string_view FindFileName(std::string_view path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // A slash counts only when a component follows it: "a//b" gives "b", while "/docs//" keeps
        // "docs//".
        if (path[i] == '/' && i + 1 < path.size() && path[i + 1] != '/') start = i + 1;
    }
    return path.substr(start);
}

bool HasUrlScheme(std::string_view name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    std::size_t i = 1;
    while (i < name.size()) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
        ++i;
    }
    // The two-character minimum keeps a single letter before "://" from passing as a scheme.
    return i >= 2 && name.substr(i, 3) == "://";
}

std::string ResolveLexically(std::string_view cwd, std::string_view name) {
    if (name.empty()) return {};
    const bool absolute = name.front() == '/';
    if (!absolute && (cwd.empty() || cwd.front() != '/')) return {};

    std::vector<std::string_view> parts;
    auto take = [&parts](std::string_view text) {
        std::size_t pos = 0;
        while (pos <= text.size()) {
            const std::size_t slash = std::min(text.find('/', pos), text.size());
            const std::string_view part = text.substr(pos, slash - pos);
            if (part == "..") {
                // At the root there is nothing to drop, so a surplus ".." is ignored.
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            pos = slash + 1;
        }
    };
    if (!absolute) take(cwd);
    // Runs on top of the parts from cwd, so ".." can climb into them: "/a/b" with "../c//./d"
    // gives "/a/c/d".
    take(name);

    std::string full;
    for (std::string_view part : parts) {
        full.push_back('/');
        full.append(part);
    }
    return full.empty() ? std::string("/") : full;
}
