/*
 * Maps system error numbers to causes and builds the sentence for a cause. The cause doubles as
 * the index into the message table, which ties the table's order to the Cause enum. The
 * constructor stores cause and error number as given and derives neither from the other.
 */
#include "platform/file/FileException.h"

#include <cerrno>
#include <string_view>
#include <utility>

namespace {

// Entry i must belong to the Cause of value i: diskFull is 13 and so is its sentence, counting
// from 0.
constexpr std::string_view kMessages[] = {
    "No error occurred.",
    "An unknown error occurred while accessing %1.",
    "%1 was not found.",
    "%1 contains an invalid path.",
    "%1 could not be opened because there are too many open files.",
    "Access to %1 was denied.",
    "An invalid file handle was associated with %1.",
    "%1 could not be removed because it is the current directory.",
    "%1 could not be created because the directory is full.",
    "Seek failed on %1",
    "A hardware I/O error was reported while accessing %1.",
    "A sharing violation occurred while accessing %1.",
    "A locking violation occurred while accessing %1.",
    "Disk full while accessing %1.",
    "An attempt was made to access %1 past its end.",
};

}  // namespace

CFileException::CFileException(int cause, long osError, std::string fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}

std::string CFileException::GetErrorMessage() const {
    // m_cause is a public int and may hold anything: -1 or 15 gets the generic sentence instead of
    // a read outside the table.
    const bool known = m_cause >= 0 && m_cause < static_cast<int>(std::size(kMessages));
    const std::string_view pattern = known ? kMessages[m_cause] : kMessages[generic];
    const std::string_view name =
        m_strFileName.empty() ? std::string_view("an unnamed file") : m_strFileName;
    std::string message;
    // Replace by hand: the name may hold '%' or any other byte and is never a format.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.substr(i, 2) == "%1") {
            message.append(name);
            // Steps over the '1'; the loop's own increment has only passed the '%'.
            ++i;
        } else {
            message.push_back(pattern[i]);
        }
    }
    return message;
}

// Several numbers share a cause, so errno can't be recovered from the result.
int CFileException::OsErrorToCause(int osError) {
    switch (osError) {
        case 0:
            return none;
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return badPath;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return accessDenied;
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles;
        case ETXTBSY:
        case EBUSY:
            return sharingViolation;
        default:
            return generic;
    }
}
