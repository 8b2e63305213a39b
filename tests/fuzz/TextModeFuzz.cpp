// Checks the local stream's text-mode translation, the content text built on it, and the
// content box's on-demand reading of the same file, against a plain model of the rules.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "located/LocatedFile.h"
#include "platform/file/FileContent.h"
#include "platform/file/StdioFile.h"
#include "tests/support/ExpandLineFeeds.h"
#include "tests/support/ReadContent.h"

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

std::string modelContent(const std::string& delivered) { return ExpandLineFeeds(delivered); }

// What the box reads of a file from start on: the raw bytes up to the first byte 26.
std::string modelShown(const std::string& bytes, std::size_t start) {
    const std::string from = bytes.substr(std::min(start, bytes.size()));
    return from.substr(0, from.find('\x1a'));
}

// The box's text rule: a CR LF pair reads as LF, any other CR stays.
std::string crLfAsLf(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        out.push_back(raw[i]);
    }
    return out;
}

void checkFileContent(const std::string& path, const std::string& bytes,
                      const std::string& delivered, std::size_t plain, unsigned chunk) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    FileContent content(fd, 0);
    const std::string shown = modelShown(bytes, 0);
    // Reads that start anywhere, inside CR LF pairs too, give the raw bytes up to byte 26;
    // past the filler, only where the input's own bytes are.
    const std::size_t first = plain > 0 ? plain - 1 : 0;
    for (std::size_t at = first; at <= shown.size(); at += 1 + at % 29) {
        char buf[40];
        const std::size_t n = content.ReadAt(at, buf, 1 + (at + chunk) % sizeof buf);
        if (std::string(buf, n) != shown.substr(at, n)) std::abort();
    }
    for (std::size_t at = first; at + 1 < bytes.size(); ++at) {
        if (bytes[at] != '\r' || bytes[at + 1] != '\n' || at + 1 > shown.size()) continue;
        char buf[8];
        const std::size_t n = content.ReadAt(at + 1, buf, sizeof buf);
        if (std::string(buf, n) != shown.substr(at + 1, sizeof buf)) std::abort();
    }
    // Whole reads in fewer calls: the reads above already took small steps.
    const std::size_t wholeChunk = std::max<std::size_t>(chunk, 1024);
    const std::string whole = ReadContent(content, wholeChunk, 0);
    if (whole != shown || content.Size() != shown.size()) std::abort();
    // The box's text is what the stream delivers; the filler, plain bytes, is left out.
    if (crLfAsLf(whole.substr(plain)) != delivered.substr(plain)) std::abort();
    // From a start inside the file, as the program hands over a stream partly read.
    const std::size_t start = bytes.size() / 2;
    FileContent from(::open(path.c_str(), O_RDONLY | O_CLOEXEC), start);
    if (ReadContent(from, wholeChunk, 0) != modelShown(bytes, start)) std::abort();
}

// The file each input is written to, removed when the fuzzer ends.
class ScratchFile {
public:
    ScratchFile() : m_path("/tmp/ambrik-fuzz-" + std::to_string(::getpid()) + ".txt") {}
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { ::unlink(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

const std::string& scratchPath() {
    static const ScratchFile scratch;
    return scratch.Path();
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

    checkFileContent(scratchPath(), bytes, delivered, filler.size(), chunk);

    LocatedFile located(scratchPath());
    if (located.GetSizeText() != std::to_string(bytes.size())) std::abort();
    if (located.GetContent() != filler + modelContent(expectedTail)) std::abort();
    return 0;
}
