#pragma once

#include <cstddef>
#include <memory>

#include "platform/file/File.h"

// A buffered read stream in text mode: CR LF is delivered as LF, a bare CR is kept, byte 26
// ends the data for good, every other byte is delivered unchanged.
class CStdioFile : public CFile {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    CStdioFile();
    ~CStdioFile() override;

    bool Open(const char* name, unsigned flags, CFileException* pError = nullptr) override;
    unsigned Read(void* buf, unsigned count) override;
    void Close() override;

private:
    bool Refill();
    bool ExtendAfterCr();

    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    bool m_ended = false;  // byte 26 was met
};
