#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file/StdioFile.h"

class CurlTransfer;

// A stream read from the internet, as the session's open returns it for an ftp address (and,
// through the classes based on it, for http, https and gopher addresses). The bytes come as
// the internet client delivers them: no line-end translation of the stream's own.
class CInternetFile : public CStdioFile {
public:
    // Takes over an opened transfer. fileName is the stored name (the address's path part),
    // serverName the address's host.
    CInternetFile(std::unique_ptr<CurlTransfer> transfer, std::string fileName,
                  std::string serverName, unsigned long context);
    ~CInternetFile() override;

    // The last component of the stored name's first 259 characters, at most 255 characters.
    std::string GetFileName() const override;

    // An internet stream is opened only through its session: always false, record untouched.
    bool Open(const char* name, unsigned flags, CFileException* pError = nullptr) override;

    // The bytes the client holds at hand now (0 if none); not the length of the resource.
    // Never throws.
    std::uint64_t GetLength() const override;

    // Up to count bytes, waiting until at least one has come; 0 only at the end of the data,
    // and at every later call. Throws CInternetException when the transfer failed (once every
    // byte received before the failure was read), CCancelledException when the step control
    // is cancelled (taking nothing; the next read goes on where this one stopped).
    unsigned Read(void* buf, unsigned count) override;

    // Waits, as a read does, until a byte has come or the data has ended.
    bool AtEnd() override;

    // The step control is handed to the transfer: its reads (and waits) use it.
    void SetStepControl(StepControl* control) override;

    // The length the answer announced (Content-Length, or the FTP size); 0 when unknown.
    std::uint64_t GetExpectedSize() const override;

    // Ends the transfer and frees its buffers; closing a closed stream does nothing.
    void Close() override;

    const std::string& GetServerName() const { return m_strServerName; }
    unsigned long GetContext() const { return m_dwContext; }

private:
    std::unique_ptr<CurlTransfer> m_transfer;
    std::string m_strFileName;
    std::string m_strServerName;
    unsigned long m_dwContext;
};
