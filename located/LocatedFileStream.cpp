#include <memory>
#include <new>

#include "located/LocatedFile.h"
#include "located/ReadFailureWords.h"
#include "platform/StepControl.h"
#include "platform/file/StdioFile.h"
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

void stoppedBy(StreamEnd& ended, const std::exception& failure) {
    ended.end = TakenContent::End::failed;
    ended.error = std::current_exception();
    ended.failure =
        FormatResString(IDS_READ_STOPPED, std::to_string(ended.read), ReadFailureCause(failure));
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
    try {
        if (control != nullptr) control->SetTotal(m_pFile->GetExpectedSize());
        const auto block = std::make_unique<char[]>(kStreamBlock);
        for (;;) {
            if (control != nullptr) control->ThrowIfCancelled();
            const unsigned n = m_pFile->Read(block.get(), kStreamBlock);
            if (n == 0) break;
            if (control != nullptr) control->AddDone(n);
            const bool more = into.Append(block.get(), n);
            ended.read = into.Taken();
            if (grew) grew();
            if (!more) {
                ended.end = TakenContent::End::tooBig;
                break;
            }
        }
    } catch (const CCancelledException&) {
        ended.end = TakenContent::End::cancelled;
    } catch (const std::bad_alloc&) {
        // What is held is shown.
        ended.end = TakenContent::End::tooBig;
        ended.error = std::current_exception();
    } catch (const CInternetException& e) {
        if (e.GetFailure() == InternetFailure::outOfMemory) {
            ended.end = TakenContent::End::tooBig;
            ended.error = std::current_exception();
        } else {
            stoppedBy(ended, e);
        }
    } catch (const std::exception& e) {
        stoppedBy(ended, e);
    }
    into.Finish();
    return ended;
}
