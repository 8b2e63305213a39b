#pragma once

#include <string>

#include "platform/Exception.h"

// A failed file operation: a cause (0..14), the system's error number and the file's name.
class CFileException : public CException {
public:
    enum Cause {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    explicit CFileException(int cause = none, long osError = -1, std::string fileName = {});

    // The cause's sentence with "%1" replaced by the file name ("an unnamed file" without one).
    std::string GetErrorMessage() const override;
    using CException::GetErrorMessage;

    // The cause that a system error number (errno) stands for; 0 gives none.
    static int OsErrorToCause(int osError);

    int m_cause;
    long m_lOsError;
    std::string m_strFileName;
};
