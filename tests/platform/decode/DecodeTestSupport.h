#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/decode/PushDecoder.h"
#include "tests/support/TempDir.h"

namespace decode_test {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command (the tools the tests compare against); throws when it fails.
inline void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// What a command prints for the file at path, run as "command < path".
inline std::string output(const std::string& command, const std::string& path) {
    const std::string out = path + ".out";
    shell(command + " < '" + path + "' > '" + out + "'");
    return readFile(out);
}

// Lines of French and other text, about size bytes, with multi-byte characters throughout.
inline std::string sampleText(std::size_t size) {
    std::string text;
    text.reserve(size + 128);
    for (unsigned line = 0; text.size() < size; ++line) {
        text += "ligne " + std::to_string(line) + " : l'\xC3\xA9l\xC3\xA8ve na\xC3\xAFve, " +
                std::to_string(line * 7919u % 100003u) + " \xE2\x82\xAC \xD0\x9A\xD0\xB8\xD1\x97\n";
    }
    return text;
}

struct Decoded {
    std::string text;
    DecodeFailure failure = DecodeFailure::none;
    bool ended = false;
};

// Pushes packed through a decoder chunk bytes at a time, then finishes.
inline Decoded decodeAll(std::unique_ptr<StreamDecoder> decoder, std::string_view packed,
                         std::size_t chunk, std::uint64_t budget = UINT64_MAX) {
    Decoded result;
    PushDecoder push(std::move(decoder), budget,
                     [&](std::string_view text) { result.text.append(text); });
    bool going = true;
    for (std::size_t at = 0; going && at < packed.size(); at += chunk)
        going = push.Push(packed.substr(at, chunk));
    if (going) push.Finish();
    result.failure = push.Failure();
    result.ended = push.Ended();
    return result;
}

}  // namespace decode_test
