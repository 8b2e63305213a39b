/*
 * Turns the rest of a local file into text content, by a path chosen from its first bytes.
 * TakeDecodedRest sniffs a head, takes the stream's descriptor only if a decoder is called for,
 * and passes it to one of four builders. gzipRest, utf16Rest and streamedRest hand over content
 * whose stop is told later through LateWords, while heldRest decodes to the end first and puts the
 * stop in its result. The Body functions apply the same sniffing to streams already being read,
 * joined with the charset an HTTP server named.
 */
#include "located/DecodedRest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "located/LateWords.h"
#include "platform/decode/Compression.h"
#include "platform/decode/DecodedContent.h"
#include "platform/decode/GzipContent.h"
#include "platform/decode/MarkSkipped.h"
#include "platform/decode/PushDecoder.h"
#include "platform/decode/TextChoice.h"
#include "platform/decode/TextSniff.h"
#include "platform/decode/Utf16Content.h"
#include "platform/file/HeldContent.h"
#include "platform/file/SpillFile.h"
#include "platform/file/StdioFile.h"
#include "platform/inet/HttpFile.h"
#include "res/Resource.h"
#include "res/Strings.h"

namespace {

constexpr std::size_t kReadBytes = 64 * 1024;

// The first bytes of the file the stream has open, looked at through a descriptor of their own
// so that the stream stays where it is.
std::string headOf(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; O_NOCTTY keeps
    // a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {};
    std::string head(kSniffBytes, '\0');
    std::size_t got = 0;
    // pread may give fewer bytes than asked, so it is repeated until the head is full, the file
    // ends or an error comes. A pipe has no offsets, so it fails at once and leaves an empty head.
    while (got < head.size()) {
        const ssize_t n =
            ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cuts the zero bytes that were never filled, which would otherwise be sniffed as NULs of the
    // file.
    head.resize(got);
    return head;
}

// The decoder a file's first bytes call for; null for a file read as it is.
std::unique_ptr<StreamDecoder> decoderFor(Compression compression, std::string_view head) {
    // Packing is looked at first: the head of a packed file is not text, so its text form is asked
    // only when there is no packing.
    if (compression != Compression::none) return MakeStreamDecoder(compression);
    switch (SniffText(head).form) {
        case TextSniff::Form::utf16le:
            return MakeUtf16Decoder(false);
        case TextSniff::Form::utf16be:
            return MakeUtf16Decoder(true);
        case TextSniff::Form::utf8:
        case TextSniff::Form::unknown:
            break;
    }
    return nullptr;
}

// Closes a descriptor that nothing took over.
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd) : m_fd(fd) {}
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const { return m_fd; }
    // Leaves -1 behind, so the destructor closes nothing once a content has the descriptor.
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

TakenContent gzipRest(OwnedDescriptor& fd) {
    TakenContent taken;
    taken.later = std::make_shared<LateWords>();
    auto gzip = std::make_unique<GzipContent>(fd.Release());
    // Taken before the move into MarkSkipped, which moves the pointer and not the object, so the
    // callback's pass stays valid.
    GzipContent* pass = gzip.get();
    gzip->Start([pass, words = taken.later] {
        // A call before the pass is done tells nothing. A pass that ends well gives empty words,
        // which Tell drops.
        if (pass->Done()) words->Tell(DecodeStopWords(pass->Failure(), pass->Size()));
    });
    taken.content = std::make_unique<MarkSkipped>(std::move(gzip));
    return taken;
}

// UTF-16 is read in place: its text is measured once and converted where it is read.
TakenContent utf16Rest(OwnedDescriptor& fd, bool bigEndian) {
    TakenContent taken;
    taken.later = std::make_shared<LateWords>();
    taken.content = std::make_unique<Utf16Content>(
        fd.Release(), bigEndian, [words = taken.later](DecodeFailure failure, std::uint64_t shown) {
            words->Tell(DecodeStopWords(failure, shown));
        });
    return taken;
}

TakenContent streamedRest(OwnedDescriptor& fd, std::unique_ptr<StreamDecoder> decoder,
                          std::unique_ptr<SpillFile> spill) {
    TakenContent taken;
    taken.later = std::make_shared<LateWords>();
    // The spill file is moved into the content below; this pointer lets the callback read its size
    // at the moment decoding stops.
    SpillFile* text = spill.get();
    taken.content = std::make_unique<MarkSkipped>(
        std::make_unique<DecodedContent>(fd.Release(), std::move(decoder), std::move(spill),
                                         [text, words = taken.later](DecodeFailure failure) {
                                             words->Tell(DecodeStopWords(failure, text->Size()));
                                         }));
    return taken;
}

// No disk has room for a spill file: the text is held, as a body is, under memoryLimit.
TakenContent heldRest(const OwnedDescriptor& fd, std::unique_ptr<StreamDecoder> decoder,
                      std::uint64_t memoryLimit) {
    TakenContent taken;
    auto held = std::make_unique<HeldContent>();
    bool ended = false;
    PushDecoder push(std::move(decoder), memoryLimit, [&](std::string_view text) {
        if (ended) return;
        const std::size_t nul = text.find('\0');
        // Without a NUL, find gives npos, the largest size, and min keeps the whole piece. For
        // "ab", NUL, "cd" it gives 2: "ab" is kept and later pieces are dropped.
        held->Append(text.data(), std::min(nul, text.size()));
        ended = nul != std::string_view::npos;
    });
    std::vector<char> block(kReadBytes);
    DecodeFailure failure = DecodeFailure::none;
    for (;;) {
        const ssize_t n = ::read(fd.Get(), block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure = DecodeFailure::unreadable;
            break;
        }
        if (n == 0) {
            // The decoder learns only here that no more input comes, so a failure can still show
            // after every block was accepted.
            if (!push.Finish()) failure = push.Failure();
            break;
        }
        if (!push.Push(std::string_view(block.data(), static_cast<std::size_t>(n)))) {
            failure = push.Failure();
            break;
        }
        // A NUL ends the text with failure still none: the rest of the file is neither read nor
        // checked.
        if (ended) break;
    }
    // Both counts are of decoded text kept, not of packed bytes read.
    taken.kept = held->Size();
    taken.read = taken.kept;
    // Running over the limit is told by the end alone, without words. Any other failure with words
    // counts as failed, and empty words leave the end as it was.
    if (failure == DecodeFailure::budget) {
        taken.end = TakenContent::End::tooBig;
    } else if (const std::string words = DecodeStopWords(failure, taken.kept); !words.empty()) {
        taken.end = TakenContent::End::failed;
        taken.failure = words;
    }
    taken.content = std::make_unique<MarkSkipped>(std::move(held));
    return taken;
}

}  // namespace

// Empty words mean the text is whole, and callers rely on that. A corrupt file stopped after 4096
// bytes of text gives IDS_READ_STOPPED filled with "4096" and the cause.
std::string DecodeStopWords(DecodeFailure failure, std::uint64_t shown) {
    const auto stopped = [shown](unsigned cause) {
        return FormatResString(IDS_READ_STOPPED, std::to_string(shown), LoadResString(cause));
    };
    switch (failure) {
        case DecodeFailure::none:
            break;
        case DecodeFailure::corrupt:
            return stopped(IDS_CAUSE_ARCHIVE_DAMAGED);
        case DecodeFailure::truncated:
            return stopped(IDS_CAUSE_ARCHIVE_CUT);
        case DecodeFailure::memory:
            return stopped(IDS_CAUSE_ARCHIVE_MEMORY);
        case DecodeFailure::unreadable:
            return stopped(IDS_CAUSE_FILE_UNREADABLE);
        case DecodeFailure::trailing:
            return LoadResString(IDS_ARCHIVE_TRAILING);
        case DecodeFailure::budget:
            return FormatResString(IDS_TOO_BIG, std::to_string(shown));
    }
    return {};
}

std::optional<TakenContent> TakeDecodedRest(CStdioFile& file, std::uint64_t memoryLimit) {
    const std::string head = headOf(file.GetFilePath());
    const Compression compression = SniffCompression(head);
    std::unique_ptr<StreamDecoder> decoder = decoderFor(compression, head);
    // Returning before TakeRest leaves the stream as it was, so the caller can still read it
    // another way.
    if (!decoder) return std::nullopt;
    std::optional<CStdioFile::Rest> rest = file.TakeRest();
    if (!rest) return std::nullopt;
    TakenContent taken;
    // From here each return closes the descriptor unless a builder released it. heldRest only
    // borrows it, so it is closed when that call is over.
    OwnedDescriptor fd(rest->fd);
    // Only a stream not read yet is decoded: a rest from the middle of a packed file is no text.
    if (fd.Get() < 0 || rest->offset != 0) {
        // Empty content rather than nullopt: the rest is already taken, and nullopt would send the
        // caller back to the stream for it.
        taken.content = std::make_unique<HeldContent>();
        return taken;
    }
    // The gzip and UTF-16 builders don't use the decoder made above; for them it only showed that
    // the file needs decoding.
    if (compression == Compression::gzip) return gzipRest(fd);
    if (compression == Compression::none) {
        const TextSniff::Form form = SniffText(head).form;
        if (form == TextSniff::Form::utf16le || form == TextSniff::Form::utf16be)
            return utf16Rest(fd, form == TextSniff::Form::utf16be);
    }
    SpillFile::Options options;
    options.pastNulLimit = memoryLimit;
    // The decoder is moved only when a spill file was made, so it is still there for heldRest
    // otherwise.
    if (std::unique_ptr<SpillFile> spill = SpillFile::Create(std::move(options)))
        return streamedRest(fd, std::move(decoder), std::move(spill));
    return heldRest(fd, std::move(decoder), memoryLimit);
}

text_decoder::Encoding BodyEncoding(const CStdioFile& file, const Content& body) {
    const auto* http = dynamic_cast<const CHttpFile*>(&file);
    if (http == nullptr) return text_decoder::Encoding::automatic;
    std::string head(kSniffBytes, '\0');
    // ReadAt fills the buffer first, then the head shrinks to what came. With an empty body the
    // head is empty and only the charset can decide.
    head.resize(body.ReadAt(0, head.data(), head.size()));
    return ChooseText(http->GetCharset(), head).encoding;
}

text_decoder::Encoding BodyHeadEncoding(const CStdioFile& file, std::string_view head) {
    const auto* http = dynamic_cast<const CHttpFile*>(&file);
    if (http == nullptr) return text_decoder::Encoding::automatic;
    return ChooseText(http->GetCharset(), head).encoding;
}

bool IsUtf16Body(const CStdioFile& file, std::string_view head) {
    return IsUtf16(BodyHeadEncoding(file, head));
}

// Unlike the encoding functions, this one also judges streams that are not HTTP: they pass an
// empty charset, so the head alone decides. The result is an offset into head.
std::size_t BodyTextStart(const CStdioFile& file, std::string_view head) {
    const auto* http = dynamic_cast<const CHttpFile*>(&file);
    return ChooseText(http != nullptr ? http->GetCharset() : std::string(), head).skip;
}
