#pragma once

#include <cstdint>
#include <string>

#include "platform/text/Content.h"

// Everything a content gives from offset on, read chunk bytes at a time.
inline std::string ReadContent(const Content& content, std::size_t chunk = 64 * 1024,
                               std::uint64_t offset = 0) {
    std::string out;
    std::string buf(chunk, '\0');
    while (const std::size_t n = content.ReadAt(offset, buf.data(), chunk)) {
        out.append(buf.data(), n);
        offset += n;
    }
    return out;
}
