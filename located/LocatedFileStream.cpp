#include <limits>
#include <memory>
#include <new>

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

constexpr unsigned kStreamBlock = 64 * 1024;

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
    try {
        if (control != nullptr) control->SetTotal(m_pFile->GetExpectedSize());
        const auto block = std::make_unique<char[]>(kStreamBlock);
        for (;;) {
            if (control != nullptr) control->ThrowIfCancelled();
            const unsigned n = m_pFile->Read(block.get(), kStreamBlock);
            if (n == 0) break;
            if (control != nullptr) control->AddDone(n);
            if (read == 0) {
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
                more = into.Append(block.get(), n);
            }
            ended.read = transcoder ? read : into.Taken();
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
