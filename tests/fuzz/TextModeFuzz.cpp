// Checks the local stream's text-mode translation, and the content text built on it, against
// a plain model of the rules.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "located/LocatedFile.h"
#include "platform/file/StdioFile.h"

namespace {

// CR LF is delivered as LF, byte 26 ends the data, every other byte passes unchanged.
std::string modelDelivered(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == 26) break;
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string modelContent(const std::string& delivered) {
    std::string out;
    for (char c : delivered) out += LocatedFile::ExpandChar(c);
    return out;
}

const std::string& scratchPath() {
    static const std::string path = "/tmp/ambrik-fuzz-" + std::to_string(::getpid()) + ".txt";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the read size and whether the rest straddles the stream's buffer
    // edge, where a CR needs the next buffer to be decided.
    const unsigned control = data[0];
    const std::string filler((control & 1) ? CStdioFile::kBufferSize - 1 - (control >> 3) : 0, 'x');
    const std::string tail(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string bytes = filler + tail;
    // Small reads on short inputs, large ones where the filler would make small ones slow.
    static constexpr unsigned kSmallReads[] = {1, 2, 3, 37};
    static constexpr unsigned kLargeReads[] = {4093, 65535, 65536, 100000};
    const unsigned chunk = ((control & 1) ? kLargeReads : kSmallReads)[(control >> 1) & 3];

    std::ofstream(scratchPath(), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    CStdioFile file;
    if (!file.Open(scratchPath().c_str(), 0)) std::abort();
    std::string delivered;
    std::string buf(chunk, '\0');
    while (const unsigned n = file.Read(buf.data(), chunk)) delivered.append(buf.data(), n);
    // The filler is plain bytes, so the model runs over the tail alone and stays fast.
    const std::string expectedTail = modelDelivered(tail);
    if (delivered != filler + expectedTail) std::abort();

    LocatedFile located(scratchPath());
    if (located.GetSizeText() != std::to_string(bytes.size())) std::abort();
    if (located.GetContent() != filler + modelContent(expectedTail)) std::abort();
    return 0;
}
