#include "located/LocatedFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <sstream>
#include <utility>

#include "located/DecodedRest.h"
#include "located/LateWords.h"
#include "located/ReadFailureWords.h"
#include "platform/StepControl.h"
#include "platform/decode/TextChoice.h"
#include "platform/file/FileContent.h"
#include "platform/file/HeldContent.h"
#include "platform/file/StdioFile.h"
#include "platform/inet/InternetException.h"
#include "platform/inet/InternetSession.h"
#include "platform/inet/UrlParts.h"
#include "res/Resource.h"
#include "res/Strings.h"

namespace {

constexpr const char* kStartingOver = "Starting Over";
constexpr std::size_t kMessageBufferSize = 1024;
constexpr unsigned kReadBlock = 64 * 1024;
// First guess at the content's size beyond the stream's length, for the CR added to each LF.
constexpr std::uint64_t kLineFeedAllowanceDivisor = 8;
constexpr std::uint64_t kMaxInitialReserve = std::uint64_t{1} << 30;
// A local file this large is shown by reading it on demand. Smaller ones, and files that tell
// no size (such as those of /proc), are read through the stream at once, as any stream is.
constexpr std::uint64_t kOnDemandSize = std::uint64_t{1} << 20;

// Appends a block read from the stream, each LF as CR LF.
void appendExpanded(std::string& text, const char* p, std::size_t n) {
    const char* const end = p + n;
    while (p < end) {
        const char* lf =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* runEnd = lf ? lf : end;
        const auto run = static_cast<std::size_t>(runEnd - p);
        if (text.capacity() - text.size() < run + 2) {
            // Grow by half rather than double: the content can be as large as memory allows.
            text.reserve(text.size() + run + 2 + text.size() / 2);
        }
        text.append(p, runEnd);
        if (lf == nullptr) break;
        text.append("\r\n", 2);
        p = lf + 1;
    }
}

// Lends a step's control to a stream for as long as it lives.
class LentControl {
public:
    LentControl(CStdioFile& file, StepControl* control) : m_file(file) {
        m_file.SetStepControl(control);
    }
    LentControl(const LentControl&) = delete;
    LentControl& operator=(const LentControl&) = delete;
    ~LentControl() { m_file.SetStepControl(nullptr); }

private:
    CStdioFile& m_file;
};

// Closes a descriptor that nothing took over.
class UntakenDescriptor {
public:
    explicit UntakenDescriptor(int fd) : m_fd(fd) {}
    UntakenDescriptor(const UntakenDescriptor&) = delete;
    UntakenDescriptor& operator=(const UntakenDescriptor&) = delete;
    ~UntakenDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    void Release() { m_fd = -1; }

private:
    int m_fd;
};

// Nothing that arrived is lost: what was read is shown, then why reading stopped, in the
// program's words.
void failed(TakenContent& taken, const std::exception& failure) {
    taken.end = TakenContent::End::failed;
    taken.error = std::current_exception();
    taken.failure =
        FormatResString(IDS_READ_STOPPED, std::to_string(taken.read), ReadFailureCause(failure));
}

}  // namespace

LocatedFile::LocatedFile(std::string name, StepControl* control,
                         std::optional<std::string> shownName)
    : m_strName(std::move(name)),
      m_strShownName(shownName ? std::move(*shownName) : HidePassword(m_strName)) {
    m_pFile = std::make_unique<CStdioFile>();
    CFileException record(CFileException::none, -1);
    if (m_pFile->Open(m_strName.c_str(), CFile::modeRead | CFile::typeText, &record)) {
        ReadDetails();
        m_nLocation = locLocal;
        return;
    }
    char buffer[kMessageBufferSize];
    record.GetErrorMessage(buffer, sizeof buffer);
    const std::string message(buffer);
    if (message.find(m_strName) != std::string::npos) throw kStartingOver;
    OpenRemote(control);
}

LocatedFile::~LocatedFile() = default;

bool LocatedFile::IsLocal() const { return m_nLocation == locLocal; }

bool LocatedFile::IsRemote() const { return m_nLocation == locRemote; }

bool LocatedFile::HasSession() const { return m_pSession != nullptr; }

std::string LocatedFile::GetSizeText() const { return m_strSize; }

std::string LocatedFile::GetFileNameText() const { return m_strFileName; }

std::string LocatedFile::GetContent() {
    // The same read as the content box's, every byte kept, then each LF as CR LF.
    const TakenContent taken =
        TakeContent(nullptr, std::numeric_limits<std::uint64_t>::max(), Keep::everything);
    std::string text;
    text.reserve(static_cast<std::size_t>(
        std::min(taken.kept + taken.kept / kLineFeedAllowanceDivisor, kMaxInitialReserve)));
    const auto block = std::make_unique<char[]>(kReadBlock);
    std::uint64_t offset = 0;
    while (const std::size_t n = taken.content->ReadAt(offset, block.get(), kReadBlock)) {
        appendExpanded(text, block.get(), n);
        offset += n;
    }
    if (taken.error) std::rethrow_exception(taken.error);
    return text;
}

TakenContent LocatedFile::TakeContent(StepControl* control, std::uint64_t memoryLimit, Keep keep) {
    TakenContent taken;
    if (!m_pFile) {
        taken.content = std::make_unique<HeldContent>();
        return taken;
    }
    if (keep == Keep::shown) {
        if (std::optional<TakenContent> onDemand = TakeContentOnDemand(memoryLimit))
            return std::move(*onDemand);
    }
    TakenContent body = ReadIntoMemory(control, memoryLimit, keep);
    if (keep == Keep::shown) body.encoding = BodyEncoding(*m_pFile, *body.content);
    return body;
}

std::optional<TakenContent> LocatedFile::TakeContentOnDemand(std::uint64_t memoryLimit) {
    if (!m_pFile || !m_pFile->IsOpen()) return std::nullopt;
    TakenContent taken;
    try {
        if (std::optional<TakenContent> decoded = TakeDecodedRest(*m_pFile, memoryLimit))
            return decoded;
        return TakeRestOnDemand();
    } catch (const std::bad_alloc&) {
        taken.content = std::make_unique<HeldContent>();
        taken.end = TakenContent::End::tooBig;
        taken.error = std::current_exception();
    } catch (const std::exception& e) {
        // The stream was left where it was: nothing was read.
        taken.content = std::make_unique<HeldContent>();
        failed(taken, e);
    }
    return taken;
}

text_decoder::Encoding LocatedFile::NamedEncoding() const {
    if (!m_pFile) return text_decoder::Encoding::automatic;
    return BodyEncoding(*m_pFile, HeldContent());
}

std::optional<TakenContent> LocatedFile::TakeRestOnDemand() {
    if (m_pFile->GetLength() < kOnDemandSize) return std::nullopt;
    std::optional<CStdioFile::Rest> rest = m_pFile->TakeRest();
    if (!rest) return std::nullopt;
    TakenContent taken;
    if (rest->fd < 0) {
        taken.content = std::make_unique<HeldContent>();
        return taken;
    }
    // The descriptor is ours until the content holds it.
    UntakenDescriptor untaken(rest->fd);
    // A UTF-8 mark is no text: the box shows what follows it.
    const std::uint64_t start = std::max(rest->offset, TextStartOf(rest->fd));
    taken.content = std::make_unique<FileContent>(rest->fd, start);
    untaken.Release();
    return taken;
}

TakenContent LocatedFile::ReadIntoMemory(StepControl* control, std::uint64_t memoryLimit,
                                         Keep keep) {
    auto held = std::make_unique<HeldContent>();
    TakenContent taken;
    const LentControl lent(*m_pFile, control);
    if (control != nullptr) control->SetTotal(m_pFile->GetExpectedSize());

    bool sawNul = false;
    try {
        const auto block = std::make_unique<char[]>(kReadBlock);
        for (;;) {
            if (control != nullptr) control->ThrowIfCancelled();
            // Bytes read past the first NUL count as if kept: a stream of NULs, or one that
            // never ends, stops at the same bound as any other.
            const std::uint64_t room = memoryLimit - taken.read;
            if (room == 0) {
                // Too big only when something is cut: a stream that ends right here is whole.
                if (!m_pFile->AtEnd()) taken.end = TakenContent::End::tooBig;
                break;
            }
            const unsigned count = static_cast<unsigned>(std::min<std::uint64_t>(kReadBlock, room));
            const unsigned n = m_pFile->Read(block.get(), count);
            if (n == 0) break;
            taken.read += n;
            if (control != nullptr) control->AddDone(n);
            // UTF-16 text is full of NULs, each a half of a character: all are kept.
            if (taken.read == n && keep == Keep::shown && IsUtf16Body(*m_pFile, {block.get(), n}))
                keep = Keep::everything;
            // A UTF-8 mark is no text: what is shown starts after it.
            const std::size_t from = taken.read == n && keep == Keep::shown
                                         ? BodyTextStart(*m_pFile, {block.get(), n})
                                         : 0;
            if (sawNul) continue;
            // What follows the first NUL is never shown, so it is read but not kept.
            const void* nul =
                keep == Keep::shown ? std::memchr(block.get() + from, '\0', n - from) : nullptr;
            const std::size_t shown =
                nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - block.get()) : n;
            held->Append(block.get() + from, shown - from);
            sawNul = nul != nullptr;
        }
    } catch (const std::exception&) {
        // Memory running out counts as too big: the bound could not foresee every other use.
        ReadStop stop = ReadStopOf(std::current_exception(), taken.read);
        taken.end = stop.end;
        taken.error = std::move(stop.error);
        taken.failure = std::move(stop.failure);
    }
    taken.kept = held->Size();
    taken.content = std::move(held);
    return taken;
}

void LocatedFile::ReadDetails() {
    if (!m_pFile) return;
    // The full size in decimal; no sign can appear, whatever the size.
    std::ostringstream size;
    size.imbue(std::locale::classic());
    size << m_pFile->GetLength();
    m_strSize = size.str();
    m_strFileName = m_pFile->GetFileName();
}
