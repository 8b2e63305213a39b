#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/file/StdioFile.h"
#include "platform/inet/InternetLimits.h"

class StepControl;

// Starts the internet client (libcurl's global start) once per process; later calls do
// nothing, or throw again the failure of the first. The program calls it before it starts any
// thread; a session calls it too, as a fallback. Throws CInternetException when it fails.
void StartInternetClient();

// Open flag: FTP transfers in text (ASCII) mode.
constexpr unsigned long INTERNET_FLAG_TRANSFER_ASCII = 1;

// A synchronous internet session on libcurl: the application name as agent, the proxy settings
// of the usual proxy environment variables, certificates and host names verified. Every open,
// length and read runs on the caller's thread; a StepControl lets another thread cancel it.
class CInternetSession {
public:
    // agent: the agent name; null or empty gives the application name. Throws
    // CInternetException when the internet client cannot be started.
    explicit CInternetSession(const char* agent = nullptr, unsigned long context = 1);
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;
    // Closes the session. The streams it opened do not depend on it.
    virtual ~CInternetSession();

    // Opens an address for reading; the caller owns the stream. A file address opens its path
    // part (percent-escapes decoded) as a local CStdioFile, which throws CFileException when it
    // cannot be opened. Every other text goes to libcurl unchanged; the call returns when the
    // answer has begun and gives a CHttpFile (http, https), a CInternetFile (ftp), a CGopherFile
    // (gopher), or null for an address that opened as none of these. Throws
    // CInternetException when nothing could be opened, CCancelledException when the step
    // control given below was cancelled while it waited.
    std::unique_ptr<CStdioFile> OpenURL(const char* url, unsigned long context = 1,
                                        unsigned long flags = INTERNET_FLAG_TRANSFER_ASCII);

    // Closing a closed session does nothing; a closed session opens nothing.
    void Close();

    unsigned long GetContext() const { return m_dwContext; }
    const std::string& GetAgent() const { return m_strAgent; }

    // How long a transfer may deliver nothing while it is waited on (30 s by default), for the
    // streams opened afterwards. Tests shorten it to see the failure quickly.
    void SetStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }

    // How long after its start an open may wait for the answer's headers to end (60 s by
    // default), however slowly they come, for the opens that follow. Tests shorten it.
    void SetOpenTimeout(std::chrono::milliseconds timeout) { m_openTimeout = timeout; }

    // The step (null for none, borrowed) that the opens that follow belong to: a cancel ends
    // their wait with CCancelledException. The stream an open returns starts with it too.
    void SetStepControl(StepControl* control) { m_pControl = control; }

private:
    std::string m_strAgent;
    unsigned long m_dwContext;
    std::chrono::milliseconds m_stallTimeout = inet_limits::kStallTimeout;
    std::chrono::milliseconds m_openTimeout = inet_limits::kOpenTimeout;
    StepControl* m_pControl = nullptr;
    bool m_bOpen = true;
};
