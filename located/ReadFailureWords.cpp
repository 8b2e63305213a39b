#include "located/ReadFailureWords.h"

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
