#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/file/File.h"

// A buffered read stream in text mode: CR LF is delivered as LF, a bare CR is kept, byte 26
// ends the data for good, every other byte is delivered unchanged.
class CStdioFile : public CFile {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    CStdioFile();
    ~CStdioFile() override;

    // What a local stream has not delivered yet, handed over to be read on demand: a
    // descriptor of the same open file that the receiver owns and closes (-1 when the data has
    // already ended), and the file offset of the first byte not yet delivered.
    struct Rest {
        int fd;
        std::uint64_t offset;
    };

    // Hands over the rest of a local stream and ends the stream: later reads deliver nothing.
    // nullopt for a stream that reads no local descriptor (it stays as it was).
    virtual std::optional<Rest> TakeRest();

    bool Open(const char* name, unsigned flags, CFileException* pError = nullptr) override;
    unsigned Read(void* buf, unsigned count) override;

    // True when the next read would deliver nothing; false when it would deliver a byte. May
    // wait and throw as a read does, and takes nothing: the next read still gets every byte.
    virtual bool AtEnd();
    void Close() override;

private:
    bool Refill();
    bool ExtendAfterCr();

    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    bool m_ended = false;  // byte 26 was met
};
