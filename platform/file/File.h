#pragma once

#include <cstdint>
#include <string>

#include "platform/file/FileException.h"

class StepControl;

// An unbuffered file opened read-only by name. Nothing is ever written.
class CFile {
public:
    // Flags 0: read only, no sharing, text mode for the buffered stream.
    enum OpenFlags : unsigned { modeRead = 0, typeText = 0 };

    // Longest name the local open takes, and longest stored full path, in characters.
    static constexpr std::size_t kMaxName = 260;
    // Longest file-name text a stream gives, in characters.
    static constexpr std::size_t kMaxFileName = 255;

    CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // The last component of the stored full path, at most 255 characters.
    virtual std::string GetFileName() const;

    // Opens the name for reading. On failure returns false and, where the failing stage
    // says so, fills *pError (which may be null). The name is only ever used as a path.
    virtual bool Open(const char* name, unsigned flags, CFileException* pError = nullptr);

    // The size as stored. The read position is unchanged.
    virtual std::uint64_t GetLength() const;

    // Reads at most count bytes; 0 only at the end of the data. Throws CFileException.
    virtual unsigned Read(void* buf, unsigned count);

    // Closes the file; the object stays valid and closed. Closing twice does nothing.
    virtual void Close();

    // The step now using the stream (null for none): a blocking read gives up with
    // CCancelledException when it is cancelled, leaving the stream where it stopped. Set only
    // by the thread that uses the stream. A local file's reads never block for long, so it
    // keeps none.
    virtual void SetStepControl(StepControl* /*control*/) {}

    // The bytes the whole data is expected to hold, for showing progress; 0 when unknown.
    virtual std::uint64_t GetExpectedSize() const;

    bool IsOpen() const { return m_fd >= 0; }

    // The full path that the open stored (lexically resolved, no links followed).
    const std::string& GetFilePath() const { return m_strFilePath; }

protected:
    int m_fd = -1;
    std::string m_strFilePath;
};
