#pragma once

#include <string>

#include "platform/Exception.h"

// A failure of the internet client: its error code (a libcurl CURLcode) and the context value
// of the session or stream that met it.
class CInternetException : public CException {
public:
    explicit CInternetException(unsigned long error, unsigned long context = 1);

    // libcurl's sentence for the error code. It never holds the address, so never a password.
    std::string GetErrorMessage() const override;
    using CException::GetErrorMessage;

    unsigned long m_dwError;
    unsigned long m_dwContext;
};
