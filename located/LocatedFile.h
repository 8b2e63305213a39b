#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/text/TextDecoder.h"

class CInternetSession;
class CStdioFile;
class Content;
class LateWords;
class GrowingContent;
class StepControl;

// Where the data of a located name was found.
constexpr int locLocal = 0;
constexpr int locRemote = 1;
constexpr int locNone = 2;

// The rest of a located file's stream, handed over for the content box, and why reading it
// stopped where it did.
struct TakenContent {
    enum class End { complete, cancelled, tooBig, failed };

    std::unique_ptr<Content> content;  // never null
    End end = End::complete;
    std::uint64_t kept = 0;    // bytes held in memory (0 for a local file, which is read on demand)
    std::uint64_t read = 0;    // bytes taken from the stream into memory, those not kept included
    std::string failure;       // the message to show when reading failed part-way
    std::exception_ptr error;  // what was thrown, when reading failed or memory ran out
    // Words that may come once the content has been decoded on its own thread (a packed file
    // cut short, say); null when all was said here.
    std::shared_ptr<LateWords> later;
    // How to read the text: a web body's charset or its mark may say; automatic otherwise.
    text_decoder::Encoding encoding = text_decoder::Encoding::automatic;
};

// How reading the rest of a stream into a growing content ended.
struct StreamEnd {
    TakenContent::End end = TakenContent::End::complete;
    std::uint64_t read = 0;    // bytes the content took, those past its first NUL included
    std::string failure;       // the message to show when reading failed part-way
    std::exception_ptr error;  // what was thrown, when reading failed or memory ran out
    std::string note;          // why the text is shown as it came (a coding claimed falsely)
};

// A name the user typed, opened as a local file or, failing that before the file system was
// asked, as a web address. Throws the text "Starting Over" (a const char*) when the file system
// refused the name.
class LocatedFile {
public:
    // control (may be null) lets another thread cancel the opening, which then throws
    // CCancelledException; it is borrowed for the constructor's run only. shownName is how the
    // name appears in a message, its password hidden; by default the name with HidePassword.
    // A caller that cut the name from a longer text gives the mask of that text, since a cut
    // before the '@' leaves nothing there to tell a password by.
    explicit LocatedFile(std::string name, StepControl* control = nullptr,
                         std::optional<std::string> shownName = std::nullopt);
    LocatedFile(const LocatedFile&) = delete;
    LocatedFile& operator=(const LocatedFile&) = delete;
    ~LocatedFile();

    bool IsLocal() const;
    bool IsRemote() const;
    std::string GetSizeText() const;
    std::string GetFileNameText() const;

    // Whether an internet session is held: after a remote opening that did not fail.
    bool HasSession() const;

    // The rest of the stream as display text, every byte of it, each LF as CR LF. Consumes the
    // stream; a failure of a read leaves it, as thrown.
    std::string GetContent();

    // What a content taken from the stream keeps: what the content box shows (nothing from the
    // first NUL on, a large local file read on demand), or every byte, held.
    enum class Keep { shown, everything };

    // The rest of the stream as a content for the content box, consuming the stream as
    // GetContent does. A local file's rest is read on demand and never held; any other stream
    // is read now, through control (may be null), into memory: the bytes after its first NUL
    // are read but not kept (they are never shown), and reading stops once memoryLimit bytes
    // were read, kept or not; it ends as too big only when the stream had more. Memory running
    // out ends it as too big too. A cancel, or a failure of a read, keeps what was read before
    // it and leaves the stream where it stopped. Nothing is thrown: a failure of the local
    // file's hand-over to on-demand reading (its length, its position, a descriptor for the
    // box) is told in the result as a failed read of nothing, the stream left as it was.
    TakenContent TakeContent(StepControl* control, std::uint64_t memoryLimit,
                             Keep keep = Keep::shown);

    // The rest of a large local file, read on demand, or of a packed or UTF-16 local file,
    // decoded on its own thread (memoryLimit bounds what a decoded text may hold in memory), as
    // TakeContent gives it; none for any other stream, which ReadRestInto reads as it arrives.
    // Throws nothing, as TakeContent.
    std::optional<TakenContent> TakeContentOnDemand(std::uint64_t memoryLimit);

    // How a body's text reads by what its server named (its charset); automatic otherwise.
    text_decoder::Encoding NamedEncoding() const;

    // Reads the rest of the stream into into, through control (may be null), until the stream
    // ends, into takes no more, a cancel or a failed read; calls grew after each block taken.
    // into is finished on return, whatever ended it. Nothing is thrown. Runs on the thread
    // that owns the stream meanwhile (docs/threads.md).
    StreamEnd ReadRestInto(GrowingContent& into, StepControl* control,
                           const std::function<void()>& grew);

    // Fills the size and file-name texts from the stream.
    void ReadDetails();

private:
    void OpenRemote(StepControl* control);
    // The rest of a large local file, read on demand; nullopt when the stream is no such file.
    // Throws what the stream throws.
    std::optional<TakenContent> TakeRestOnDemand();
    TakenContent ReadIntoMemory(StepControl* control, std::uint64_t memoryLimit, Keep keep);

    std::string m_strName;
    std::string m_strShownName;  // m_strName as messages show it
    std::string m_strFileName;
    std::string m_strSize;
    // The session is declared before the stream so that the stream always goes first.
    std::unique_ptr<CInternetSession> m_pSession;
    std::unique_ptr<CStdioFile> m_pFile;
    int m_nLocation = locNone;
};
