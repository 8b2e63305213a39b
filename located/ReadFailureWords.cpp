/*
 * Sorts what a stream threw into the way the read ended and the words shown for it. ReadStopOf
 * rethrows the exception to tell its type, and for a real failure asks ReadFailureCause, which
 * leaves internet failures to causeOf. A cancel or a lack of memory carries no message.
 */
#include "located/ReadFailureWords.h"

#include <new>

#include "platform/StepControl.h"
#include "platform/file/FileException.h"
#include "platform/inet/InternetException.h"
#include "res/Resource.h"
#include "res/Strings.h"

namespace {

unsigned causeOf(InternetFailure failure) {
    switch (failure) {
        case InternetFailure::connectionCut:
            return IDS_CAUSE_CONNECTION_CUT;
        case InternetFailure::noAnswer:
            return IDS_CAUSE_NO_ANSWER;
        case InternetFailure::unreachable:
            return IDS_CAUSE_UNREACHABLE;
        case InternetFailure::secureChannel:
            return IDS_CAUSE_SECURE_CHANNEL;
        case InternetFailure::tooMuchAtOnce:
            return IDS_CAUSE_TOO_MUCH_AT_ONCE;
        case InternetFailure::unaskedEncoding:
            return IDS_CAUSE_UNASKED_ENCODING;
        // No words of its own: ReadStopOf turns outOfMemory into tooBig before a cause is looked
        // up.
        case InternetFailure::outOfMemory:
        case InternetFailure::other:
            break;
    }
    return IDS_CAUSE_OTHER;
}

}  // namespace

std::string ReadFailureCause(const std::exception& failure) {
    if (const auto* internet = dynamic_cast<const CInternetException*>(&failure))
        return LoadResString(causeOf(internet->GetFailure()));
    if (dynamic_cast<const CFileException*>(&failure) != nullptr)
        return LoadResString(IDS_CAUSE_FILE_UNREADABLE);
    return LoadResString(IDS_CAUSE_OTHER);
}

ReadStop ReadStopOf(const std::exception_ptr& thrown, std::uint64_t read) {
    const auto failed = [&](const std::exception& failure) {
        return ReadStop{
            TakenContent::End::failed, thrown,
            FormatResString(IDS_READ_STOPPED, std::to_string(read), ReadFailureCause(failure))};
    };
    // thrown must not be null, as rethrowing null is undefined. The handlers run from special to
    // general: std::exception placed first would report a cancel as failed. What does not derive
    // from std::exception passes on to the caller.
    try {
        std::rethrow_exception(thrown);
    } catch (const CCancelledException&) {
        return ReadStop{TakenContent::End::cancelled, nullptr, {}};
    } catch (const std::bad_alloc&) {
        return ReadStop{TakenContent::End::tooBig, thrown, {}};
    } catch (const CInternetException& e) {
        if (e.GetFailure() == InternetFailure::outOfMemory)
            return ReadStop{TakenContent::End::tooBig, thrown, {}};
        return failed(e);
    } catch (const std::exception& e) {
        return failed(e);
    }
}
