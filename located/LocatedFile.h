#pragma once

#include <memory>
#include <string>

class CStdioFile;
class CInternetSession;

// Where the data of a located name was found.
constexpr int locLocal = 0;
constexpr int locRemote = 1;
constexpr int locNone = 2;

// A name the user typed, opened as a local file or, failing that before the file system was
// asked, as a web address. Throws the text "Starting Over" (a const char*) when the file system
// refused the name.
class LocatedFile {
public:
    explicit LocatedFile(std::string name);
    LocatedFile(const LocatedFile&) = delete;
    LocatedFile& operator=(const LocatedFile&) = delete;
    ~LocatedFile();

    bool IsLocal() const;
    bool IsRemote() const;
    std::string GetSizeText() const;
    std::string GetFileNameText() const;

    // Whether an internet session is held: after a remote opening that did not fail.
    bool HasSession() const;

    // The rest of the stream as display text: every LF becomes CR LF. Consumes the stream.
    std::string GetContent();

    // Fills the size and file-name texts from the stream.
    void ReadDetails();

    // The display text of one byte read.
    static std::string ExpandChar(char c);

private:
    void OpenRemote();
    void ReleaseAll() noexcept;

    std::string m_strName;
    std::string m_strFileName;
    std::string m_strSize;
    std::unique_ptr<CStdioFile> m_pFile;
    std::unique_ptr<CInternetSession> m_pSession;
    int m_nLocation = locNone;
};
