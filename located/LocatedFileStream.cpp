#include <limits>
#include <memory>
#include <new>
#include <string_view>

#include "located/DecodedRest.h"
#include "located/LocatedFile.h"
#include "located/ReadFailureWords.h"
#include "platform/StepControl.h"
#include "platform/decode/PushDecoder.h"
#include "platform/decode/StreamDecoder.h"
#include "platform/decode/TextChoice.h"
#include "platform/file/StdioFile.h"
#include "platform/inet/HttpFile.h"
#include "platform/inet/InternetException.h"
#include "platform/text/GrowingContent.h"
#include "res/Resource.h"
#include "res/Strings.h"

namespace {

constexpr unsigned kStreamBlock = 256 * 1024;

// Lends a step's control to a stream for as long as it lives.
class StreamControl {
public:
    StreamControl(CStdioFile& file, StepControl* control) : m_file(file) {
        m_file.SetStepControl(control);
    }
    StreamControl(const StreamControl&) = delete;
    StreamControl& operator=(const StreamControl&) = delete;
    ~StreamControl() { m_file.SetStepControl(nullptr); }

private:
    CStdioFile& m_file;
};

// A body whose coding did not decode is shown as it came: the person is told why.
std::string BodyNoteWords(const CStdioFile& file) {
    const auto* http = dynamic_cast<const CHttpFile*>(&file);
    if (http == nullptr) return {};
    switch (http->GetBodyNote()) {
        case CHttpFile::BodyNote::falseCoding:
            return FormatResString(IDS_FALSE_CODING, http->GetContentCoding());
        case CHttpFile::BodyNote::unreadCoding:
            return FormatResString(IDS_UNREAD_CODING, http->GetContentCoding());
        case CHttpFile::BodyNote::none:
            break;
    }
    return {};
}

// A first block that may be the start of a UTF-8 mark is read on until the mark is whole or
// proves to be none, so that a mark cut by the stream's first delivery is still known.
unsigned completeMark(CStdioFile& file, char* block, unsigned n) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    while (n > 0 && n < kMark.size() && kMark.starts_with(std::string_view(block, n))) {
        const unsigned more = file.Read(block + n, static_cast<unsigned>(kMark.size()) - n);
        if (more == 0) break;
        n += more;
    }
    return n;
}

}  // namespace

StreamEnd LocatedFile::ReadRestInto(GrowingContent& into, StepControl* control,
                                    const std::function<void()>& grew) {
    StreamEnd ended;
    if (!m_pFile) {
        into.Finish();
        return ended;
    }
    const StreamControl lent(*m_pFile, control);
    // A UTF-16 body (by its charset, or its mark in the first block) is made UTF-8 as it comes:
    // the box reads rows of bytes, where UTF-16 would end at its first NUL.
    std::unique_ptr<PushDecoder> transcoder;
    bool more = true;
    std::uint64_t read = 0;
    std::uint64_t skipped = 0;  // a mark read, not shown
    try {
        if (control != nullptr) control->SetTotal(m_pFile->GetExpectedSize());
        const auto block = std::make_unique<char[]>(kStreamBlock);
        for (;;) {
            if (control != nullptr) control->ThrowIfCancelled();
            unsigned n = m_pFile->Read(block.get(), kStreamBlock);
            if (read == 0) n = completeMark(*m_pFile, block.get(), n);
            if (n == 0) break;
            if (control != nullptr) control->AddDone(n);
            std::size_t from = 0;
            if (read == 0) {
                // A UTF-8 mark is no text: what is shown starts after it.
                from = BodyTextStart(*m_pFile, {block.get(), n});
                if (const auto encoding = BodyHeadEncoding(*m_pFile, {block.get(), n});
                    IsUtf16(encoding)) {
                    // The bounds are the content's own: the transcoder stops when it does.
                    transcoder = std::make_unique<PushDecoder>(
                        MakeTextDecoder(encoding), std::numeric_limits<std::uint64_t>::max(),
                        [&into, &more](std::string_view text) {
                            if (more) more = into.Append(text.data(), text.size());
                        });
                }
            }
            read += n;
            if (transcoder) {
                transcoder->Push({block.get(), n});
            } else {
                more = into.Append(block.get() + from, n - from);
            }
            skipped += from;
            ended.read = transcoder ? read : into.Taken() + skipped;
            if (grew) grew();
            if (!more) {
                ended.end = TakenContent::End::tooBig;
                break;
            }
        }
    } catch (const std::exception&) {
        ReadStop stop = ReadStopOf(std::current_exception(), ended.read);
        ended.end = stop.end;
        ended.error = std::move(stop.error);
        ended.failure = std::move(stop.failure);
    }
    // What the transcoder still holds: a last odd byte shows as a replacement character.
    if (transcoder && more) {
        try {
            transcoder->Finish();
        } catch (const std::bad_alloc&) {
            if (ended.end == TakenContent::End::complete) ended.end = TakenContent::End::tooBig;
        }
    }
    into.Finish();
    ended.note = BodyNoteWords(*m_pFile);
    return ended;
}
