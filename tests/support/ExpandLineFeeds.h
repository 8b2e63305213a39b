#pragma once

#include <string>
#include <string_view>

// The display text of bytes as the content gives it: every LF as CR LF, every other byte kept.
inline std::string ExpandLineFeeds(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
